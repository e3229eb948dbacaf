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

// Four sprites, each covering its centre, one per row; on the left at full
// size (240 canvas units, 120 px), on the right at a tenth of that (12 px for
// 128 texels: the smallest level). Rows centred at 120 + 240 * row px from
// the bottom; columns at 135 and 405 px.
const char* const kSprites[] = {"circle", "coin", "star", "icon_close"};
constexpr int kRows = 4;
int rowCentre(int row) { return 120 + 240 * row; }

TEST(SpriteAtlas, ASpriteDrawnSmallShowsFromItsOwnBlockOfEachLevel) {
  const fs::path dir = fs::temp_directory_path() / ("bayline-sprite-atlas-" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "sprites");
  std::ofstream(dir / "build.json") << R"({"kind": "build", "scenes": [{"name": "atlas", "file": "scenes/atlas"}]})";
  std::ofstream(dir / "sprites/circle.json") << R"({"kind": "sprite", "recipe": "circle", "params": {"size": [128, 128]}})";
  std::ofstream(dir / "sprites/coin.json") << R"({"kind": "sprite", "recipe": "coin", "params": {"size": [128, 128]}})";
  std::ofstream(dir / "sprites/star.json") << R"({"kind": "sprite", "recipe": "star", "params": {"size": [128, 128]}})";
  std::ofstream(dir / "sprites/icon_close.json")
      << R"({"kind": "sprite", "recipe": "icon", "params": {"kind": 4, "size": [128, 128]}})";
  std::string elements;
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < 2; ++column) {
      const int size = column == 0 ? 240 : 24;
      if (!elements.empty()) elements += ",\n";
      elements += R"({"name": "E)" + std::to_string(row) + std::to_string(column) +
                  R"(", "components": [{"type": "RectLayout", "fields": {"anchoredPosition": [)" +
                  std::to_string(column == 0 ? -270 : 270) + ", " + std::to_string(-720 + 480 * row) +
                  R"(], "sizeDelta": [)" + std::to_string(size) + ", " + std::to_string(size) +
                  R"(]}}, {"type": "Image", "fields": {"sprite": "sprites/)" + kSprites[row] +
                  R"(", "color": [0.9, 0.2, 0.2, 1]}}]})";
    }
  std::ofstream(dir / "scenes/atlas.json") << R"({"kind": "scene", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -10], "euler": [45, 0, 0],
   "components": [{"type": "Camera", "fields": {"backgroundColor": [0.15, 0.15, 0.2, 1]}}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
)" << elements << "]}]}";
  const std::string out = (dir / "atlas.png").string();
  const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " shot --assets " + dir.string() +
                          " --scene atlas --seconds 0.1 --out " + out;
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  const test::Picture pic(out);
  ASSERT_TRUE(pic.ok());
  auto red = [](test::Rgb p) { return p.r > 0.5f && p.g < 0.4f && p.b < 0.4f; };
  for (int row = 0; row < kRows; ++row) {
    const int y = rowCentre(row);
    const test::Rgb big = pic.at(135, y), small = pic.at(405, y);
    EXPECT_TRUE(red(big)) << kSprites[row] << " at full size: " << big.r << ", " << big.g << ", " << big.b;
    EXPECT_TRUE(red(small)) << kSprites[row] << " drawn small: " << small.r << ", " << small.g << ", " << small.b;
  }
  fs::remove_all(dir);
}

