// How fast and when the cars drive, played with a scripted finger at the
// frame rates a phone runs at.
#include <gtest/gtest.h>

#include "platform/tween/transform_tweens.hpp"
#include "tests/support/game.hpp"

using namespace test;

namespace {

struct Drive {
  double drawSeconds;
  int fps;
  double drivenSeconds = 0;  // filled in by the test
};

// One straight road, so that the distance driven is the same however the
// finger's samples fall on it: from the first car's start at (0, -10) into its
// bay, short of the end marker.
TEST(DriveSpeed, EveryPathDrivesAtFortyUnitsASecondWhateverTheDrawingAndTheFrameRate) {
  std::vector<Drive> table = {{0.4, 60}, {0.4, 30}, {3.0, 60}, {3.0, 30}};
  for (Drive& c : table) {
    SCOPED_TRACE(testing::Message() << "drawn over " << c.drawSeconds << " s at " << c.fps << " fps");
    Game g(1, "[" + drag(0.2, "[[0, -10], [0, 13]]", c.drawSeconds) + "]");
    const float dt = 1.0f / static_cast<float>(c.fps);
    auto frame = [&] { g.engine.frame(dt); };
    // Until the release starts the drive (in the per-frame calls, so the car
    // already moves in the frame of the release).
    Car1* car = nullptr;
    for (int f = 0; f < 10 * c.fps; ++f) {
      frame();
      car = g.car<Car1>();
      if (car && !car->car1pos.empty() && !car->car1move) break;
    }
    ASSERT_TRUE(car && !car->car1pos.empty() && !car->car1move) << "the road was drawn and released";
    ASSERT_NE(car->transform().position(), car->car1startpos);
    const bl::Vec3 start = car->car1startpos, end = car->car1pos.back();
    const double ideal = bl::distance(start, end) / 40.0;
    const double t0 = g.now() - dt;
    bool halfwayChecked = false;
    while (car->transform().position() != end && g.now() - t0 < 5) {
      const double t = g.now() - t0;
      const float along = bl::distance(start, car->transform().position());
      ASSERT_NEAR(along, 40 * t, 1e-2) << t << " s into the drive, " << car->car1pos.size() << " path points";
      if (!halfwayChecked && t >= ideal / 2) {
        EXPECT_NEAR(along / bl::distance(start, end), t / ideal, 1e-3) << "halfway in time is halfway along";
        halfwayChecked = true;
      }
      frame();
    }
    c.drivenSeconds = g.now() - t0;
    EXPECT_TRUE(halfwayChecked);
    EXPECT_GE(c.drivenSeconds, ideal - 1e-4);
    EXPECT_LT(c.drivenSeconds, ideal + dt + 1e-4) << "arrives in the frame the distance is covered";
    for (int f = 0; f < c.fps; ++f) frame();
    EXPECT_EQ(g.state(), GameManager::e_GameState::LC) << "it parked in its bay";
  }
  for (const Drive& c : table)
    EXPECT_NEAR(c.drivenSeconds, table[0].drivenSeconds, 1.0 / 30 + 1e-4)
        << "drawn over " << c.drawSeconds << " s at " << c.fps << " fps";
}

TEST(DriveSpeed, TheFourthCarDrivesAQuickPathDrawnRightAfterARetouch) {
  // Level 8's fourth car stands at (0, 1). Its first path is released at
  // 0.7 s; at 0.9 s, a unit on, it is touched again and a new path is drawn
  // and released within 0.05 s, while the 0.1 s turn back of the re-touch still
  // runs. That turn is no drive: the release must send the car along.
  Game g(8, "[" + drag(0.2, "[[0, 1], [0, 9]]", 0.5) + ", " + drag(0.9, "[[0, 1], [0, 9]]", 0.05) + "]");
  g.run(0.88);
  Car4* four = g.car<Car4>();
  ASSERT_NE(four, nullptr);
  EXPECT_GT(four->transform().position().z, 1 + 0.5) << "the first path is being driven";
  g.run(0.1);  // touched again, drawn and released
  EXPECT_FALSE(four->car2pos.empty()) << "the new path has points";
  EXPECT_FALSE(four->car3move);
  EXPECT_EQ(bl::transformTweens().activeCount(four->transform(), bl::TransformTween::Kind::LocalMove), 1)
      << "the release started the drive";
  g.run(0.5);
  EXPECT_GT(four->transform().position().z, 1 + 2) << "it drives the new path at 5 units a second";
}

}  // namespace
