// The glow, motion blur and glitch an interface image's material asks for,
// drawn by `bayline shot` from a small scene of its own: the same sprite (and
// a plain rectangle) with each effect, beside the plain image.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gl_child.hpp"
#include "tests/support/picture.hpp"

namespace fs = std::filesystem;

namespace {

// Two columns (a star sprite on the left, a plain rectangle on the right) of
// five rows, from the bottom: no material, a material with every value 0, then
// glow, blur and glitch. Elements are 240 canvas units (120 px) square, rows
// 192 px apart, centred at 96 + 192 * row px; columns at 135 and 405 px.
enum Row { kPlain, kZero, kGlow, kBlur, kGlitch };
const char* const kMaterials[] = {nullptr, "zero", "glow", "blur", "glitch"};
constexpr int kColumns[] = {135, 405};
int rowCentre(int row) { return 96 + 192 * row; }

// A SpreadFlash element that a press on the bottom left corner starts.
const char* const kEntranceScene = R"({"kind": "scene", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -10], "euler": [45, 0, 0],
   "components": [{"type": "Camera", "fields": {"backgroundColor": [0.15, 0.15, 0.2, 1]}}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "spread", "name": "Spread",
     "components": [{"type": "RectLayout", "fields": {"sizeDelta": [240, 240]}},
                    {"type": "Image", "fields": {"sprite": "sprites/star", "color": [1, 0.8, 0.2, 1], "material": "materials/zero"}},
                    {"type": "TweenHandler", "fields": {"m_EffectType": "SpreadFlash", "_fXPos": 0, "effectType": 21, "mf_Time": 0.5}}]},
    {"name": "Start",
     "components": [{"type": "RectLayout", "fields": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [80, 80]}},
                    {"type": "Image", "fields": {"color": [1, 1, 1, 0]}},
                    {"type": "Button", "fields": {"onClick": [{"target": {"ref": "spread"}, "component": "TweenHandler", "op": "Call_Anim"}]}}]}
  ]}
]})";

using test::Picture;
using test::Rgb;

// A cell of the picture: a box round an element's centre.
struct Cell {
  int cx, cy;
  static constexpr int kHalfW = 130, kHalfH = 96;
};

bool lit(Rgb p) { return std::fabs(p.r - 0.15f) + std::fabs(p.g - 0.15f) + std::fabs(p.b - 0.2f) > 0.08f; }
float luminance(Rgb p) { return 0.3f * p.r + 0.55f * p.g + 0.15f * p.b; }