// A shot of 540 x 960 paints sprites at half their native size, on pages of
// 512 texels a side. Four sprites of 256-texel blocks fill the first page; a
// star then opens a short page and a bigger circle one twice as tall. Each shows whole: red at
// its centre, clear in the corners of its rectangle (a page's height taken
// wrongly would sample another part of the page).
TEST(SpriteAtlas, SpritesPlacedAfterAFullPageDrawFromTheirShorterPages) {
  const fs::path dir = fs::temp_directory_path() / ("bayline-sprite-pages-" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "sprites");
  std::ofstream(dir / "build.json") << R"({"kind": "build", "scenes": [{"name": "pages", "file": "scenes/pages"}]})";
  std::ofstream(dir / "sprites/star.json") << R"({"kind": "sprite", "recipe": "star", "params": {"size": [128, 128]}})";
  std::ofstream(dir / "sprites/late.json") << R"({"kind": "sprite", "recipe": "circle", "params": {"size": [300, 300]}})";
  struct Element {
    const char* sprite;
    int x, y, size;  // canvas units from the centre; 2 units a pixel
  };
  // Each big one is a sprite of its own file, so each takes its own block.
  const Element elements[] = {{"big0", -300, 500, 160}, {"big1", -100, 500, 160}, {"big2", 100, 500, 160},
                              {"big3", 300, 500, 160},  {"star", -270, -500, 240}, {"late", 270, -500, 240}};
  std::string list;
  for (const Element& e : elements) {
    const std::string name = e.sprite;
    if (name.rfind("big", 0) == 0)
      std::ofstream(dir / ("sprites/" + name + ".json"))
          << R"({"kind": "sprite", "recipe": "circle", "params": {"size": [480, 480]}})";
    if (!list.empty()) list += ",\n";
    list += R"({"name": ")" + name + R"(", "components": [{"type": "RectLayout", "fields": {"anchoredPosition": [)" +
            std::to_string(e.x) + ", " + std::to_string(e.y) + R"(], "sizeDelta": [)" + std::to_string(e.size) + ", " +
            std::to_string(e.size) + R"(]}}, {"type": "Image", "fields": {"sprite": "sprites/)" + name +
            R"(", "color": [0.9, 0.2, 0.2, 1]}}]})";
  }
  std::ofstream(dir / "scenes/pages.json") << R"({"kind": "scene", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -10], "euler": [45, 0, 0],
   "components": [{"type": "Camera", "fields": {"backgroundColor": [0.15, 0.15, 0.2, 1]}}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
)" << list << "]}]}";
  const std::string out = (dir / "pages.png").string();
  const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " shot --assets " + dir.string() +
                          " --scene pages --seconds 0.1 --out " + out;
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  const test::Picture pic(out);
  ASSERT_TRUE(pic.ok());
  auto red = [](test::Rgb p) { return p.r > 0.5f && p.g < 0.4f && p.b < 0.4f; };
  for (const Element& e : elements) {
    const int cx = 270 + e.x / 2, cy = 480 + e.y / 2, reach = e.size / 2 / 2 - 4;
    const test::Rgb centre = pic.at(cx, cy);
    EXPECT_TRUE(red(centre)) << e.sprite << " at its centre: " << centre.r << ", " << centre.g << ", " << centre.b;
    for (int corner = 0; corner < 4; ++corner) {
      const test::Rgb p = pic.at(cx + (corner & 1 ? reach : -reach), cy + (corner & 2 ? reach : -reach));
      EXPECT_FALSE(red(p)) << e.sprite << " in corner " << corner << ": " << p.r << ", " << p.g << ", " << p.b;
    }
  }
  fs::remove_all(dir);
}

// Sprites are painted about as large as the screen shows them: a window
// smaller than the interface's reference size paints them smaller, and an
// image that shows its sprite larger than the sprite's native size has it
// painted for that size. In such windows a circle shown at its native size
// and one shown twice as large keep edges of a pixel or two (the larger one,
// painted for the window alone, would be magnified twice: three or more).
TEST(SpriteAtlas, SpritesArePaintedForTheSizeTheyAreShownAt) {
  const fs::path dir = fs::temp_directory_path() / ("bayline-sprite-scale-" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  fs::create_directories(dir / "sprites");
  std::ofstream(dir / "build.json") << R"({"kind": "build", "scenes": [{"name": "scale", "file": "scenes/scale"}]})";
  std::ofstream(dir / "sprites/small.json") << R"({"kind": "sprite", "recipe": "circle", "params": {"size": [128, 128]}})";
  std::ofstream(dir / "sprites/large.json") << R"({"kind": "sprite", "recipe": "circle", "params": {"size": [128, 128]}})";
  // Each its own sprite file: the one painted for the larger showing would
  // otherwise serve both. Centres at a quarter and three quarters of the width.
  std::ofstream(dir / "scenes/scale.json") << R"({"kind": "scene", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -10], "euler": [45, 0, 0],
   "components": [{"type": "Camera", "fields": {"backgroundColor": [0.15, 0.15, 0.2, 1]}}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Native", "components": [{"type": "RectLayout", "fields": {"anchoredPosition": [-270, 0], "sizeDelta": [128, 128]}},
                                      {"type": "Image", "fields": {"sprite": "sprites/small", "color": [0.9, 0.2, 0.2, 1]}}]},
    {"name": "Larger", "components": [{"type": "RectLayout", "fields": {"anchoredPosition": [270, 0], "sizeDelta": [256, 256]}},
                                      {"type": "Image", "fields": {"sprite": "sprites/large", "color": [0.9, 0.2, 0.2, 1]}}]}]}]})";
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
    const std::string out = (dir / ("scale-" + size + ".png")).string();
    const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " shot --assets " + dir.string() +
                            " --scene scale --seconds 0.1 --size " + size + " --out " + out;
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    const test::Picture pic(out);
    ASSERT_TRUE(pic.ok());
    const float unit = static_cast<float>(w) / 1080;  // pixels a canvas unit
    const int native = static_cast<int>(64 * unit), larger = static_cast<int>(128 * unit);
    EXPECT_LE(edge(pic, w / 4, h / 2, native), 2) << "the circle at its native size";
    EXPECT_LE(edge(pic, 3 * w / 4, h / 2, larger), 2) << "the circle shown twice as large";
  }
  fs::remove_all(dir);
}

}  // namespace
