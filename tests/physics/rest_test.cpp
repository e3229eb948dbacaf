// A world at rest skips its steps: real levels played with and without it
// must go the same way, bit for bit, frame by frame.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/physics/physics.hpp"
#include "tests/support/game.hpp"
#include "tests/support/probe.hpp"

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
  if (GetParam().rests) {
    EXPECT_GT(rested.rested, 0u) << "the world never rested: nothing was compared";
  }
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
    [](const auto& p) { return std::string(p.param.name); });

// A frozen car standing on the ground, left until the world rests, then
// touched: each way of touching it must wake it as if it had never slept.
struct Touch {
  const char* name;
  std::function<void(bl::PhysicsWorld&, bl::GameObject& car, bl::GameObject& ground)> act;
};
void PrintTo(const Touch& t, std::ostream* os) { *os << t.name; }

struct Woken {
  std::vector<std::uint32_t> bits;
  std::vector<std::string> contacts;
  std::uint64_t restedBefore = 0;
};

Woken wake(const Touch& touch, bool rest) {
  registerTestTypes();
  journal().clear();
  StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  auto* physics = engine.system<bl::PhysicsWorld>();
  physics->restWhenStill = rest;
  auto box = [&](const std::string& label, bl::Vec3 at, bl::Vec3 size, bool body) -> bl::GameObject& {
    auto go = std::make_unique<bl::GameObject>(label);
    go->setTag(label);
    go->transform().setPosition(at);
    if (body) go->addComponent<bl::Rigidbody>()->constraints = bl::FreezeAll;
    go->addComponent<bl::BoxCollider>()->size = size;
    go->addComponent<Probe>()->label = label;
    return engine.adopt(std::move(go), nullptr);
  };
  bl::GameObject& ground = box("ground", {0, 0, 0}, {20, 0.2f, 20}, false);
  bl::GameObject& car = box("car", {0, 0.55f, 0}, {1, 1, 1}, true);
  box("other", {4, 0.55f, 3}, {1, 1, 1}, true);
  Woken w;
  auto frame = [&] {
    engine.frame(1.0f / 60);
    for (bl::Rigidbody* b : bl::findObjectsOfType<bl::Rigidbody>()) {
      const bl::Vec3 p = b->transform().position(), v = b->velocity();
      const bl::Quat q = b->transform().rotation();
      for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z}) note(w.bits, f);
    }
  };
  for (int i = 0; i < 30; ++i) frame();
  w.restedBefore = physics->restedSteps();
  touch.act(*physics, car, ground);
  for (int i = 0; i < 120; ++i) frame();
  car.transform().setPosition({0, 6, 0});  // then lifted off: whatever it still touches ends
  for (int i = 0; i < 10; ++i) frame();
  for (auto& line : journal())
    if (line.find(".contact") != std::string::npos || line.find(".trigger") != std::string::npos)
      w.contacts.push_back(line);
  return w;
}

class WakingUp : public ::testing::TestWithParam<Touch> {};

TEST_P(WakingUp, GoesOnAsIfTheWorldHadNeverRested) {
  const Woken every = wake(GetParam(), false), rested = wake(GetParam(), true);
  EXPECT_GT(rested.restedBefore, 0u) << "the world should have rested before it was touched";
  EXPECT_EQ(every.contacts, rested.contacts);
  ASSERT_EQ(every.bits.size(), rested.bits.size());
  for (std::size_t i = 0; i < every.bits.size(); ++i)
    ASSERT_EQ(every.bits[i], rested.bits[i]) << "first different at value " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WakingUp,
    ::testing::Values(
        Touch{"moved", [](bl::PhysicsWorld&, bl::GameObject& car, bl::GameObject&) {
                car.transform().setPosition({1, 2, 0.5f});
              }},
        // The contact's end names the car as it is called when it ends.
        Touch{"renamed", [](bl::PhysicsWorld&, bl::GameObject& car, bl::GameObject&) { car.setTag("renamed"); }},
        Touch{"freed", [](bl::PhysicsWorld&, bl::GameObject& car, bl::GameObject&) {
                car.getComponent<bl::Rigidbody>()->constraints = bl::FreezeNone;
              }},
        Touch{"turned", [](bl::PhysicsWorld&, bl::GameObject& car, bl::GameObject&) {
                auto* body = car.getComponent<bl::Rigidbody>();
                body->constraints = bl::FreezePosition;
                body->addTorque({0, 40, 0});
              }},
        Touch{"pushed", [](bl::PhysicsWorld&, bl::GameObject& car, bl::GameObject&) {
                auto* body = car.getComponent<bl::Rigidbody>();
                body->constraints = bl::FreezeNone;
                body->addExplosionForce(300, car.transform().position() + bl::Vec3{-1, -0.5f, 0}, 3);
              }},
        Touch{"gravity_turned", [](bl::PhysicsWorld& w, bl::GameObject& car, bl::GameObject&) {
                car.getComponent<bl::Rigidbody>()->constraints = bl::FreezeNone;
                w.gravity = {0, 2, 0};
              }},
        Touch{"ground_moved", [](bl::PhysicsWorld&, bl::GameObject&, bl::GameObject& ground) {
                ground.transform().setPosition({0, 0.3f, 0});
              }},
        Touch{"ground_off", [](bl::PhysicsWorld&, bl::GameObject&, bl::GameObject& ground) {
                ground.getComponent<bl::BoxCollider>()->setEnabled(false);
              }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
