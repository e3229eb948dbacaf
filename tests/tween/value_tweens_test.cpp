// The value tweens: the ease table by ordinal, loop modes, delays, kills,
// replacement of a running tween, and tweens whose object goes away.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.hpp"
#include "platform/tween/value_tweens.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Checks value, scale and position tweens by running a set number of frames and reading back the
// probe's fields, the object's scale or the journal. Tweens name their update and completion
// operations by string; a called operation such as Ping leaves a line like "p.Ping", which count
// looks up by exact match. The constructor's body runs after the members are made, so the journal
// and the log start empty for each test, and tests may index log entries from 0. The expected
// numbers rest on 60 frames making one second.
struct ValueTweensTest : ::testing::Test {
  ValueTweensTest() {
    registerTestTypes();
    journal().clear();
    bl::Log::clear();
  }
  int count(const std::string& line) const { return static_cast<int>(std::count(journal().begin(), journal().end(), line)); }
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  Probe& p = makeProbe(engine, "p");
  bl::ValueTweens& tw = bl::valueTweens();
};

// The ease at the middle of its run, by the ordinal scene data stores: a
// curve put at the wrong ordinal shows here.
struct EaseCase {
  int ordinal;
  const char* name;
  // A fraction of the way from start to end; it lies below 0 or above 1 for curves that overshoot.
  float middle;
};
void PrintTo(const EaseCase& c, std::ostream* os) { *os << c.ordinal << " " << c.name; }
class EaseTable : public ValueTweensTest, public ::testing::WithParamInterface<EaseCase> {};

// For InBack the middle is 10 + 20 * -0.0877, about 8.25, so a value outside the range from 10 to
// 30 has to reach SetSpeed unclamped.
TEST_P(EaseTable, StartsAtTheStartPassesItsMiddleAndEndsAtTheEnd) {
  const EaseCase c = GetParam();
  // Ordinal 32 is the table's Punch, the one curve whose end value equals its start.
  const bool punch = c.ordinal == 32;
  EXPECT_EQ(bl::evaluateEase(bl::easeFromOrdinal(c.ordinal), 0), 0);
  // From 10 to 30 over one second: the middle value is 10 + 20 * middle.
  tw.value(p, 10.0f, 30.0f, 1).setEase(c.ordinal).onUpdate("SetSpeed").onComplete("Ping");
  frames(engine, 30);
  EXPECT_NEAR(p.speed, 10 + 20 * c.middle, 2e-3);
  frames(engine, 30);
  EXPECT_FLOAT_EQ(p.speed, punch ? 10.0f : 30.0f) << "a punch swings back to where it began";
  EXPECT_EQ(count("p.Ping"), 1);
  EXPECT_EQ(tw.activeCount(), 0);
}

// The middles follow from the curve formulas at 0.5: InCubic is 0.5 cubed, 0.125; InSine is 1 -
// cos(45 degrees), 0.292893; InCirc is 1 - sqrt(0.75), 0.133975. Each Out value is 1 minus its In
// partner, such as 0.875 for OutCubic. The order is fixed by stored data, so a new curve must not
// shift the existing ordinals.
INSTANTIATE_TEST_SUITE_P(
    Ordinals, EaseTable,
    ::testing::Values(EaseCase{0, "InQuad", 0.25f}, EaseCase{1, "OutQuad", 0.75f}, EaseCase{2, "InOutQuad", 0.5f},
                      EaseCase{3, "InCubic", 0.125f}, EaseCase{4, "OutCubic", 0.875f}, EaseCase{5, "InOutCubic", 0.5f},
                      EaseCase{6, "InQuart", 0.0625f}, EaseCase{7, "OutQuart", 0.9375f}, EaseCase{8, "InOutQuart", 0.5f},
                      EaseCase{9, "InQuint", 0.03125f}, EaseCase{10, "OutQuint", 0.96875f}, EaseCase{11, "InOutQuint", 0.5f},
                      EaseCase{12, "InSine", 0.292893f}, EaseCase{13, "OutSine", 0.707107f}, EaseCase{14, "InOutSine", 0.5f},
                      EaseCase{15, "InExpo", 0.03125f}, EaseCase{16, "OutExpo", 0.96875f}, EaseCase{17, "InOutExpo", 0.5f},
                      EaseCase{18, "InCirc", 0.133975f}, EaseCase{19, "OutCirc", 0.866025f}, EaseCase{20, "InOutCirc", 0.5f},
                      EaseCase{21, "Linear", 0.5f}, EaseCase{22, "Spring", 1.05101f}, EaseCase{23, "InBounce", 0.234375f},
                      EaseCase{24, "OutBounce", 0.765625f}, EaseCase{25, "InOutBounce", 0.5f},
                      EaseCase{26, "InBack", -0.0876975f}, EaseCase{27, "OutBack", 1.0876975f}, EaseCase{28, "InOutBack", 0.5f},
                      EaseCase{29, "InElastic", -0.015625f}, EaseCase{30, "OutElastic", 1.015625f},
                      EaseCase{31, "InOutElastic", 0.5f}, EaseCase{32, "Punch", 0.0f}),
    [](const auto& c) { return std::string(c.param.name); });

