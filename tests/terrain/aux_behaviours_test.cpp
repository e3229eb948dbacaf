// The behaviours beside the cars where the terrain scene places them: the
// coin that turns over the cave's bay, and the soil crumbs the finger leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cars/aux_behaviours.hpp"
#include "level/finish_point.hpp"
#include "platform/physics/physics.hpp"
#include "terrain/crumb.hpp"
#include "terrain/regions.hpp"
#include "tests/support/game.hpp"

namespace {

// Screen pixels of a world point on the terrain's face (z = 0), as a JSON pair.
std::string pixel(double x, double y) {
  const double t = std::tan(30 * M_PI / 180) * 10;
  return "[" + std::to_string((x / (t * 540.0 / 960.0) + 1) / 2 * 540) + ", " + std::to_string((y / t + 1) / 2 * 960) + "]";
}

bool near(bl::Vec3 a, bl::Vec3 b, float eps = 1e-3f) { return (a - b).length() < eps; }

TEST(RotateAround, TurnsAboutTheBaysUpAxisAtTenDegreesASecond) {
  test::Game game(0, "[]", "terrain");
  bl::GameObject* coin = bl::find("Bay Coin");
  ASSERT_NE(coin, nullptr);
  FinishPoint* bay = bl::findObjectOfType<FinishPoint>();
  ASSERT_NE(bay, nullptr);
  EXPECT_EQ(coin->getComponent<RotateAround>()->target.get(), bay);
  const bl::Vec3 axisPoint = bay->transform().position();
  // A second marker off the axis, as a designer might put one beside the bay.
  bl::GameObject& beside = game.engine.createObject("beside");
  const bl::Vec3 offset{0.5f, 0.3f, 0};
  beside.transform().setPosition(axisPoint + offset);
  beside.addComponent<RotateAround>();
  const bl::Vec3 coinAt = coin->transform().position();
  const bl::Quat coinStart = coin->transform().rotation();

  game.run(9);  // a quarter turn
  // The coin is on the axis: it turns where it is.
  EXPECT_TRUE(near(coin->transform().position(), coinAt));
  const bl::Vec3 f = coin->transform().rotation() * coinStart.inverse() * bl::Vec3::forward();
  EXPECT_NEAR(f.y, 0, 1e-3);
  EXPECT_NEAR(std::fabs(f.x), 1, 2e-2) << "a quarter turn about the up axis";
  // The other goes a quarter of the way round the circle, at its height, and
  // turns by the same angle: its offset is its own rotation of the first one.
  const bl::Vec3 now = beside.transform().position() - axisPoint;
  EXPECT_NEAR(now.y, offset.y, 1e-3);
  EXPECT_NEAR(std::hypot(now.x, now.z), 0.5, 1e-3);
  EXPECT_NEAR(now.x, 0, 1e-2);
  EXPECT_TRUE(near(now, beside.transform().rotation() * offset, 1e-3f));
}

TEST(RotateAround, WithoutABayNothingTurns) {
  test::Game game(0, "[]", "terrain");
  bl::findObjectOfType<FinishPoint>()->gameObject().setActive(false);
  bl::GameObject& lone = game.engine.createObject("lone");
  lone.transform().setPosition({1, 2, 3});
  lone.addComponent<RotateAround>();
  game.run(2);
  EXPECT_TRUE(near(lone.transform().position(), {1, 2, 3}));
  EXPECT_TRUE(near(lone.transform().rotation() * bl::Vec3::forward(), bl::Vec3::forward()));
}

// Press at the car, hold still, then drag down into the ground.
std::string pressHoldDrag() {
  std::string a = R"([{"at": 0.3, "press": )" + pixel(-2.2, 3.75) + "}";
  for (int i = 1; i <= 30; ++i)
    a += R"(, {"at": )" + std::to_string(0.6 + i / 60.0) + R"(, "move": )" + pixel(-2.2 + 0.04 * i, 3.75 - 0.05 * i) + "}";
  return a + R"(, {"at": 1.2, "release": true}])";
}

// A crumb as it was when placed: crumbs fall and go soon after.
struct Placed {
  bl::Ref<bl::GameObject> crumb;
  bl::Vec3 at, forward;
};

// Runs `seconds` frame by frame, noting every crumb the frame placed.
void runNoting(test::Game& game, const Dummy& crumbs, double seconds, std::vector<Placed>& placed) {
  for (int f = 0; f < static_cast<int>(std::lround(seconds * 60)); ++f) {
    game.engine.frame(1.0f / 60);
    for (std::size_t i = placed.size(); i < crumbs.Allobj.size(); ++i) {
      bl::GameObject* c = crumbs.Allobj[i].get();
      ASSERT_NE(c, nullptr) << "crumb " << i << " went in the frame it was placed";
      placed.push_back({c, c->transform().position(), c->transform().forward()});
    }
  }
}

TEST(Dummy, LeavesACrumbWhereTheFingerIsInEveryFrameItMoves) {
  test::Game game(0, pressHoldDrag(), "terrain");
  Dummy* crumbs = bl::findObjectOfType<Dummy>();
  ASSERT_NE(crumbs, nullptr);
  std::vector<Placed> placed;
  runNoting(game, *crumbs, 0.32, placed);
  ASSERT_GE(placed.size(), 1u) << "one at the press";
  runNoting(game, *crumbs, 0.2, placed);
  const std::size_t still = placed.size();
  runNoting(game, *crumbs, 0.06, placed);
  EXPECT_EQ(placed.size(), still) << "a finger held still places nothing more";
  runNoting(game, *crumbs, 0.55, placed);  // the 30 moves, then the lift
  EXPECT_EQ(placed.size(), still + 30);
  const std::size_t lifted = placed.size();
  runNoting(game, *crumbs, 0.5, placed);
  EXPECT_EQ(placed.size(), lifted);
  // Each crumb placed while the finger moves stands with its forward axis up,
  // at the point where the finger's ray met something, going down the drag.
  for (std::size_t i = still; i < placed.size(); ++i) {
    EXPECT_TRUE(near(placed[i].forward, bl::Vec3::up(), 1e-3f)) << i;
    EXPECT_LT(placed[i].at.y, placed[i - 1].at.y) << i;
  }
}

// Crumbs left by a dig from the car down into the ground (some where the ray
// met the car over the tunnel's mouth, some in the soil the finger then cut)
// fall onto the ground under them, never rise, and go soon after.
TEST(Crumb, FallsOntoTheGroundUnderItAndGoes) {
  test::Game game(0, pressHoldDrag(), "terrain");
  Dummy* crumbs = bl::findObjectOfType<Dummy>();
  ASSERT_NE(crumbs, nullptr);
  std::vector<Placed> placed;
  runNoting(game, *crumbs, 1.2, placed);
  ASSERT_GT(placed.size(), 20u);
  runNoting(game, *crumbs, 0.5, placed);
  int resting = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const bl::GameObject* c = placed[i].crumb.get();
    if (!c) continue;
    const bl::Vec3 now = c->transform().position();
    EXPECT_LE(now.y, placed[i].at.y + 1e-4f) << i;
    EXPECT_NEAR(now.x, placed[i].at.x, 1e-4f) << i;
    float ground = 0;
    ASSERT_TRUE(terrainGroundBelow(now, ground)) << i << " at " << now.x << ", " << now.y;
    EXPECT_NEAR(now.y, ground, 1e-3f) << i << ": it lies on the ground, not over it";
    const Crumb* crumb = c->getComponent<Crumb>();
    ASSERT_NE(crumb, nullptr);
    resting += crumb->resting();
  }
  EXPECT_GT(resting, 20);
  runNoting(game, *crumbs, 3, placed);
  for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_FALSE(placed[i].crumb) << i << " is still there";
}

TEST(Dummy, PlacesNothingWhileHeldWhenThePressMetNothing) {
  // A press in the sky with the backdrop's collider off meets nothing; the
  // drag then goes on over the ground.
  std::string a = R"([{"at": 0.3, "press": )" + pixel(0.5, 4.6) + "}";
  for (int i = 1; i <= 20; ++i)
    a += R"(, {"at": )" + std::to_string(0.3 + i / 60.0) + R"(, "move": )" + pixel(0.5, 4.6 - 0.1 * i) + "}";
  test::Game game(0, a + "]", "terrain");
  bl::findWithTag("Ground")->getComponent<bl::BoxCollider>()->setEnabled(false);
  Dummy* crumbs = bl::findObjectOfType<Dummy>();
  game.run(1);
  EXPECT_TRUE(crumbs->Allobj.empty());
}

}  // namespace
