// The contact watch that the solver learns from: told of the first contact of
// a car's body with another car or an obstacle, where it happened, before the
// game throws the car back; told nothing when a level is won cleanly.
#include <gtest/gtest.h>

#include "tests/support/game.hpp"

using namespace test;

namespace {

struct Seen {
  int contacts = 0;
  std::string car, other;
  bl::Vec3 at{};
};

struct Case {
  const char* name;
  int level;
  std::string actions;
  const char* car;    // the first contact's car, or empty when none
  const char* other;  // and what it touched
  float atLeastZ;     // the car had driven at least this far up the screen
};

class ContactWatch : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { carContactWatch() = nullptr; }
};

TEST_P(ContactWatch, ReportsTheFirstContactOfAPlay) {
  const Case& c = GetParam();
  Seen seen;
  carContactWatch() = [&](const CarBase& car, const bl::Contact& other) {
    if (seen.contacts++ > 0) return;
    seen.car = car.tag();
    seen.other = other.tag;
    seen.at = car.transform().position();
  };
  Game g(c.level, c.actions);
  g.run(5);
  if (!*c.car) {
    EXPECT_EQ(seen.contacts, 0) << "first " << seen.car << " with " << seen.other;
    return;
  }
  ASSERT_GE(seen.contacts, 1);
  // Both cars of a crash are told; either may be first.
  const bool swapped = seen.car == c.other && seen.other == c.car;
  EXPECT_TRUE((seen.car == c.car && seen.other == c.other) || swapped) << seen.car << " with " << seen.other;
  if (!swapped) {
    EXPECT_GT(seen.at.z, c.atLeastZ) << "where the car was when it touched";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ContactWatch,
    ::testing::Values(
        Case{"Win", 1, actions({drag(0.2, "[[0, -10], [0, 16]]")}), "", "", 0},
        // The first car driven across into the second, which stands at (4, -10).
        Case{"CarIntoCar", 2, actions({drag(0.2, "[[-4, -10], [-4, -4], [1.5, -9]]")}), "car1", "car2", -9.5f},
        // The first car's path drawn, then the second car straight into the crate.
        Case{"CarIntoObstacle", 7, actions({drag(0.2, "[[-4, -10], [-4, 16]]"), drag(1.5, "[[4, -10], [4, 16]]")}),
             "car2", "Obstacles", -8}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