// A loop would still be active after 90 frames of a one-second tween, so the zero count shows that
// loop ordinal 7 fell back to a single run.
TEST_F(ValueTweensTest, AnOrdinalOutsideTheTablesIsLinearAndDoesNotLoop) {
  tw.value(p, 0.0f, 1.0f, 1).setEase(99).setLoop(7).onUpdate("SetSpeed");
  frames(engine, 30);
  EXPECT_NEAR(p.speed, 0.5f, 1e-4);
  frames(engine, 60);
  EXPECT_EQ(tw.activeCount(), 0);
}

// 0 to 1 over 0.5 s, linear.
struct LoopCase {
  const char* name;
  bl::LoopMode mode;
  // -1 sets no limit on the runs; with LoopMode::None the tween still ends after one.
  int runs;
  int frames;
  float value;
  bool completed;
};
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }
class Loops : public ValueTweensTest, public ::testing::WithParamInterface<LoopCase> {};

// No ease is set, so this also relies on a value tween being linear by default, unlike a transform
// move, which slows toward its end.
TEST_P(Loops, RunAndEndAsTheirModeSays) {
  const LoopCase c = GetParam();
  tw.value(p, 0.0f, 1.0f, 0.5f).setLoop(c.mode, c.runs).onUpdate("SetSpeed").onComplete("Ping");
  frames(engine, c.frames);
  EXPECT_NEAR(p.speed, c.value, 1e-4);
  EXPECT_EQ(count("p.Ping"), c.completed ? 1 : 0);
  EXPECT_EQ(tw.activeCount(), c.completed ? 0 : 1);
}

