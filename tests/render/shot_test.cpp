// Pictures: levels of each theme rendered with `bayline shot`, checked pixel by pixel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/render/camera.hpp"
#include "progress/static_variables.hpp"
#include "tests/support/gl_child.hpp"
#include "tests/support/picture.hpp"
#include "tests/support/probe.hpp"

namespace {

using test::Picture;
using test::Rgb;

std::string shot(int level, const std::string& actions, double seconds, const std::string& size = "540x960",
                 const std::string& antiAliasing = "") {
  auto dir = std::filesystem::temp_directory_path() / ("bayline-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string script = (dir / ("input" + std::to_string(level) + ".json")).string();
  std::ofstream(script) << R"({"actions": )" << actions << "}";
  std::string out = (dir / ("level" + std::to_string(level) + "-" + size + antiAliasing + ".png")).string();
  std::string cmd = test::kGlChild + (antiAliasing.empty() ? "" : "BAYLINE_AA=" + antiAliasing + " ") + std::string(BAYLINE_EXE) + " shot --scene gameplay --level " + std::to_string(level) +
                    " --seconds " + std::to_string(seconds) + " --size " + size + " --input " + script + " --out " + out;
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  return out;
}

// Where the gameplay camera puts a world point, in pixels of a 540 x 960 picture.
bl::Vec2 onScreen(bl::Vec3 world, bl::Vec3 camPos = {0, 38, -22}, float pitch = 60) {
  test::registerTestTypes();
  test::StandardEngine engine(BAYLINE_TEST_DATA "/assets");
  bl::Screen::setSize(540, 960);
  bl::GameObject& go = engine.createObject("cam");
  go.transform().setPosition(camPos);
  go.transform().setEulerAngles({pitch, 0, 0});
  auto* cam = go.addComponent<bl::Camera>();
  cam->fieldOfView = 50;
  bl::Vec3 s = cam->worldToScreenPoint(world);
  return {s.x, s.y};
}

bool close(Rgb a, Rgb b, float within) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < within;
}

struct Theme {
  int level;
  const char* name;
  bool (*ground)(Rgb);
  float bayX;  // where the level's file puts the first car's bay, at z 14
};
void PrintTo(const Theme& t, std::ostream* os) { *os << t.name; }

class ThemeShots : public ::testing::TestWithParam<Theme> {};

TEST_P(ThemeShots, ShowTheirGroundBaysAndText) {
  Picture pic(shot(GetParam().level, "[]", 0.5));
  ASSERT_TRUE(pic.ok());
  // Open ground between the cars and the bays.
  bl::Vec2 g = onScreen({0, 0, 3});
  Rgb c = pic.at(static_cast<int>(g.x) + 60, static_cast<int>(g.y));
  EXPECT_TRUE(GetParam().ground(c)) << GetParam().name << " ground is " << c.r << ", " << c.g << ", " << c.b;
  // The first car's bay frame is blue; the level text is white, at the top.
  bl::Vec2 bay = onScreen({GetParam().bayX, 0, 14});
  EXPECT_GT(pic.count(static_cast<int>(bay.x), static_cast<int>(bay.y), 40,
                      [](Rgb p) { return p.b > 0.55f && p.b > p.r + 0.3f && p.b > p.g + 0.1f; }),
            30);
  EXPECT_GT(pic.count(270, 847, 60, [](Rgb p) { return p.r > 0.9f && p.g > 0.9f && p.b > 0.9f; }), 200);
}

// The level's title and the timer sit on the ground with no panel behind
// them: white letters that must read on snow as on grass. Along every row and
// column through them, wherever a letter's stroke gives way to the bare
// ground within a few pixels, a dark pixel lies between: a dark ring all
// round, not only a shadow below and to the right.
TEST_P(ThemeShots, TitleAndTimerHaveADarkRingAllRound) {
  Picture pic(shot(GetParam().level, "[]", 0.5));
  ASSERT_TRUE(pic.ok());
  struct Box {
    const char* name;
    int x0, x1, y0, y1;
  };
  const Box boxes[] = {{"title", 150, 390, 822, 868}, {"timer", 220, 320, 794, 821}};
  const Rgb ground = pic.at(120, 845);  // beside the title
  auto letter = [](Rgb p) { return std::min({p.r, p.g, p.b}) > 0.96f; };
  auto dark = [](Rgb p) { return std::max({p.r, p.g, p.b}) < 0.45f; };
  for (const Box& b : boxes) {
    int ends = 0, ringed = 0;
    // Walks one line of pixels; `at(i)` is the i-th pixel along it.
    auto walk = [&](int from, int to, auto at) {
      for (int i = from; i < to; ++i) {
        if (!letter(at(i)) || letter(at(i - 1))) continue;
        int j = i;
        while (j + 1 < to && letter(at(j + 1))) ++j;
        for (int dir : {-1, 1}) {
          const int edge = dir < 0 ? i : j;
          // Outward from the stroke: a dark pixel, or the ground (else the
          // letter's own shading goes on, and this is no edge).
          for (int k = 1; k <= 6; ++k) {
            const Rgb p = at(edge + dir * k);
            if (dark(p)) {
              ++ends;
              ++ringed;
              break;
            }
            if (close(p, ground, 0.08f)) {
              ++ends;
              break;
            }
          }
        }
        i = j;
      }
    };
    for (int y = b.y0; y < b.y1; ++y) walk(b.x0, b.x1, [&](int x) { return pic.at(x, y); });
    for (int x = b.x0; x < b.x1; ++x) walk(b.y0, b.y1, [&](int y) { return pic.at(x, y); });
    EXPECT_GT(ends, 100) << b.name << ": too few letter edges to judge";
    EXPECT_GE(ringed, ends * 95 / 100) << GetParam().name << " " << b.name << ": " << ringed << " of " << ends
                                       << " edges of letters meet a dark pixel before the ground";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThemeShots,
    ::testing::Values(Theme{1, "Forest", [](Rgb p) { return p.g > p.r + 0.08f && p.g > p.b + 0.08f; }, 0},
                      Theme{2, "Snow", [](Rgb p) { return p.r > 0.7f && p.g > 0.7f && p.b > 0.7f; }, -4},
                      Theme{3, "City", [](Rgb p) { return p.r < 0.45f && std::fabs(p.r - p.b) < 0.1f; }, -6},
                      Theme{4, "Desert", [](Rgb p) { return p.r > 0.65f && p.r > p.g && p.g > p.b + 0.1f; }, -2}),
    [](const auto& c) { return std::string(c.param.name); });

// The road coins read gold, as the coin on the heads-up counter does, under
// every theme's light: a warm hue, strongly coloured and bright, on whatever
// face the spin turns to the camera.
struct CoinLevel {
  int level;
  StaticVariables::Theme theme;
  const char* name;
};
void PrintTo(const CoinLevel& c, std::ostream* os) { *os << c.name; }

class CoinShots : public ::testing::TestWithParam<CoinLevel> {};

// Hue in degrees, saturation and value of a pixel.
struct Hsv {
  float h, s, v;
};
Hsv hsv(Rgb p) {
  const float hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b}), d = hi - lo;
  float h = 0;
  if (d > 1e-6f) {
    if (hi == p.r) h = 60 * std::fmod((p.g - p.b) / d + 6, 6.0f);
    else if (hi == p.g) h = 60 * ((p.b - p.r) / d + 2);
    else h = 60 * ((p.r - p.g) / d + 4);
  }
  return {h, hi > 0 ? d / hi : 0, hi};
}

