// Large texts stay sharp: shots at four times the window's size, where the
// splash title stands about eight times the font atlas's line and the level
// complete page's total about two and a half. Along the rows through the
// letters, the left edge of each stroke passes from the letter's colour to
// what lies outside it (the title's outline, the page's panel) within two
// pixels, as a one-pixel ramp does at any slant the letters have; a glyph
// magnified from a small atlas smears it over five to twelve. The title's
// outline still draws, about as wide as its text asks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/gl_child.hpp"
#include "tests/support/picture.hpp"

namespace {

using test::Picture;
using test::Rgb;

bool near(Rgb p, Rgb q, float within) {
  return std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) < within;
}

struct Case {
  const char* name;
  std::string options;  // of `bayline shot`, besides the size and the picture
  int x0, x1, y0, y1;   // the rows and columns walked, pixels from the bottom left
  bool (*letter)(Rgb);
  bool (*outside)(Rgb);
  int ring;  // the outline's width in pixels (0: none)
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string shot(const Case& c) {
  const auto dir = std::filesystem::temp_directory_path() / ("bayline-text-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string options = c.options;
  if (const auto at = options.find("@solution"); at != std::string::npos) {
    std::ifstream in(BAYLINE_TEST_DATA "/solutions.json");
    const std::string script = (dir / "solution.json").string();
    std::ofstream(script) << nlohmann::json{{"actions", nlohmann::json::parse(in)["levels"]["1"]}}.dump();
    options.replace(at, 9, script);
  }
  const std::string out = (dir / (std::string(c.name) + ".png")).string();
  const std::string cmd =
      std::string(test::kGlChild) + BAYLINE_EXE + " shot " + options + " --size 2160x3840 --out " + out;
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  return out;
}

class LargeText : public ::testing::TestWithParam<Case> {};

TEST_P(LargeText, HasSharpEdgesAndItsOutline) {
  const Case& c = GetParam();
  Picture pic(shot(c));
  ASSERT_TRUE(pic.ok());
  std::vector<int> ramps, rings;
  for (int y = c.y0; y < c.y1; ++y) {
    for (int x = c.x0; x < c.x1; ++x) {
      if (!c.letter(pic.at(x, y)) || c.letter(pic.at(x - 1, y))) continue;
      // Leftward from the stroke: the pixels between the letter and the
      // outside, then the outside (a tree or a shadow there: no edge).
      int k = 1;
      while (k <= 12 && !c.outside(pic.at(x - k, y)) && !c.letter(pic.at(x - k, y))) ++k;
      if (k > 12 || !c.outside(pic.at(x - k, y))) continue;
      ramps.push_back(k - 1);
      if (c.ring) {
        int w = 0;
        while (w < 4 * c.ring && c.outside(pic.at(x - k - w, y))) ++w;
        rings.push_back(w);
      }
    }
  }
  ASSERT_GT(ramps.size(), 60u) << c.name << ": too few letter edges to judge";
  const auto sharp = std::count_if(ramps.begin(), ramps.end(), [](int r) { return r <= 2; });
  std::sort(ramps.begin(), ramps.end());
  EXPECT_GE(sharp * 10, static_cast<long>(ramps.size()) * 9)
      << c.name << ": " << sharp << " of " << ramps.size() << " edges within 2 pixels; the median edge spans "
      << ramps[ramps.size() / 2];
  if (c.ring) {
    std::sort(rings.begin(), rings.end());
    EXPECT_NEAR(rings[rings.size() / 2], c.ring, 3) << c.name << ": the outline's median width along the rows";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shots, LargeText,
    ::testing::Values(
        // White letters in a dark blue ring 6 canvas units wide (12 pixels
        // here), over the grass and the trees.
        Case{"SplashTitle", "--scene splash --seconds 4", 300, 1860, 2960, 3180,
             [](Rgb p) { return std::min({p.r, p.g, p.b}) > 0.96f; },
             [](Rgb p) { return std::max({p.r, p.g, p.b}) < 0.25f && p.b > p.r + 0.04f; }, 12},
        // Dark slate digits on the light panel, with no outline.
        Case{"LevelCompleteTotal", "--scene gameplay --level 1 --input @solution --seconds 9", 1340, 1640, 2110, 2190,
             [](Rgb p) { return near(p, {0.24f, 0.27f, 0.36f}, 0.08f); },
             [](Rgb p) { return near(p, {0.90f, 0.90f, 0.92f}, 0.06f); }, 0}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
