// The sprite atlas's smaller levels: each sprite placed on a page fills its
// own block of every level, so a sprite drawn far smaller than its pixels
// (read from the smallest level) shows as it does at full size, whichever
// place on the page it took. And a sprite placed once a page is full goes to
// a shorter page of its own and still draws from the right texels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/support/gl_child.hpp"
#include "tests/support/picture.hpp"

namespace fs = std::filesystem;

namespace {

// A scratch asset folder of one scene: a camera and a canvas of red images,
// with the sprite files they show, shot by `bayline shot`.
class AtlasScene {
 public:
  explicit AtlasScene(const std::string& name)
      : dir_(fs::temp_directory_path() / ("bayline-" + name + "-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "sprites");
    std::ofstream(dir_ / "build.json") << R"({"kind": "build", "scenes": [{"name": "atlas", "file": "scenes/atlas"}]})";
  }
  ~AtlasScene() { fs::remove_all(dir_); }
  AtlasScene(const AtlasScene&) = delete;
  AtlasScene& operator=(const AtlasScene&) = delete;

  // sprites/NAME.json: `recipe` with its params (JSON, without the braces).
  void sprite(const std::string& name, const std::string& recipe, const std::string& params) {
    std::ofstream(dir_ / ("sprites/" + name + ".json"))
        << R"({"kind": "sprite", "recipe": ")" + recipe + R"(", "params": {)" + params + "}}";
  }
  // An image of sprites/SPRITE, w x h canvas units at (x, y) from the centre.
  void image(const std::string& sprite, int x, int y, int w, int h) {
    if (!children_.empty()) children_ += ",\n";
    children_ += R"({"name": ")" + sprite + std::to_string(x) + "_" + std::to_string(y) +
                 R"(", "components": [{"type": "RectLayout", "fields": {"anchoredPosition": [)" + std::to_string(x) + ", " +
                 std::to_string(y) + R"(], "sizeDelta": [)" + std::to_string(w) + ", " + std::to_string(h) +
                 R"(]}}, {"type": "Image", "fields": {"sprite": "sprites/)" + sprite + R"(", "color": [0.9, 0.2, 0.2, 1]}}]})";
  }
  // The shot's file, at `size` pixels; empty when `bayline shot` failed.
  std::string shoot(const std::string& size = "540x960") {
    std::ofstream(dir_ / "scenes/atlas.json") << R"({"kind": "scene", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -10], "euler": [45, 0, 0],
   "components": [{"type": "Camera", "fields": {"backgroundColor": [0.15, 0.15, 0.2, 1]}}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
)" << children_ << "]}]}";
    const std::string out = (dir_ / ("shot-" + size + ".png")).string();
    const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " shot --assets " + dir_.string() +
                            " --scene atlas --seconds 0.1 --size " + size + " --out " + out;
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
  }

 private:
  fs::path dir_;
  std::string children_;
};

bool red(test::Rgb p) { return p.r > 0.5f && p.g < 0.4f && p.b < 0.4f; }

// Four sprites, each covering its centre, one per row; on the left at full
// size (240 canvas units, 120 px), on the right at a tenth of that (12 px for
// 128 texels: the smallest level). Rows centred at 120 + 240 * row px from
// the bottom; columns at 135 and 405 px.
TEST(SpriteAtlas, ASpriteDrawnSmallShowsFromItsOwnBlockOfEachLevel) {
  AtlasScene scene("sprite-atlas");
  const char* const sprites[] = {"circle", "coin", "star", "icon_close"};
  scene.sprite("circle", "circle", R"("size": [128, 128])");
  scene.sprite("coin", "coin", R"("size": [128, 128])");
  scene.sprite("star", "star", R"("size": [128, 128])");
  scene.sprite("icon_close", "icon", R"("kind": 4, "size": [128, 128])");
  for (int row = 0; row < 4; ++row) {
    scene.image(sprites[row], -270, -720 + 480 * row, 240, 240);
    scene.image(sprites[row], 270, -720 + 480 * row, 24, 24);
  }
  const std::string shot = scene.shoot();
  ASSERT_FALSE(shot.empty());
  const test::Picture pic(shot);
  ASSERT_TRUE(pic.ok());
  for (int row = 0; row < 4; ++row) {
    const int y = 120 + 240 * row;
    const test::Rgb big = pic.at(135, y), small = pic.at(405, y);
    EXPECT_TRUE(red(big)) << sprites[row] << " at full size: " << big.r << ", " << big.g << ", " << big.b;
    EXPECT_TRUE(red(small)) << sprites[row] << " drawn small: " << small.r << ", " << small.g << ", " << small.b;
  }
}