// What shows in a cell: the box of the pixels that differ from the background,
// and where each row's first one is (kNone: none), from the cell's centre.
struct Seen {
  static constexpr int kNone = 1 << 20;
  int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
  std::vector<int> rowStart;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

Seen seen(const Picture& pic, Cell c) {
  Seen s;
  for (int dy = -Cell::kHalfH; dy < Cell::kHalfH; ++dy) {
    int first = Seen::kNone;
    for (int dx = -Cell::kHalfW; dx < Cell::kHalfW; ++dx) {
      if (!lit(pic.at(c.cx + dx, c.cy + dy))) continue;
      first = std::min(first, dx);
      s.x0 = std::min(s.x0, dx);
      s.x1 = std::max(s.x1, dx);
      s.y0 = std::min(s.y0, dy);
      s.y1 = std::max(s.y1, dy);
    }
    s.rowStart.push_back(first);
  }
  return s;
}

// Summed over the pixels `mask` shows in its own cell.
template <class F>
double sumOver(const Picture& pic, Cell c, const Picture& maskPic, Cell mask, F value) {
  double sum = 0;
  for (int dy = -Cell::kHalfH; dy < Cell::kHalfH; ++dy)
    for (int dx = -Cell::kHalfW; dx < Cell::kHalfW; ++dx)
      if (lit(maskPic.at(mask.cx + dx, mask.cy + dy))) sum += value(pic.at(c.cx + dx, c.cy + dy));
  return sum;
}

template <class F>
int count(const Picture& pic, Cell c, F test) {
  int n = 0;
  for (int dy = -Cell::kHalfH; dy < Cell::kHalfH; ++dy)
    for (int dx = -Cell::kHalfW; dx < Cell::kHalfW; ++dx) n += test(pic.at(c.cx + dx, c.cy + dy));
  return n;
}

// Pixels that differ, byte for byte, between two cells.
int differing(const Picture& a, Cell ca, const Picture& b, Cell cb) {
  int n = 0;
  for (int dy = -Cell::kHalfH; dy < Cell::kHalfH; ++dy)
    for (int dx = -Cell::kHalfW; dx < Cell::kHalfW; ++dx)
      n += !std::equal(a.raw(ca.cx + dx, ca.cy + dy), a.raw(ca.cx + dx, ca.cy + dy) + 3, b.raw(cb.cx + dx, cb.cy + dy));
  return n;
}

class MaterialEffects : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("bayline-material-effects-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "scenes");
    fs::create_directories(dir_ / "materials");
    fs::create_directories(dir_ / "sprites");
    std::ofstream(dir_ / "build.json") << R"({"kind": "build", "scenes": [)"
                                        << R"({"name": "effects", "file": "scenes/effects"},)"
                                        << R"({"name": "entrance", "file": "scenes/entrance"}]})";
    std::ofstream(dir_ / "sprites/star.json") << R"({"kind": "sprite", "recipe": "star", "params": {"size": [128, 128]}})";
    const struct {
      const char* name;
      float glow, blur, glitch;
    } materials[] = {{"zero", 0, 0, 0}, {"glow", 3, 0, 0}, {"blur", 0, 2, 0}, {"glitch", 0, 0, 10}};
    for (const auto& m : materials)
      std::ofstream(dir_ / "materials" / (std::string(m.name) + ".json"))
          << R"({"kind": "material", "floats": {"_Glow": )" << m.glow << R"(, "_MotionBlurDist": )" << m.blur
          << R"(, "_GlitchAmount": )" << m.glitch << "}}";
    std::string elements;
    for (int column = 0; column < 2; ++column)
      for (int row = kPlain; row <= kGlitch; ++row) {
        std::string image = column == 0 ? R"("sprite": "sprites/star", )" : "";
        image += R"("color": [1, 0.8, 0.2, 1])";
        if (kMaterials[row]) image += std::string(R"(, "material": "materials/)") + kMaterials[row] + "\"";
        if (!elements.empty()) elements += ",\n";
        elements += R"({"name": "E)" + std::to_string(column) + std::to_string(row) +
                    R"(", "components": [{"type": "RectLayout", "fields": {"anchoredPosition": [)" +
                    std::to_string(column == 0 ? -270 : 270) + ", " + std::to_string(-768 + 384 * row) +
                    R"(], "sizeDelta": [240, 240]}}, {"type": "Image", "fields": {)" + image + "}}]}";
      }
    std::ofstream(dir_ / "scenes/effects.json")
        << R"({"kind": "scene", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 10, -10], "euler": [45, 0, 0],
   "components": [{"type": "Camera", "fields": {"backgroundColor": [0.15, 0.15, 0.2, 1]}}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
)" << elements << "]}]}";
    std::ofstream(dir_ / "scenes/entrance.json") << kEntranceScene;
    std::ofstream(dir_ / "start.json") << R"({"actions": [{"at": 0.1, "press": [10, 10]}, {"at": 0.15, "release": true}]})";
  }

  // Renders a scene at a moment into `name`.png; `started`: with the press that starts the entrance.
  static std::string render(const std::string& name, const std::string& scene, double seconds, bool started) {
    const std::string out = (dir_ / (name + ".png")).string();
    const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " shot --assets " + dir_.string() + " --scene " + scene +
                            " --seconds " + std::to_string(seconds) +
                            (started ? " --input " + (dir_ / "start.json").string() : std::string()) + " --out " + out;
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    return out;
  }

  // The picture of a scene at a moment, made once per test program.
  static const Picture& shot(const std::string& scene, double seconds, bool started = false) {
    const std::string key = scene + "-" + std::to_string(seconds) + (started ? "-started" : "");
    auto it = shots_.find(key);
    if (it != shots_.end()) return *it->second;
    return *shots_.emplace(key, std::make_unique<Picture>(render(key, scene, seconds, started))).first->second;
  }

  static fs::path dir_;
  static std::map<std::string, std::unique_ptr<Picture>> shots_;
};

fs::path MaterialEffects::dir_;
std::map<std::string, std::unique_ptr<Picture>> MaterialEffects::shots_;

