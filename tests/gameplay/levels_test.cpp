// Levels built through the real scene and level files.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/interface.hpp"
#include "app/layout.hpp"
#include "level/finish_point.hpp"
#include "platform/render/camera.hpp"
#include "tests/support/game.hpp"

using namespace test;

namespace {

TEST(Levels, ALevelIsBuiltFromItsTemplateAndTheme) {
  Game g(24);
  // The cars exist only once frames have run, so a short run comes before any lookup.
  g.run(0.1);
  EXPECT_EQ(g.gm().totalcars, 3);
  EXPECT_TRUE(g.gm()._gDesertTheme->activeSelf());
  EXPECT_FALSE(g.gm()._gForestTheme->activeSelf());
  Car3* truck = g.car<Car3>();
  ASSERT_NE(truck, nullptr);
  EXPECT_TRUE(truck->Is_Truck);
  EXPECT_EQ(truck->name(), "Truck");
  // The cars' references to each other must point at the very instances placed in this scene, so
  // pointers are compared rather than names.
  EXPECT_EQ(g.car<Car1>()->Car3.get(), truck);
  EXPECT_EQ(truck->car2.get(), g.car<Car2>());
  EXPECT_EQ(truck->transform().parent(), &LevelData::_instance->transform()) << "cars live under the layout";
  EXPECT_EQ(g.gm().mat_ParkingOutline2->color, g.gm().clr_Ouline2[0]);
  EXPECT_EQ(g.ui().LevelText->text, "LEVEL 24");
}

TEST(Levels, ACameraOverrideMovesTheCamera) {
  Game g(36);
  g.run(0.1);
  EXPECT_EQ(bl::Camera::main()->transform().position(), (bl::Vec3{0, 46, -27}));
  EXPECT_NEAR(bl::Camera::main()->transform().eulerAngles().x, 60, 1e-3);
}

}  // namespace

// Every level's layout, as a player sees it on a 540 x 960 screen: whatever
// must be touched or reached lies wholly on screen, above the bottom strip
// that the ad banner covers, below the top banner and the heads-up row, and
// clear of every heads-up button.
namespace {

constexpr float kBottomStrip = 90;
constexpr float kTopStrip = 165;

// Strict comparisons mean that rectangles sharing only an edge do not overlap: with x 0 to 10 and
// x 10 to 20, the test 10 < 10 fails.
bool overlap(const bl::Rect& a, const bl::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The rectangle round the screen points of an object's collider box.
bl::Rect onScreen(const bl::GameObject& go) {
  bl::Vec3 lo, hi;
  bayline::boundsOf(go, lo, hi);
  const bl::Camera& cam = *bl::Camera::main();
  // The bounds start inverted, so the first projected corner sets both ends of each range.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int k = 0; k < 8; ++k) {
    // Each bit of k picks the low or high end of one axis, so 0 to 7 covers all eight corners; k =
    // 5 gives hi.x, lo.y, hi.z. All are projected because under a tilted camera any of them may be
    // the outermost on screen.
    const bl::Vec3 s = cam.worldToScreenPoint({k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z});
    x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string shown(const bl::Rect& r) {
  std::ostringstream os;
  os << "[" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "]";
  return os.str();
}

class LevelLayout : public ::testing::TestWithParam<int> {};

TEST_P(LevelLayout, EveryCarBayAndPickupIsOnScreenBetweenTheBannersAndClearOfTheButtons) {
  Game g(GetParam());
  g.run(0.1);
  std::vector<std::pair<std::string, bl::Rect>> buttons;
  // An element that fills the screen would overlap every object, so it is left out. The ad banner
  // is left out too, as kBottomStrip already accounts for it.
  for (const bayline::ShownElement& e : bayline::shownElements())
    if (e.takesPresses && e.name != "AdBanner" && !(e.rect.w >= 540 && e.rect.h >= 960))
      buttons.push_back({e.name, e.rect});
  // With an empty list the overlap loop below would pass without checking anything.
  ASSERT_GE(buttons.size(), 4u) << "the heads-up buttons are up";
  std::vector<const bl::GameObject*> things;
  for (CarBase* car : bl::findObjectsOfType<CarBase>()) things.push_back(&car->gameObject());
  for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>()) things.push_back(&bay->gameObject());
  for (const char* tag : {"Coin", "Key"})
    for (const bl::GameObject* go : bl::findAllWithTag(tag)) things.push_back(go);
  ASSERT_GE(things.size(), 2u);
  for (const bl::GameObject* go : things) {
    const bl::Rect r = onScreen(*go);
    // Screen y grows upwards, so the allowed band runs from 90 to 960 - 165 = 795, and the whole
    // rectangle must fit inside it, not just its centre.
    EXPECT_TRUE(r.x >= 0 && r.x + r.w <= 540 && r.y >= kBottomStrip && r.y + r.h <= 960 - kTopStrip)
        << go->name() << " (" << go->tag() << ") lies at " << shown(r) << ", off the screen or under a banner";
    for (const auto& [name, b] : buttons)
      EXPECT_FALSE(overlap(r, b)) << go->name() << " (" << go->tag() << ") at " << shown(r) << " lies under " << name;
  }
}

// The end of Range is exclusive, hence the + 1 to take in the last level.
INSTANTIATE_TEST_SUITE_P(EveryLevel, LevelLayout, ::testing::Range(1, levelCount() + 1),
                         [](const auto& i) { return "Level" + std::to_string(i.param); });

}  // namespace
