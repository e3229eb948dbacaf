// Calls scheduled by name, and routines waiting game or real time.
#include <gtest/gtest.h>

#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Steps a real engine frame by frame and reads from the shared journal when scheduled calls and
// routines ran. Probe components note their operations there, the coroutines below add notes of
// their own, and frameOf turns a note into a frame number that can be compared with a delay. The
// tests cover due times, order, cancelling, time scale and what ends with a component or object.
// Journal and log outlive a single test, so the fixture empties both. The random generator is
// tested separately at the end.
struct Schedule : ::testing::Test {
  // The engine member is built before this body runs, so anything noted or logged during its
  // construction is cleared too.
  Schedule() {
    registerTestTypes();
    journal().clear();
    bl::Log::clear();
  }
  // The frame (from 1) in which `what` was noted, or 0.
  int frameOf(const std::string& what, int maxFrames) {
    // The journal is emptied before every frame, so a note made before the call is not seen and
    // afterwards only the last frame's notes remain. Counting starts anew with each call.
    for (int f = 1; f <= maxFrames; ++f) {
      journal().clear();
      engine.frame(kFrame);
      if (std::find(journal().begin(), journal().end(), what) != journal().end()) return f;
    }
    return 0;
  }
  // The calls of operations noted so far, without the lifecycle moments.
  static std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (auto& s : journal())
      if (s.find(".P") != std::string::npos || s.find(".Set") != std::string::npos) out.push_back(s);
    return out;
  }
  bl::Engine engine{BAYLINE_TEST_DATA "/assets"};
};

struct Delay {
  float seconds;
  int frame;  // at 60 frames a second
};
void PrintTo(const Delay& d, std::ostream* os) { *os << d.seconds << " s"; }

// Schedule is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class DelayedCall : public Schedule, public ::testing::WithParamInterface<Delay> {};

TEST_P(DelayedCall, FiresInTheFrameItIsDue) {
  Probe& p = makeProbe(engine, "p");
  p.invoke("Ping", GetParam().seconds);
  EXPECT_TRUE(p.isInvoking("Ping"));
  EXPECT_EQ(frameOf("p.Ping", 200), GetParam().frame);
  EXPECT_FALSE(p.isInvoking("Ping"));
}

// A call fires in the first frame whose end reaches its delay: 0.02 s is past one frame (0.0167 s)
// and waits for the second, and 2.001 s just misses frame 120. Rounding in the summed frame times
// must not push 0.5 s to frame 31.
INSTANTIATE_TEST_SUITE_P(Table, DelayedCall,
                         ::testing::Values(Delay{0, 1}, Delay{0.01f, 1}, Delay{0.02f, 2}, Delay{0.5f, 30},
                                           Delay{2, 120}, Delay{2.001f, 121}));

TEST_F(Schedule, OrderCancelAndTimeScale) {
  Probe& p = makeProbe(engine, "p");
  p.invoke("Pong", 0.1f);
  p.invoke("Ping", 0.1f);
  p.invoke("Ping", 0.05f);
  frames(engine, 10);
  EXPECT_EQ(calls(), (std::vector<std::string>{"p.Ping", "p.Pong", "p.Ping"}))
      << "earlier due first; equal due in the order they were asked for";
  journal().clear();
  p.invoke("Ping", 0.1f);
  p.invoke("Pong", 0.1f);
  p.cancelInvoke("Ping");
  EXPECT_FALSE(p.isInvoking("Ping"));
  EXPECT_TRUE(p.isInvoking("Pong"));
  p.invoke("Ping", 0.2f);
  p.cancelInvoke();
  frames(engine, 30);
  EXPECT_TRUE(calls().empty());
  engine.setTimeScale(0);
  p.invoke("Ping", 0.1f);
  frames(engine, 60);
  EXPECT_TRUE(calls().empty()) << "game time stands still at time scale 0";
  engine.setTimeScale(2);
  // At scale 2 a frame is worth 1/30 s, so 0.1 s takes three. The call was made at scale 0 and has
  // waited since.
  EXPECT_EQ(frameOf("p.Ping", 10), 3);
}