TEST_F(MaterialEffects, EachValueChangesTheImageItsOwnWayAndZeroDrawsItPlain) {
  const Picture& pic = shot("effects", 0.1);
  ASSERT_TRUE(pic.ok());
  for (int column = 0; column < 2; ++column) {
    SCOPED_TRACE(column == 0 ? "a sprite" : "a plain rectangle");
    auto cell = [&](int row) { return Cell{kColumns[column], rowCentre(row)}; };
    const Seen plain = seen(pic, cell(kPlain));
    ASSERT_GT(plain.width(), 100);

    EXPECT_EQ(differing(pic, cell(kZero), pic, cell(kPlain)), 0) << "values of 0 draw exactly the plain image";

    // Glow: brighter where the image is, and a halo round it.
    const Seen glow = seen(pic, cell(kGlow));
    EXPECT_GE(glow.width(), plain.width() + 8);
    EXPECT_GE(glow.height(), plain.height() + 8);
    const double plainLight = sumOver(pic, cell(kPlain), pic, cell(kPlain), luminance);
    EXPECT_GT(sumOver(pic, cell(kGlow), pic, cell(kPlain), luminance), 1.2 * plainLight);

    // Blur: wider to both sides, no taller.
    const Seen blur = seen(pic, cell(kBlur));
    EXPECT_LE(blur.x0, plain.x0 - 15);
    EXPECT_GE(blur.x1, plain.x1 + 15);
    EXPECT_NEAR(blur.height(), plain.height(), 1);

    // Glitch: slices of rows shifted sideways, and red split from the rest;
    // nothing moves up or down.
    const Seen glitch = seen(pic, cell(kGlitch));
    EXPECT_NEAR(glitch.height(), plain.height(), 1);
    // The split moves every row's left edge alike; the slices that jump, more or less.
    std::vector<int> moved;
    for (std::size_t y = 0; y < plain.rowStart.size(); ++y)
      if (plain.rowStart[y] != Seen::kNone && glitch.rowStart[y] != Seen::kNone)
        moved.push_back(glitch.rowStart[y] - plain.rowStart[y]);
    ASSERT_FALSE(moved.empty());
    std::vector<int> sorted = moved;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    const int usual = sorted[sorted.size() / 2];
    EXPECT_GE(std::count_if(moved.begin(), moved.end(), [&](int m) { return std::abs(m - usual) >= 4; }), 10)
        << "rows whose left edge jumped";
    auto red = [](Rgb p) { return p.r > p.g + 0.35f; };
    EXPECT_EQ(count(pic, cell(kPlain), red), 0);
    EXPECT_GT(count(pic, cell(kGlitch), red), 100) << "a red fringe where the channels split";
  }
}

TEST_F(MaterialEffects, TheGlitchIsTheSameAtTheSameMomentOfTheGameAndMovesOnWithIt) {
  const Picture& first = shot("effects", 0.1);
  const Picture repeat(render("effects-again", "effects", 0.1, false));  // another run, to the same moment
  const Picture& later = shot("effects", 0.5);
  ASSERT_TRUE(first.ok() && repeat.ok() && later.ok());
  for (int column = 0; column < 2; ++column) {
    const Cell glitch{kColumns[column], rowCentre(kGlitch)};
    EXPECT_EQ(differing(first, glitch, repeat, glitch), 0);
    EXPECT_GT(differing(first, glitch, later, glitch), 200) << "the slices jump again as the game goes on";
    // The other effects hold still.
    const Cell glow{kColumns[column], rowCentre(kGlow)};
    EXPECT_EQ(differing(first, glow, later, glow), 0);
  }
}

TEST_F(MaterialEffects, ASpreadFlashEntranceGlowsThenSmearsThenLeavesThePlainImage) {
  // Started at 0.15 s: the flash runs from 0.35 s to 0.65 s, the smear from
  // 0.4 s to 0.9 s; the element itself never moves.
  const Picture& still = shot("entrance", 0.4);
  const Picture& flash = shot("entrance", 0.38, true);
  const Picture& smear = shot("entrance", 0.7, true);
  const Picture& after = shot("entrance", 1.5, true);
  ASSERT_TRUE(still.ok() && flash.ok() && smear.ok() && after.ok());
  const Cell c{270, 480};
  const Seen plain = seen(still, c), lit = seen(flash, c), smeared = seen(smear, c);
  ASSERT_GT(plain.width(), 100);
  EXPECT_GT(sumOver(flash, c, still, c, luminance), 1.2 * sumOver(still, c, still, c, luminance)) << "lit up";
  EXPECT_GE(lit.height(), plain.height() + 8) << "with a halo";
  EXPECT_LE(smeared.x0, plain.x0 - 6) << "smeared to the left";
  EXPECT_GE(smeared.x1, plain.x1 + 6) << "and to the right";
  EXPECT_NEAR(smeared.height(), plain.height(), 1) << "and no taller";
  EXPECT_EQ(differing(after, c, still, c), 0) << "once entered, the plain image";
}

}  // namespace
