// The sprite atlas's smaller levels: each sprite placed on a page fills its
// own block of every level, so a sprite drawn far smaller than its pixels
// (read from the smallest level) shows as it does at full size, whichever
// place on the page it took. And a sprite placed once a page is full goes to
// a shorter page of its own and still draws from the right texels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

// Four sprites of 512-texel blocks fill the first page; a star then opens a
// short page and a bigger circle one twice as tall. Each shows whole: red at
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
          << R"({"kind": "sprite", "recipe": "circle", "params": {"size": [496, 496]}})";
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

}  // namespace