TEST_F(Schedule, CallsDieWithTheirComponentAndUnknownNamesAreLogged) {
  Probe& p = makeProbe(engine, "p");
  p.invoke("Ping", 0.5f);
  // Goes at 0.25 s, ahead of the call due at 0.5 s; 60 frames run well past both.
  engine.destroy(p.gameObject(), 0.25f);
  EXPECT_EQ(frameOf("p.Ping", 60), 0);
  EXPECT_EQ(engine.pendingCalls(), 0u);

  Probe& q = makeProbe(engine, "q");
  // No frame runs after this, so the first log entry shows that an unknown name is reported when
  // scheduling, not when due.
  q.invoke("Nope", 0.1f);
  EXPECT_FALSE(q.call("Nope"));
  EXPECT_FALSE(q.call("SetNumber", std::string("x")));
  EXPECT_TRUE(q.call("SetNumber", 4));
  ASSERT_EQ(bl::Log::entries().size(), 3u);
  EXPECT_EQ(bl::Log::entries()[0].text, "Probe.Nope: no such operation to schedule");
  EXPECT_EQ(bl::Log::entries()[1].text, "Probe.Nope: no such operation");
  EXPECT_EQ(bl::Log::entries()[2].text, "Probe.SetNumber: takes int, was given string");
  EXPECT_EQ(bl::Log::entries()[2].level, bl::LogLevel::Error);
}

TEST_F(Schedule, CallsByMemberPointerCancelOnlyThemselvesAndDieWithTheirComponent) {
  Probe& p = makeProbe(engine, "p");
  p.invoke(&Probe::Ping, 0.1f);
  p.invoke(&Probe::Pong, 0.1f);
  p.invoke("Ping", 0.1f);
  EXPECT_TRUE(p.isInvoking(&Probe::Ping));
  p.cancelInvoke(&Probe::Ping);  // the call by name stays
  EXPECT_FALSE(p.isInvoking(&Probe::Ping));
  EXPECT_TRUE(p.isInvoking("Ping"));
  frames(engine, 10);
  EXPECT_EQ(calls(), (std::vector<std::string>{"p.Pong", "p.Ping"}));

  Probe& q = makeProbe(engine, "q");
  q.invoke(&Probe::Ping, 0.5f);
  engine.destroy(q.gameObject(), 0.25f);
  EXPECT_EQ(frameOf("q.Ping", 60), 0);
  EXPECT_EQ(engine.pendingCalls(), 0u);
}

bl::Routine waitGame(float s) {
  note("game.begin");
  co_await bl::WaitForSeconds{s};
  note("game.end");
}
bl::Routine waitReal(float s) {
  note("real.begin");
  co_await bl::WaitForSecondsRealtime{s};
  note("real.end");
}
// The first tick comes inside startRoutine, the others in the next two frames; a third resume just
// ends the loop.
bl::Routine everyFrame() {
  for (int i = 0; i < 3; ++i) {
    note("tick");
    co_await bl::NextFrame{};
  }
}

TEST_F(Schedule, RoutinesWaitGameOrRealTime) {
  Probe& p = makeProbe(engine, "p");
  journal().clear();
  engine.setTimeScale(0);
  p.startRoutine(waitGame(0.5f));
  p.startRoutine(waitReal(0.5f));
  EXPECT_EQ(journal(), (std::vector<std::string>{"game.begin", "real.begin"})) << "a routine runs until its first wait";
  EXPECT_EQ(frameOf("real.end", 100), 30);
  EXPECT_EQ(frameOf("game.end", 100), 0) << "at time scale 0 game time never comes";
  engine.setTimeScale(1);
  EXPECT_EQ(frameOf("game.end", 100), 30);

  journal().clear();
  p.startRoutine(everyFrame());
  frames(engine, 5);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "tick"), 3);
}

TEST_F(Schedule, RoutinesStopWithTheirObject) {
  Probe& p = makeProbe(engine, "p");
  p.startRoutine(waitGame(0.1f));
  p.gameObject().setActive(false);
  EXPECT_EQ(frameOf("game.end", 30), 0);
  p.gameObject().setActive(true);
  p.startRoutine(waitGame(0.1f));
  engine.destroy(p.gameObject());
  EXPECT_EQ(frameOf("game.end", 30), 0);
}

TEST(Random, RangesAndSeeds) {
  bl::Random a(42), b(42);
  std::vector<int> seen(5, 0);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 10000; ++i) {
    int n = a.range(0, 5);
    ASSERT_EQ(n, b.range(0, 5)) << "one seed, one sequence";
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 5) << "the upper bound is excluded";
    ++seen[static_cast<std::size_t>(n)];
    float f = a.range(1.0f, 2.0f);
    // Drawn and thrown away to keep b in step with a; otherwise the next integers would differ.
    b.range(1.0f, 2.0f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 2.0f);
    sawLow |= f < 1.01f;
    sawHigh |= f > 1.99f;
  }
  // Even shares would be 2000 each, so 1500 leaves ample room for chance.
  for (int c : seen) EXPECT_GT(c, 1500);
  EXPECT_TRUE(sawLow && sawHigh);
  EXPECT_EQ(a.range(3, 3), 3);
  EXPECT_EQ(bl::Random(1).next(), bl::Random(1).next());
  EXPECT_NE(bl::Random(1).next(), bl::Random(2).next());
}

}  // namespace
