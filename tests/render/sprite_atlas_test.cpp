// The sprite atlas's smaller levels: each sprite placed on a page fills its
// own block of every level, so a sprite drawn far smaller than its pixels
// (read from the smallest level) shows as it does at full size, whichever
// place on the page it took.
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

}  // namespace
