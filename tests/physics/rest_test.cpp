// A world at rest skips its steps: real levels played with and without it
// must go the same way, bit for bit, frame by frame.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/physics/physics.hpp"
#include "tests/support/game.hpp"

using namespace test;

namespace {

struct Play {
  const char* name;
  int level;
  std::string actions;
  double seconds;
  bool rests;  // whether the world is still long enough to skip steps
};
void PrintTo(const Play& p, std::ostream* os) { *os << p.name; }

// Every frame: each body's pose and velocity as bits, the level's state and
// its parked count.
struct Trace {
  std::vector<std::uint32_t> bits;
  std::uint64_t rested = 0;
};

void note(std::vector<std::uint32_t>& out, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  out.push_back(u);
}

Trace play(const Play& p, bool rest) {
  Game g(p.level, p.actions);
  auto* physics = g.engine.system<bl::PhysicsWorld>();
  physics->restWhenStill = rest;
  Trace t;
  for (double s = 0; s + 1e-9 < p.seconds; s += 1.0 / 60) {
    g.engine.frame(1.0f / 60);
    for (bl::Rigidbody* b : bl::findObjectsOfType<bl::Rigidbody>()) {
      const bl::Vec3 pos = b->transform().position(), v = b->velocity();
      const bl::Quat q = b->transform().rotation();
      for (float f : {pos.x, pos.y, pos.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z}) note(t.bits, f);
    }
    t.bits.push_back(static_cast<std::uint32_t>(g.state()));
    t.bits.push_back(static_cast<std::uint32_t>(g.gm().count));
  }
  t.rested = physics->restedSteps();
  return t;
}

class Resting : public ::testing::TestWithParam<Play> {};

TEST_P(Resting, ChangesNothingFrameByFrame) {
  const Trace every = play(GetParam(), false), rested = play(GetParam(), true);
  EXPECT_EQ(every.rested, 0u);
  if (GetParam().rests) EXPECT_GT(rested.rested, 0u) << "the world never rested: nothing was compared";
  ASSERT_EQ(every.bits.size(), rested.bits.size());
  for (std::size_t i = 0; i < every.bits.size(); ++i)
    ASSERT_EQ(every.bits[i], rested.bits[i]) << "first different at value " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Levels, Resting,
    ::testing::Values(
        // Won, then the level-complete page stands open.
        Play{"won_and_idle", 3, solution(3), 40, true},
        // Won, the bonus claimed and the next level built into the resting world.
        Play{"won_then_next", 6,
             solution(6).substr(0, solution(6).size() - 1) +
                 R"(, {"at": 6.0, "tap": "Btn_Claim"}, {"at": 14.0, "tap": "Btn_NextLevel"}])",
             30, true},
        // A crash frees both cars, which fall and settle; then the retry.
        Play{"crashed_then_retried", 2,
             actions({drag(0.2, "[[-4, -10], [-4, -4], [1.5, -9]]"), R"({"at": 6.0, "tap": "RetryButton"})"}), 12,
             true},
        // Nothing drawn: the cars wait in a level that never ends.
        Play{"untouched", 3, "[]", 20, true},
        // A free crate on the ground never comes exactly to rest.
        Play{"free_obstacle", 5, "[]", 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