// A shot of 540 x 960 paints sprites at half their native size, on pages of
// 512 texels a side. Four sprites of 256-texel blocks fill the first page; a
// star then opens a short page and a bigger circle one twice as tall. Each
// shows whole: red at its centre, clear in the corners of its rectangle (a
// page's height taken wrongly would sample another part of the page).
TEST(SpriteAtlas, SpritesPlacedAfterAFullPageDrawFromTheirShorterPages) {
  AtlasScene scene("sprite-pages");
  struct Element {
    const char* sprite;
    int x, y, size;  // canvas units from the centre; 2 units a pixel
  };
  // Each big one is a sprite of its own file, so each takes its own block.
  const Element elements[] = {{"big0", -300, 500, 160}, {"big1", -100, 500, 160}, {"big2", 100, 500, 160},
                              {"big3", 300, 500, 160},  {"star", -270, -500, 240}, {"late", 270, -500, 240}};
  for (const char* big : {"big0", "big1", "big2", "big3"}) scene.sprite(big, "circle", R"("size": [480, 480])");
  scene.sprite("star", "star", R"("size": [128, 128])");
  scene.sprite("late", "circle", R"("size": [300, 300])");
  for (const Element& e : elements) scene.image(e.sprite, e.x, e.y, e.size, e.size);
  const std::string shot = scene.shoot();
  ASSERT_FALSE(shot.empty());
  const test::Picture pic(shot);
  ASSERT_TRUE(pic.ok());
  for (const Element& e : elements) {
    const int cx = 270 + e.x / 2, cy = 480 + e.y / 2, reach = e.size / 2 / 2 - 4;
    const test::Rgb centre = pic.at(cx, cy);
    EXPECT_TRUE(red(centre)) << e.sprite << " at its centre: " << centre.r << ", " << centre.g << ", " << centre.b;
    for (int corner = 0; corner < 4; ++corner) {
      const test::Rgb p = pic.at(cx + (corner & 1 ? reach : -reach), cy + (corner & 2 ? reach : -reach));
      EXPECT_FALSE(red(p)) << e.sprite << " in corner " << corner << ": " << p.r << ", " << p.g << ", " << p.b;
    }
  }
}

// Sprites are painted about as large as the screen shows them: a window
// smaller than the interface's reference size paints them smaller, and an
// image that shows its sprite larger than the sprite's native size has it
// painted for that size. In such windows a circle shown at its native size
// and one shown twice as large keep edges of a pixel or two (the larger one,
// painted for the window alone, would be magnified twice: three or more).
TEST(SpriteAtlas, SpritesArePaintedForTheSizeTheyAreShownAt) {
  AtlasScene scene("sprite-scale");
  // Each its own sprite file: the one painted for the larger showing would
  // otherwise serve both. Centres at a quarter and three quarters of the width.
  scene.sprite("small", "circle", R"("size": [128, 128])");
  scene.sprite("large", "circle", R"("size": [128, 128])");
  scene.image("small", -270, 0, 128, 128);
  scene.image("large", 270, 0, 256, 256);
  // Pixels on the diagonal from a circle's centre out past its edge (its
  // tips touch the sprite's own edges, which cut them clean) that are
  // neither background nor fill.
  auto edge = [](const test::Picture& pic, int cx, int cy, int radius) {
    int partial = 0;
    for (int t = 0; t < radius; ++t) {
      const test::Rgb p = pic.at(cx - t, cy - t);
      const float fill = std::fabs(p.r - 0.9f) + std::fabs(p.g - 0.2f) + std::fabs(p.b - 0.2f);
      const float ground = std::fabs(p.r - 0.15f) + std::fabs(p.g - 0.15f) + std::fabs(p.b - 0.2f);
      if (fill > 0.05f && ground > 0.05f) ++partial;
    }
    return partial;
  };
  for (const auto& [w, h] : {std::pair{270, 480}, std::pair{540, 960}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(size);
    const std::string shot = scene.shoot(size);
    ASSERT_FALSE(shot.empty());
    const test::Picture pic(shot);
    ASSERT_TRUE(pic.ok());
    const float unit = static_cast<float>(w) / 1080;  // pixels a canvas unit
    const int native = static_cast<int>(64 * unit), larger = static_cast<int>(128 * unit);
    EXPECT_LE(edge(pic, w / 4, h / 2, native), 2) << "the circle at its native size";
    EXPECT_LE(edge(pic, 3 * w / 4, h / 2, larger), 2) << "the circle shown twice as large";
  }
}

}  // namespace
