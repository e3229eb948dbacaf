// Pictures: levels of each theme rendered with `bayline shot`, checked pixel by pixel.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/render/camera.hpp"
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

struct Theme {
  int level;
  const char* name;
  bool (*ground)(Rgb);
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
  bl::Vec2 bay = onScreen({GetParam().level == 1 ? 0.0f : -4.0f, 0, 14});
  if (GetParam().level == 3) bay = onScreen({-6, 0, 14});
  EXPECT_GT(pic.count(static_cast<int>(bay.x), static_cast<int>(bay.y), 40,
                      [](Rgb p) { return p.b > 0.55f && p.b > p.r + 0.3f && p.b > p.g + 0.1f; }),
            30);
  EXPECT_GT(pic.count(270, 847, 60, [](Rgb p) { return p.r > 0.9f && p.g > 0.9f && p.b > 0.9f; }), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThemeShots,
    ::testing::Values(Theme{1, "Forest", [](Rgb p) { return p.g > p.r + 0.08f && p.g > p.b + 0.08f; }},
                      Theme{2, "Snow", [](Rgb p) { return p.r > 0.7f && p.g > 0.7f && p.b > 0.7f; }},
                      Theme{3, "City", [](Rgb p) { return p.r < 0.45f && std::fabs(p.r - p.b) < 0.1f; }},
                      Theme{4, "Desert", [](Rgb p) { return p.r > 0.65f && p.r > p.g && p.g > p.b + 0.1f; }}),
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

bool close(Rgb a, Rgb b, float within) {
  return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < within;
}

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