// One run is 30 frames. After 45 frames a restart is halfway up its second run and a ping-pong
// halfway back, both at 0.5; 615 frames are 20.5 runs. Two ping-pong runs finish at 0, while three
// restarts finish at 1 because the last run holds its end value instead of jumping back.
INSTANTIATE_TEST_SUITE_P(
    Modes, Loops,
    ::testing::Values(LoopCase{"NoneEndsAtTheEnd", bl::LoopMode::None, -1, 45, 1, true},
                      LoopCase{"RestartStartsOver", bl::LoopMode::Restart, -1, 45, 0.5f, false},
                      LoopCase{"RestartNeverEnds", bl::LoopMode::Restart, -1, 615, 0.5f, false},
                      LoopCase{"PingPongComesBack", bl::LoopMode::PingPong, -1, 45, 0.5f, false},
                      LoopCase{"PingPongBackAtTheStart", bl::LoopMode::PingPong, -1, 60, 0, false},
                      LoopCase{"PingPongTwoRunsEndAtTheStart", bl::LoopMode::PingPong, 2, 60, 0, true},
                      LoopCase{"RestartThreeRuns", bl::LoopMode::Restart, 3, 90, 1, true}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(ValueTweensTest, ADelayHoldsTheTweenAndItReadsItsStartWhenItBegins) {
  // 7 lies outside the tween's range of 0 to 1, so any report made during the delay would show.
  p.speed = 7;
  tw.value(p, 0.0f, 1.0f, 0.5f).setDelay(0.5f).onUpdate("SetSpeed").onComplete("Ping");
  bl::GameObject& go = p.gameObject();
  tw.scale(go, {3, 3, 3}, 0.5f).setDelay(0.5f);
  frames(engine, 15);
  EXPECT_EQ(p.speed, 7) << "nothing is reported during the delay";
  go.transform().setLocalScale({1, 1, 1});  // changed during the delay: the tween starts from here
  // Frame 45 is 15 frames past the delay, half of the 0.5 s run: the value is 0.5 and the scale is
  // 1 + (3 - 1) * 0.5 = 2.
  frames(engine, 30);
  EXPECT_NEAR(p.speed, 0.5f, 1e-4);
  EXPECT_NEAR(go.transform().localScale().x, 2, 1e-4);
  frames(engine, 14);
  EXPECT_EQ(count("p.Ping"), 0);
  frames(engine, 1);
  EXPECT_EQ(count("p.Ping"), 1) << "delay and duration: one second, 60 frames";
}

TEST_F(ValueTweensTest, KilledInTheMiddleTheyStopWhereTheyAreAndNeverComplete) {
  Probe& q = makeProbe(engine, "q");
  tw.value(p, 0.0f, 1.0f, 1).onUpdate("SetSpeed").onComplete("Ping");
  // The id is kept because cancelling by object would also end the scale tween of q; cancelling by
  // id ends this one alone.
  const std::uint64_t other = tw.value(q, 0.0f, 1.0f, 1).onUpdate("SetSpeed").onComplete("Ping").id();
  tw.scale(q.gameObject(), {5, 5, 5}, 1);
  frames(engine, 30);
  EXPECT_EQ(tw.cancel(p.gameObject()), 1);
  EXPECT_EQ(tw.cancel(other), 1);
  EXPECT_EQ(tw.activeCount(q.gameObject()), 1) << "the scale tween of q still runs";
  frames(engine, 60);
  EXPECT_NEAR(p.speed, 0.5f, 1e-4);
  EXPECT_NEAR(q.speed, 0.5f, 1e-4);
  EXPECT_EQ(q.transform().localScale(), (bl::Vec3{5, 5, 5}));
  EXPECT_EQ(count("p.Ping") + count("q.Ping"), 0);
  tw.value(p, 0.0f, 1.0f, 1).onComplete("Ping");
  // The scale tween of q finished in the 60 frames before, so the new value tween is the one left
  // to cancel.
  EXPECT_EQ(tw.cancelAll(), 1);
  EXPECT_EQ(tw.cancel(other), 0) << "an ended tween is not killed twice";
}

TEST_F(ValueTweensTest, ATweenWhoseObjectIsDestroyedOrSwitchedOffDiesSilently) {
  Probe& q = makeProbe(engine, "q");
  Probe& r = makeProbe(engine, "r");
  tw.value(p, 0.0f, 1.0f, 1).onUpdate("SetSpeed").onComplete("Ping");
  // This tween belongs to q but reports to r, so destroying q has to suppress a completion whose
  // target still exists.
  tw.scale(q.gameObject(), {4, 4, 4}, 1).onComplete(r, "Ping");
  tw.value(r, 0.0f, 1.0f, 1).onUpdate("SetSpeed").onComplete("Ping");
  frames(engine, 30);
  engine.destroy(p.gameObject());
  engine.destroy(q.gameObject());
  r.gameObject().setActive(false);
  // Drops what the first 30 frames and the destruction wrote, so a SetSpeed line found afterwards
  // can only come from a tween that outlived its object.
  journal().clear();
  frames(engine, 60);
  EXPECT_EQ(tw.activeCount(), 0);
  for (const std::string& line : journal()) EXPECT_EQ(line.find("SetSpeed"), std::string::npos) << line;
  EXPECT_EQ(count("r.Ping"), 0);
  r.gameObject().setActive(true);
  frames(engine, 60);
  EXPECT_NEAR(r.speed, 0.5f, 1e-4) << "a tween does not come back with its object";
}

// The reverse of a destroyed owner: the tween belongs to p, which lives, so the scale still
// reaches 2 and just the call to q is left out.
TEST_F(ValueTweensTest, ACompletionTargetDestroyedMeanwhileIsNotCalled) {
  Probe& q = makeProbe(engine, "q");
  tw.scale(p.gameObject(), {2, 2, 2}, 0.5f).onComplete(q, "Ping");
  engine.destroy(q.gameObject());
  frames(engine, 60);
  EXPECT_EQ(p.transform().localScale(), (bl::Vec3{2, 2, 2}));
  EXPECT_EQ(count("q.Ping"), 0);
}

// Two different mistakes give one error each: a name that doesn't exist, and a completion
// operation that expects a float although a completion passes none. The update name would be tried
// on some 30 steps, so a total of 2 shows that it is reported once rather than per step.
TEST_F(ValueTweensTest, AWrongCallbackNameIsLoggedOnceAndTheTweenStillRuns) {
  tw.value(p, 0.0f, 1.0f, 0.5f).onUpdate("NoSuchStep").onComplete("SetSpeed");
  tw.scale(p.gameObject(), {2, 2, 2}, 0.5f);
  frames(engine, 60);
  int errors = 0;
  for (const auto& e : bl::Log::entries())
    if (e.level == bl::LogLevel::Error) ++errors;
  EXPECT_EQ(errors, 2);
  EXPECT_NE(bl::Log::entries().at(0).text.find("Probe.NoSuchStep: no such operation"), std::string::npos);
  EXPECT_NE(bl::Log::entries().at(1).text.find("Probe.SetSpeed: takes float"), std::string::npos);
  EXPECT_EQ(p.transform().localScale(), (bl::Vec3{2, 2, 2}));
}

// A counter shown as it counts: an operation taking a whole number gets each
// step with its fraction dropped, so it reaches the end value only at the end.
TEST_F(ValueTweensTest, AStepToAWholeNumberOperationDropsTheFraction) {
  // At frame 59 the value is 7 * 59 / 60 = 6.88, which rounding would already show as 7.
  tw.value(p, 0.0f, 7.0f, 1).onUpdate("SetNumber");
  frames(engine, 30);  // 3.5
  EXPECT_EQ(p.number, 3);
  frames(engine, 29);
  EXPECT_EQ(p.number, 6) << "6.88 is still 6";
  frames(engine, 1);
  EXPECT_EQ(p.number, 7);
  // A negative value tells truncation from rounding down: -2.5 becomes -2, where floor would give
  // -3.
  tw.value(p, 0.0f, -2.5f, 0).onUpdate("SetNumber");
  frames(engine, 1);
  EXPECT_EQ(p.number, -2) << "toward zero";
  for (const auto& e : bl::Log::entries()) EXPECT_NE(e.level, bl::LogLevel::Error) << e.text;
}

TEST_F(ValueTweensTest, ASecondRequestOfTheSameChannelTakesOver) {
  tw.value(p, 0.0f, 1.0f, 1).onUpdate("SetSpeed").onComplete("Ping");
  frames(engine, 30);
  // The first tween had 30 frames left, so in the 60 frames below it would have reached its Ping
  // had it not been replaced.
  tw.value(p, 10.0f, 20.0f, 1).onUpdate("SetSpeed").onComplete("Pong");
  // Another axis of the scale is another channel; the same axis is not.
  bl::GameObject& go = p.gameObject();
  // The axis argument picks which components are written; the 1s given for the other axes are
  // ignored. That is how the two tweens combine to {3, 5, 1} without overwriting each other.
  tw.scale(go, {3, 1, 1}, 0.5f, bl::ValueTween::kX);
  tw.scale(go, {1, 5, 1}, 0.5f, bl::ValueTween::kY);
  frames(engine, 60);
  EXPECT_FLOAT_EQ(p.speed, 20);
  EXPECT_EQ(count("p.Ping"), 0) << "the replaced tween does not complete";
  EXPECT_EQ(count("p.Pong"), 1);
  EXPECT_EQ(go.transform().localScale(), (bl::Vec3{3, 5, 1}));
  tw.scale(go, {9, 9, 9}, 0.5f);
  tw.scale(go, {1, 1, 1}, 0.5f);
  frames(engine, 60);
  EXPECT_EQ(go.transform().localScale(), (bl::Vec3{1, 1, 1}));
}

// With the time scale at 0, the X tween still covers its 0.5 s in 30 frames, while Y stays at 1
// because its clock stands still.
TEST_F(ValueTweensTest, TweensThatIgnoreTheTimeScaleRunInAPause) {
  bl::GameObject& go = p.gameObject();
  tw.scale(go, {2, 2, 2}, 0.5f, bl::ValueTween::kX).setIgnoreTimeScale();
  tw.scale(go, {2, 2, 2}, 0.5f, bl::ValueTween::kY);
  engine.setTimeScale(0);
  frames(engine, 30);
  EXPECT_EQ(go.transform().localScale(), (bl::Vec3{2, 1, 1}));
  engine.setTimeScale(1);
}

TEST_F(ValueTweensTest, ScaleFromJumpsAndReturnsAndAPunchEndsWhereItBegan) {
  bl::GameObject& go = p.gameObject();
  go.transform().setLocalScale({1.2f, 1.2f, 1.2f});
  // The scale jumps to 0.85 and springs back to the 1.2 it had when the call was made, so the
  // target is read before the jump. Six frames cover the 0.1 s.
  tw.scaleFrom(go, {0.85f, 0.85f, 0.85f}, 0.1f).setEase(bl::Ease::Spring);
  EXPECT_EQ(go.transform().localScale(), (bl::Vec3{0.85f, 0.85f, 0.85f})) << "at once, before any frame";
  frames(engine, 6);
  EXPECT_EQ(go.transform().localScale(), (bl::Vec3{1.2f, 1.2f, 1.2f}));
  tw.punchScale(go, {0.1f, 0.1f, 0.1f}, 0.5f);
  // The punch begins and ends at 1.2, so its swing shows only in between. The largest x over the
  // 30 frames must pass 1.25, more than half of the 0.1 punch.
  float widest = 0;
  for (int f = 0; f < 30; ++f) {
    engine.frame(kFrame);
    widest = std::max(widest, go.transform().localScale().x);
  }
  EXPECT_GT(widest, 1.25f);
  EXPECT_EQ(go.transform().localScale(), (bl::Vec3{1.2f, 1.2f, 1.2f}));
}

TEST_F(ValueTweensTest, ALocalPositionTweenMovesAnElementsAnchoredPositionNotItsTransform) {
  bl::GameObject& canvas = engine.createObject("Canvas");
  canvas.addComponent<bl::Canvas>();
  bl::GameObject& el = engine.createObject("el", &canvas.transform());
  auto* r = el.addComponent<bl::RectLayout>();
  r->anchoredPosition = {100, 50};
  // After 15 of 30 frames the anchored position is halfway from {100, 50} to the origin, at {50,
  // 25}.
  tw.localPosition(el, {0, 0, 0}, 0.5f, bl::ValueTween::kXY);
  frames(engine, 15);
  EXPECT_NEAR(r->anchoredPosition.x, 50, 1e-3);
  EXPECT_NEAR(r->anchoredPosition.y, 25, 1e-3);
  frames(engine, 15);
  EXPECT_EQ(bl::elementLocalPosition(el), (bl::Vec3{0, 0, 0}));
  // Gives z a value to come back from while keeping x and y, so the depth tween below can be seen
  // to change z and leave the anchored position alone.
  el.transform().setLocalPosition({el.transform().localPosition().x, el.transform().localPosition().y, 1000});
  tw.localPosition(el, {0, 0, 0}, 0.5f, bl::ValueTween::kZ);
  frames(engine, 30);
  EXPECT_EQ(el.transform().localPosition().z, 0) << "the rectangle has no depth: z stays the transform's";
  EXPECT_EQ(r->anchoredPosition, (bl::Vec2{0, 0}));
}

TEST_F(ValueTweensTest, AZeroOrNegativeDurationEndsAtTheFirstUpdate) {
  tw.value(p, 0.0f, 1.0f, 0).onUpdate("SetSpeed").onComplete("Ping");
  // A second Probe on the same object, so both tweens run side by side; its line also begins with
  // "p." because the journal uses the object's name.
  tw.value(*p.gameObject().addComponent<Probe>(), 0.0f, 2.0f, -0.1f).onComplete("Pong");
  engine.frame(kFrame);
  EXPECT_EQ(p.speed, 1);
  EXPECT_EQ(count("p.Ping"), 1);
  EXPECT_EQ(count("p.Pong"), 1);
}

// Runs of zero length use up no time, so a loop that went on until the frame's time was spent
// would not return. The tween must survive the three frames, since an endless loop has no last
// run.
TEST_F(ValueTweensTest, AnEndlessZeroLengthLoopDoesNotHangTheFrame) {
  tw.value(p, 0.0f, 1.0f, 0).setLoop(bl::LoopMode::PingPong).onUpdate("SetSpeed");
  frames(engine, 3);
  EXPECT_EQ(tw.activeCount(), 1);
}

}  // namespace
