// Levels built through the real scene and level files.
#include <gtest/gtest.h>

#include "tests/support/game.hpp"

using namespace test;

namespace {

TEST(Levels, ALevelIsBuiltFromItsTemplateAndTheme) {
  Game g(24);
  g.run(0.1);
  EXPECT_EQ(g.gm().totalcars, 3);
  EXPECT_TRUE(g.gm()._gDesertTheme->activeSelf());
  EXPECT_FALSE(g.gm()._gForestTheme->activeSelf());
  Car3* truck = g.car<Car3>();
  ASSERT_NE(truck, nullptr);
  EXPECT_TRUE(truck->Is_Truck);
  EXPECT_EQ(truck->name(), "Truck");
  EXPECT_EQ(g.car<Car1>()->Car3.get(), truck);
  EXPECT_EQ(truck->car2.get(), g.car<Car2>());
  EXPECT_EQ(truck->transform().parent(), &LevelData::_instance->transform()) << "cars live under the layout";
  EXPECT_EQ(g.gm().mat_ParkingOutline2->color, g.gm().clr_Ouline2[0]);
  EXPECT_EQ(g.ui().LevelText->text, "LEVEL 24");
}

TEST(Levels, ACameraOverrideMovesTheCamera) {
  Game g(7);
  g.run(0.1);
  EXPECT_EQ(bl::Camera::main()->transform().position(), (bl::Vec3{0, 42, -26}));
  EXPECT_NEAR(bl::Camera::main()->transform().eulerAngles().x, 58, 1e-3);
}

}  // namespace
