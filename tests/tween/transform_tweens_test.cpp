// Timing, speed-based moves, loops and kills of the transform tweens.
#include <gtest/gtest.h>

#include "platform/tween/transform_tweens.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Steps the engine frame by frame and judges transform tweens by the transform they leave and by
// the "p.Ping" line that their completion writes to the journal. Each test starts its tweens
// through tw, advances the engine by a known number of frames, then compares positions, angles and
// active counts. The member initialisers run before the constructor's body, in the order engine,
// p, t, so clearing the journal there also drops lines written while the probe was made. tw refers
// to what bl::transformTweens() returns and is not owned by the fixture.
struct Tweens : ::testing::Test {
  Tweens() {
    registerTestTypes();
    journal().clear();
  }
  // Frames until `p` noted a call of Ping (0: not within `limit`).
  int framesUntilPing(int limit) {
    // The search covers the whole journal, so a Ping noted before this call would be reported as
    // frame 1. Frames count from 1, which leaves 0 free to mean that the limit ran out.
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
  // Starts the tween and returns a reference to it, so the test can go on setting its ease and
  // completion before the first frame runs.
  std::function<bl::TransformTween&(bl::TransformTweens&, bl::Transform&)> make;
  int completesInFrame;
  bl::Vec3 endPosition;
};
// GoogleTest finds this by argument-dependent lookup and shows the name in failures; a struct
// holding a std::function would otherwise print as raw bytes.
void PrintTo(const Timing& c, std::ostream* os) { *os << c.name; }

class TweenTiming : public Tweens, public ::testing::WithParamInterface<Timing> {};

TEST_P(TweenTiming, CompletesInTheRightFrameAtTheTarget) {
  GetParam().make(tw, t).setEase(bl::Ease::Linear).onComplete(p, "Ping");
  // The limit of 300 is well above the largest expected frame, 60, so a tween that fails to
  // complete ends as a mismatch with 0 instead of an endless loop.
  EXPECT_EQ(framesUntilPing(300), GetParam().completesInFrame);
  EXPECT_EQ(t.position(), GetParam().endPosition);
  EXPECT_EQ(tw.activeCount(), 0);
}

// Frames are seconds times 60: 20 units at 40 a second take 0.5 s, so 30 frames, and two runs of
// 0.5 s take 60. A zero distance still needs one frame, since completion is seen when the engine
// steps. LookAt turns without moving, so its end position stays at the origin.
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

// Half of a linear second gives 5. The second move keeps the default ease and gives 7.5, which is
// 10 * (1 - 0.5 * 0.5), the OutQuad value at the middle.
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

// The euler angle reads back in the range from 0 to 360, so a turn of -45 degrees shows as 315.
// After 90 frames the spin is halfway through its second run; if runs added up, it would stand at
// -135, which reads 225.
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
  // kill returns how many tweens it ended: just the one on t, while the move of the other
  // transform runs on to its target.
  EXPECT_EQ(tw.kill(t), 1);
  frames(engine, 60);
  EXPECT_NEAR(t.position().x, 5, 1e-4);
  EXPECT_EQ(other.position(), (bl::Vec3{10, 0, 0})) << "only the one transform's tweens die";
  // These two are killed before any frame runs, so t keeps the 5 it had. The earlier move of the
  // other transform has already finished, which is why killAll counts 2.
  tw.move(t, {0, 0, 0}, 1).onComplete(p, "Ping");
  tw.rotate(other, {0, 90, 0}, 1);
  EXPECT_EQ(tw.killAll(), 2);
  frames(engine, 90);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "p.Ping"), 0);
  EXPECT_NEAR(t.position().x, 5, 1e-4);
}

// The move would need 60 frames to finish by itself, so an active count of zero after two frames
// can't come from a normal completion.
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
  // Each completion raises legs and starts a move to 5 * (legs + 1): the targets are 5, 10 and 15,
  // and the third completion starts nothing. Each leg of 5 units at 5 a second takes 60 frames, so
  // the chain needs 180 of the 200 frames. The lambda refers to itself by reference, so next has
  // to outlive the chain.
  std::function<void()> next = [&] {
    if (++legs < 3) tw.localMove(t, {0, 0, 5.0f * static_cast<float>(legs + 1)}, 5).setSpeedBased().setEase(bl::Ease::Linear).onComplete(next);
  };
  tw.localMove(t, {0, 0, 5}, 5).setSpeedBased().setEase(bl::Ease::Linear).onComplete(next);
  frames(engine, 200);
  EXPECT_EQ(legs, 3);
  EXPECT_EQ(t.localPosition(), (bl::Vec3{0, 0, 15}));
  EXPECT_EQ(t.position(), (bl::Vec3{100, 0, 15}));
}

// A chain of speed-based segments, each started by the previous one's
// completion callback, as a drive is. The segments lose no time at the joints:
// the whole chain takes its length over its speed at any frame rate and
// however many segments it is cut into.
struct Chain {
  int segments;
  int fps;
  int completesInFrame;  // 10 units at 40 units/s: 0.25 s
};
void PrintTo(const Chain& c, std::ostream* os) { *os << c.segments << " segments at " << c.fps << " fps"; }
class TweenChain : public Tweens, public ::testing::WithParamInterface<Chain> {};

