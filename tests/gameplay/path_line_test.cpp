// Where the path line of each car begins, drawn through the real scene.
#include <gtest/gtest.h>

#include "tests/support/game.hpp"

using namespace test;

namespace {

struct LineStart {
  const char* car;
  int level;
  const char* road;  // ground points from the car forward
};
void PrintTo(const LineStart& c, std::ostream* os) { *os << c.car << " on level " << c.level; }
class PathLine : public ::testing::TestWithParam<LineStart> {};

CarBase* carOf(const std::string& cls) {
  for (CarBase* car : bl::findObjectsOfType<CarBase>())
    if (car->type().name == cls) return car;
  return nullptr;
}

// The first ground point under the finger lies beyond the car's selection
// collider, a few units in front of it; the line must still start at the car.
TEST_P(PathLine, StartsAtTheCarWhileItIsDrawn) {
  Game g(GetParam().level, "[" + drag(0.2, GetParam().road, 1.0) + "]");
  g.run(0.7);  // halfway through the drag
  CarBase* car = carOf(GetParam().car);
  ASSERT_NE(car, nullptr);
  bl::LineRenderer& line = *car->lineRenderer1;
  ASSERT_GE(line.positionCount(), 3);
  EXPECT_EQ(line.getPosition(0), car->transform().position());
  EXPECT_GT(bl::distance(line.getPosition(1), car->transform().position()), 1) << "then the ground samples follow";
  EXPECT_EQ(line.getPosition(line.positionCount() - 1), car->linePoints.back());
}

INSTANTIATE_TEST_SUITE_P(Table, PathLine,
                         ::testing::Values(LineStart{"Car1", 3, "[[-6, -10], [-6, 16]]"},
                                           LineStart{"Car2", 3, "[[0, -10], [0, 16]]"},
                                           LineStart{"Car3", 3, "[[6, -10], [6, 16]]"},
                                           LineStart{"Car4", 8, "[[0, 1], [0, 11]]"}),
                         [](const auto& c) { return std::string(c.param.car); });

TEST(PathLineRedrawn, StartsWhereTheRetouchedCarStands) {
  // Released at 0.8 s; at 0.85 s the car is two units on and is touched again.
  // It stops there, and its new line starts there, not at its start.
  Game g(1, "[" + drag(0.2, "[[0, -10], [0, 2]]", 0.6) + ", " + drag(0.85, "[[0, -8], [-4, 4]]", 0.5) + "]");
  g.run(1.1);
  Car1* car = g.car<Car1>();
  ASSERT_TRUE(car->car1move) << "drawing the second path";
  const bl::Vec3 stands = car->transform().position();
  EXPECT_GT(stands.z, -9.5f) << "it had set off";
  bl::LineRenderer& line = *car->lineRenderer1;
  ASSERT_GE(line.positionCount(), 2);
  EXPECT_EQ(line.getPosition(0), stands);
  for (int k = 1; k < line.positionCount(); ++k)
    EXPECT_EQ(line.getPosition(k), car->linePoints[static_cast<std::size_t>(k)]) << "vertex " << k << " is of the new line";
}

}  // namespace
