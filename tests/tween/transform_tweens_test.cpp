// Timing, speed-based moves, loops and kills of the transform tweens.
#include <gtest/gtest.h>

#include "platform/tween/transform_tweens.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

struct Tweens : ::testing::Test {
  Tweens() {
    registerTestTypes();
    journal().clear();
  }
  // Frames until `p` noted a call of Ping (0: not within `limit`).
  int framesUntilPing(int limit) {
    for (int f = 1; f <= limit; ++f) {
      engine.frame(kFrame);
      if (std::count(journal().begin(), journal().end(), "p.Ping")) return f;
    }
    return 0;
  }
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  Probe& p = makeProbe(engine, "p");
  bl::Transform& t = p.transform();
  bl::TransformTweens& tw = bl::transformTweens();
};

struct Timing {
  const char* name;
  std::function<bl::TransformTween&(bl::TransformTweens&, bl::Transform&)> make;
  int completesInFrame;
  bl::Vec3 endPosition;
};
void PrintTo(const Timing& c, std::ostream* os) { *os << c.name; }

class TweenTiming : public Tweens, public ::testing::WithParamInterface<Timing> {};

TEST_P(TweenTiming, CompletesInTheRightFrameAtTheTarget) {
  GetParam().make(tw, t).setEase(bl::Ease::Linear).onComplete(p, "Ping");
  EXPECT_EQ(framesUntilPing(300), GetParam().completesInFrame);
  EXPECT_EQ(t.position(), GetParam().endPosition);
  EXPECT_EQ(tw.activeCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TweenTiming,
    ::testing::Values(
        Timing{"MoveOverOneSecond", [](auto& s, auto& x) -> auto& { return s.move(x, {10, 0, 0}, 1); }, 60, {10, 0, 0}},
        Timing{"SpeedBasedReadsUnitsPerSecond",
               [](auto& s, auto& x) -> auto& { return s.move(x, {0, 0, 20}, 40).setSpeedBased(); }, 30, {0, 0, 20}},
        Timing{"SpeedBasedZeroDistance",
               [](auto& s, auto& x) -> auto& { return s.move(x, {0, 0, 0}, 40).setSpeedBased(); }, 1, {0, 0, 0}},
        Timing{"TwoRuns", [](auto& s, auto& x) -> auto& { return s.move(x, {6, 0, 0}, 0.5f).setLoops(2); }, 60, {6, 0, 0}},
        Timing{"LookAt", [](auto& s, auto& x) -> auto& { return s.lookAt(x, {5, 0, 0}, 0.25f); }, 15, {0, 0, 0}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(Tweens, MidwayValuesFollowTheEase) {
  tw.move(t, {10, 0, 0}, 1).setEase(bl::Ease::Linear);
  frames(engine, 30);
  EXPECT_NEAR(t.position().x, 5, 1e-4);
  bl::Transform& u = makeProbe(engine, "q").transform();
  tw.move(u, {10, 0, 0}, 1);  // the default ease slows toward the end
  frames(engine, 30);
  EXPECT_NEAR(u.position().x, 7.5, 1e-3);
}

TEST_F(Tweens, LookAtTurnsForwardOntoThePoint) {
  tw.lookAt(t, {5, 0, 5}, 0.25f);
  frames(engine, 15);
  EXPECT_EQ(t.forward(), (bl::Vec3{1, 0, 1}.normalized()));
}

TEST_F(Tweens, EndlessRestartLoopsStartOverAndNeverComplete) {
  t.setEulerAngles({0, 0, 0});
  tw.rotate(t, {0, -90, 0}, 1).setEase(bl::Ease::Linear).setLoops(-1).onComplete(p, "Ping");
  frames(engine, 30);
  EXPECT_NEAR(t.eulerAngles().y, 315, 1e-2);
  frames(engine, 60);
  EXPECT_NEAR(t.eulerAngles().y, 315, 1e-2) << "every run starts from the rotation the spin began at";
  frames(engine, 300);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "p.Ping"), 0);
  EXPECT_EQ(tw.activeCount(t), 1);
}

TEST_F(Tweens, KilledTweensStopWhereTheyAreAndNeverComplete) {
  bl::Transform& other = makeProbe(engine, "q").transform();
  tw.move(t, {10, 0, 0}, 1).setEase(bl::Ease::Linear).onComplete(p, "Ping");
  tw.move(other, {10, 0, 0}, 1).setEase(bl::Ease::Linear);
  frames(engine, 30);
  EXPECT_EQ(tw.kill(t), 1);
  frames(engine, 60);
  EXPECT_NEAR(t.position().x, 5, 1e-4);
  EXPECT_EQ(other.position(), (bl::Vec3{10, 0, 0})) << "only the one transform's tweens die";
  tw.move(t, {0, 0, 0}, 1).onComplete(p, "Ping");
  tw.rotate(other, {0, 90, 0}, 1);
  EXPECT_EQ(tw.killAll(), 2);
  frames(engine, 90);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "p.Ping"), 0);
  EXPECT_NEAR(t.position().x, 5, 1e-4);
}

TEST_F(Tweens, ATweenOfADestroyedObjectGoesWithIt) {
  tw.move(t, {10, 0, 0}, 1).onComplete(p, "Ping");
  engine.destroy(p.gameObject());
  frames(engine, 2);
  EXPECT_EQ(tw.activeCount(), 0);
}

TEST_F(Tweens, ChainedSegmentsAndLocalMoves) {
  bl::GameObject& parent = engine.createObject("parent");
  parent.transform().setPosition({100, 0, 0});
  t.setParent(&parent.transform(), false);
  // A callback that starts the next segment, as a drive does.
  int legs = 0;
  std::function<void()> next = [&] {
    if (++legs < 3) tw.localMove(t, {0, 0, 5.0f * static_cast<float>(legs + 1)}, 5).setSpeedBased().setEase(bl::Ease::Linear).onComplete(next);
  };
  tw.localMove(t, {0, 0, 5}, 5).setSpeedBased().setEase(bl::Ease::Linear).onComplete(next);
  frames(engine, 200);
  EXPECT_EQ(legs, 3);
  EXPECT_EQ(t.localPosition(), (bl::Vec3{0, 0, 15}));
  EXPECT_EQ(t.position(), (bl::Vec3{100, 0, 15}));
}

TEST(Ease, EveryCurveRunsFromZeroToOne) {
  for (int i = 0; i < bl::kEaseCount; ++i) {
    auto e = static_cast<bl::Ease>(i);
    EXPECT_EQ(bl::evaluateEase(e, 0), 0) << i;
    EXPECT_FLOAT_EQ(bl::evaluateEase(e, 1), e == bl::Ease::Punch ? 0 : 1) << i;
  }
  EXPECT_FLOAT_EQ(bl::evaluateEase(bl::Ease::Linear, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(bl::evaluateEase(bl::Ease::InQuad, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(bl::evaluateEase(bl::Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_GT(bl::evaluateEase(bl::Ease::OutBack, 0.7f), 1.0f) << "back eases overshoot";
}

}  // namespace