TEST_P(CoinShots, AreGoldUnderTheirThemesLight) {
  const CoinLevel c = GetParam();
  ASSERT_EQ(StaticVariables::themeOf(c.level), c.theme);
  // The level's first coin, where its file puts it.
  char file[64];
  std::snprintf(file, sizeof file, "%s/levels/level%02d.json", BAYLINE_ASSET_DIR, c.level);
  std::ifstream in(file);
  const auto level = nlohmann::json::parse(in);
  std::optional<bl::Vec3> coin;
  auto find = [&](auto& self, const nlohmann::json& j) -> void {
    if (coin) return;
    if (j.is_object() && j.value("prefab", "") == "prefabs/level/coin") {
      const auto& p = j.at("position");
      coin = bl::Vec3{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
      return;
    }
    if (j.is_structured())
      for (const auto& v : j) self(self, v);
  };
  find(find, level);
  ASSERT_TRUE(coin) << "no coin in " << file;
  const bl::Vec2 at = onScreen(*coin);
  // A few moments of the spin, so that no one face decides it.
  for (double seconds : {0.25, 0.5, 0.75}) {
    Picture pic(shot(c.level, "[]", seconds));
    ASSERT_TRUE(pic.ok());
    // The coin's pixels: strongly coloured and warm (the ground is neither,
    // or green); gold ones among them are bright too.
    const int coloured = pic.count(static_cast<int>(at.x), static_cast<int>(at.y), 24, [](Rgb p) {
      const Hsv q = hsv(p);
      return q.s > 0.6f && q.h > 15 && q.h < 75;
    });
    const int gold = pic.count(static_cast<int>(at.x), static_cast<int>(at.y), 24, [](Rgb p) {
      const Hsv q = hsv(p);
      return q.h > 36 && q.h < 54 && q.s > 0.6f && q.v > 0.72f;
    });
    EXPECT_GT(coloured, 150) << "no coin at " << at.x << ", " << at.y << " at " << seconds << " s";
    EXPECT_GT(gold, coloured * 3 / 4) << c.name << " at " << seconds << " s: " << gold << " of " << coloured
                                      << " coin pixels are gold";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CoinShots,
                         ::testing::Values(CoinLevel{9, StaticVariables::Theme::Forest, "Forest"},
                                           CoinLevel{6, StaticVariables::Theme::Snow, "Snow"},
                                           CoinLevel{11, StaticVariables::Theme::City, "City"},
                                           CoinLevel{12, StaticVariables::Theme::Desert, "Desert"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Shots, EveryBayOutlineColourAndADrawnPathShow) {
  // Level 3 halfway through drawing the first car's path.
  Picture pic(shot(3, R"([{"at": 0.2, "drag": {"ground": [[-6, -10], [-6, 16]], "seconds": 1.0}}])", 0.9));
  ASSERT_TRUE(pic.ok());
  auto near = [](Rgb want) {
    return [want](Rgb p) { return std::fabs(p.r - want.r) + std::fabs(p.g - want.g) + std::fabs(p.b - want.b) < 0.45f; };
  };
  const Rgb blue{0.16f, 0.55f, 0.95f}, red{0.95f, 0.35f, 0.25f}, yellow{0.98f, 0.78f, 0.15f};
  const std::pair<float, Rgb> bays[] = {{-6.0f, blue}, {0.0f, red}, {6.0f, yellow}};
  for (auto [x, colour] : bays) {
    bl::Vec2 b = onScreen({x, 0, 14});
    EXPECT_GT(pic.count(static_cast<int>(b.x), static_cast<int>(b.y), 40, near(colour)), 30) << "bay at x " << x;
  }
  // The line runs up from the car along x = -6.
  bl::Vec2 mid = onScreen({-6, 0, -2});
  EXPECT_GT(pic.count(static_cast<int>(mid.x), static_cast<int>(mid.y), 12, near(blue)), 40) << "the path line";
}

TEST(Shots, ALargerPictureScalesTheWholeView) {
  Picture pic(shot(1, "[]", 0.2, "1080x1920"));
  ASSERT_TRUE(pic.ok());
  EXPECT_EQ(pic.width(), 1080);
  EXPECT_GT(pic.count(540, 1694, 120, [](Rgb p) { return p.r > 0.9f && p.g > 0.9f && p.b > 0.9f; }), 800)
      << "the level text grows with the picture";
}

// A path with a right-angled bend at (0, 2), shown while the finger is still down.
const char* kBend = R"([{"at": 0.2, "drag": {"ground": [[0, -10], [0, 2], [8, 2]], "seconds": 1.0}}])";


TEST(Look, ABendInThePathIsOneEvenRibbonWithNoOverlapAndNoNotch) {
  Picture pic(shot(1, kBend, 1.15));
  ASSERT_TRUE(pic.ok());
  // The line's colour on a straight stretch, beside the dots on its middle.
  bl::Vec2 straight = onScreen({0.45f, 0, -3});
  const Rgb line = pic.at(static_cast<int>(straight.x), static_cast<int>(straight.y));
  ASSERT_GT(line.b, line.r + 0.4f) << "no line at the straight stretch";
  // Where two pieces overlap, the translucent blue is laid on twice: bluer than the line.
  bl::Vec2 bend = onScreen({0, 0, 2});
  EXPECT_EQ(pic.count(static_cast<int>(bend.x), static_cast<int>(bend.y), 22,
                      [&](Rgb p) { return p.b > line.b + 0.04f && p.r < line.r + 0.03f; }),
            0)
      << "an overlap band at the bend";
  // The outer side of the bend is filled, as close to the middle as the line is wide.
  for (bl::Vec3 outer : {bl::Vec3{-0.4f, 0, 2.4f}, bl::Vec3{-0.5f, 0, 2.2f}, bl::Vec3{-0.2f, 0, 2.5f}}) {
    bl::Vec2 o = onScreen(outer);
    Rgb p = pic.at(static_cast<int>(o.x), static_cast<int>(o.y));
    EXPECT_TRUE(close(p, line, 0.12f)) << "a notch at " << outer.x << ", " << outer.z << ": " << p.r << ", " << p.g
                                       << ", " << p.b;
  }
}

TEST(Look, PathEdgesAreBlendedWhenSmoothedAndHardWithout) {
  // A long slanted stretch: its edges are stair steps unless smoothed.
  const char* slant = R"([{"at": 0.2, "drag": {"ground": [[0, -10], [7, 6]], "seconds": 1.0}}])";
  // Across each row through the ribbon's right edge (the finger's dots lie
  // along its left one): pixels that are neither ground nor line, but a mix.
  auto blended = [](const Picture& pic) {
    const Rgb ground = pic.at(60, 480);
    int n = 0;
    for (float t = 0.25f; t < 0.8f; t += 0.05f) {
      bl::Vec2 c = onScreen({7 * t, 0, -10 + 16 * t});
      const int cx = static_cast<int>(c.x), y = static_cast<int>(c.y);
      Rgb line = pic.at(cx + 12, y);
      for (int x = cx + 10; x <= cx + 70; ++x)
        if (pic.at(x, y).b - pic.at(x, y).r > line.b - line.r) line = pic.at(x, y);
      for (int x = cx + 10; x <= cx + 70; ++x) {
        Rgb p = pic.at(x, y);
        n += !close(p, ground, 0.1f) && !close(p, line, 0.1f);
      }
    }
    return n;
  };
  Picture smooth(shot(1, slant, 1.15, "540x960", "edges")), hard(shot(1, slant, 1.15, "540x960", "off"));
  ASSERT_TRUE(smooth.ok() && hard.ok());
  EXPECT_LT(blended(hard), 3) << blended(smooth);
  EXPECT_GE(blended(smooth), 8);
}

TEST(Look, AFailedLevelsPageDimsTheHeadsUpTextsToo) {
  // Level 2: the left car driven into the right car's bay.
  Picture pic(shot(2, R"([{"at": 0.2, "drag": {"ground": [[-4, -10], [4, 16]], "seconds": 1.0}}])", 5));
  ASSERT_TRUE(pic.ok());
  EXPECT_EQ(pic.count(270, 847, 60, [](Rgb p) { return p.r > 0.9f && p.g > 0.9f && p.b > 0.9f; }), 0)
      << "the level text is drawn over the dimming";
  EXPECT_EQ(pic.count(470, 908, 20, [](Rgb p) { return p.r > 0.9f && p.g > 0.9f && p.b > 0.9f; }), 0)
      << "the coin count is drawn over the dimming";
}

TEST(Look, NoDesertRockShowsInsideTheCoinCounter) {
  Picture pic(shot(4, "[]", 0.5));
  ASSERT_TRUE(pic.ok());
  // The counter's panel, left and right of its count, shows one flat colour
  // (the sand through it), row by row as its shading runs: never a rock.
  int rock = 0;
  for (int y = 890; y < 926; ++y) {
    const Rgb panel = pic.at(512, y);
    for (int x = 442; x < 515; ++x)
      if (x < 460 || x > 500) rock += !close(pic.at(x, y), panel, 0.06f);
  }
  EXPECT_LT(rock, 20);
}

}  // namespace