// With 1000 segments a leg is 0.01 units and lasts 0.25 ms, so one frame at 60 fps has to pass
// through some 66 legs. Starting each leg at the next frame boundary would stretch the chain to at
// least 1000 frames.
TEST_P(TweenChain, CarriesTheRestOfTheFrameIntoTheNextSegment) {
  const Chain c = GetParam();
  const float frame = 1.0f / static_cast<float>(c.fps);
  const float leg = 10.0f / static_cast<float>(c.segments);
  // frameNo lives outside the loop because the callback reads it by reference, during
  // engine.frame, to record the frame in which the last leg ended. doneIn stays 0 until then.
  int legs = 0, doneIn = 0, frameNo = 0;
  std::function<void()> next = [&] {
    if (++legs < c.segments)
      tw.move(t, {0, 0, leg * static_cast<float>(legs + 1)}, 40).setSpeedBased().setEase(bl::Ease::Linear).onComplete(next);
    else
      doneIn = frameNo;
  };
  tw.move(t, {0, 0, leg}, 40).setSpeedBased().setEase(bl::Ease::Linear).onComplete(next);
  for (frameNo = 1; frameNo <= 60 && !doneIn; ++frameNo) {
    engine.frame(frame);
    // The clamp covers a last frame that reaches past the end: at 30 fps a frame is worth 1.333
    // units, so frame 7 is due at 9.333 and frame 8 at 10 instead of 10.667.
    const float due = std::min(10.0f, 40.0f * frame * static_cast<float>(frameNo));
    ASSERT_NEAR(t.position().z, due, 1e-3) << "40 units a second along the chain, frame " << frameNo;
  }
  EXPECT_EQ(doneIn, c.completesInFrame);
  EXPECT_EQ(t.position(), (bl::Vec3{0, 0, 10}));
}

// The expected frame is 0.25 s times the rate, rounded up: 15 at 60 fps, 7.5 and so 8 at 30 fps,
// 60 at 240 fps. That last one is also the loop's limit, so a slower rate of motion or a higher
// frame rate needs a larger limit.
INSTANTIATE_TEST_SUITE_P(Table, TweenChain,
                         ::testing::Values(Chain{1, 60, 15}, Chain{10, 60, 15}, Chain{1000, 60, 15}, Chain{10, 30, 8},
                                           Chain{1000, 30, 8}, Chain{7, 240, 60}),
                         [](const auto& c) {
                           return std::to_string(c.param.segments) + "SegmentsAt" + std::to_string(c.param.fps);
                         });

TEST_F(Tweens, ACallbacksDelayedTweenSpendsTheCarriedTimeOnItsDelayFirst) {
  // 0.11 s of move, then from its callback a move delayed by 0.1 s for 0.1 s:
  // 0.31 s in all, done in frame 19.
  tw.move(t, {1, 0, 0}, 0.11f).setEase(bl::Ease::Linear).onComplete([&] {
    tw.move(t, {2, 0, 0}, 0.1f).setEase(bl::Ease::Linear).setDelay(0.1f).onComplete(p, "Ping");
  });
  // Twelve frames are 0.2 s, just short of the 0.21 s at which the delay ends. Seven more reach
  // frame 19, the first at or past 0.31 s (0.31 * 60 = 18.6).
  frames(engine, 12);
  EXPECT_NEAR(t.position().x, 1, 1e-4) << "still waiting out the delay";
  EXPECT_EQ(framesUntilPing(60), 7);
  EXPECT_EQ(t.position(), (bl::Vec3{2, 0, 0}));
}

TEST_F(Tweens, ACallbackThatAlwaysStartsAZeroLengthTweenDoesNotHangTheFrame) {
  int runs = 0;
  // Moving to the current position at a given speed has zero length, so every link ends at once
  // and starts another. The frame can return only if the number of links run in it is bounded; the
  // link left over is the one still active at the end.
  std::function<void()> again = [&] {
    ++runs;
    tw.move(t, t.position(), 1).setSpeedBased().onComplete(again);
  };
  tw.move(t, {0, 0, 0}, 1).setSpeedBased().onComplete(again);
  engine.frame(kFrame);
  const int firstFrame = runs;
  EXPECT_GT(firstFrame, 1) << "zero-length links complete in the frame they start";
  engine.frame(kFrame);
  EXPECT_GT(runs, firstFrame) << "the chain was cut, not dropped";
  EXPECT_EQ(tw.activeCount(t), 1);
}

// No frame is run, so the counts show that a tween is listed under its kind as soon as it is
// requested. Move and LocalMove are separate kinds, and a rotation counts as neither.
TEST_F(Tweens, ADrivesMoveIsToldApartFromOtherTweensOfTheTransform) {
  tw.rotate(t, {0, 90, 0}, 0.1f);
  EXPECT_EQ(tw.activeCount(t, bl::TransformTween::Kind::Move), 0);
  tw.localMove(t, {0, 0, 5}, 1);
  EXPECT_EQ(tw.activeCount(t, bl::TransformTween::Kind::Move), 0);
  EXPECT_EQ(tw.activeCount(t, bl::TransformTween::Kind::LocalMove), 1);
  tw.move(t, {0, 0, 5}, 1);
  EXPECT_EQ(tw.activeCount(t, bl::TransformTween::Kind::Move), 1);
  tw.kill(t);
  EXPECT_EQ(tw.activeCount(t, bl::TransformTween::Kind::Move), 0);
}

// Punch is the exception at the far end: it swings out and returns to 0, where the other curves
// arrive at 1.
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
