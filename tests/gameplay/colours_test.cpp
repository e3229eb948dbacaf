// Whatever car the player drives, each bay and path shows the colour of the
// car that belongs there, no two cars of a level look alike, and the fail
// page names the colours the cars show.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "tests/support/game.hpp"

using namespace test;

namespace {

// The garage's cars, by the name of their colour.
const char* const kGarage[] = {"blue",   "red",    "yellow", "green", "purple", "pink",   "teal",
                               "orange", "silver", "black",  "olive", "crimson", "navy"};

// The level, played with garage car `car` chosen.
void choose(Game& g, int car) {
  StaticVariables::_iSelectedCar(car);
  ASSERT_TRUE(g.engine.loadSceneNow(g.engine.findScene("gameplay")->buildIndex).empty());
}

// The mesh renderers of `go` and its children that are drawn now.
void drawn(const bl::GameObject& go, std::vector<const bl::MeshRenderer*>& out) {
  if (!go.activeInHierarchy()) return;
  if (const auto* r = go.getComponent<bl::MeshRenderer>()) out.push_back(r);
  for (std::size_t k = 0; k < go.transform().childCount(); ++k) drawn(go.transform().child(k)->gameObject(), out);
}

// The colour of the body a player sees: the car's one drawn mesh.
bl::Color bodyOf(const CarBase& car) {
  std::vector<const bl::MeshRenderer*> shown;
  drawn(car.gameObject(), shown);
  EXPECT_EQ(shown.size(), 1u) << car.name() << " shows one body";
  return shown.empty() ? bl::Color{} : shown[0]->sharedMaterials.at(0)->color;
}

// Level 3 has three cars, level 21 two and the truck.
class EveryGarageCar : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EveryGarageCar, LeadsItsOwnColouredBayAndPathAndNoOtherCarLooksLikeIt) {
  const auto [car, level] = GetParam();
  Game g(level);
  choose(g, car);
  g.run(0.1);
  const LevelFlow& flow = g.gm().flow;
  EXPECT_EQ(flow.colourName("car1"), kGarage[car - 1]);
  const std::pair<CarBase*, bl::Material*> cars[] = {{g.car<Car1>(), g.gm().mat_ParkingOutline1.get()},
                                                     {g.car<Car2>(), g.gm().mat_ParkingOutline2.get()},
                                                     {g.car<Car3>(), g.gm().mat_ParkingOutline3.get()}};
  const bl::LineRenderer* lines[] = {g.gm().LineRenderer1.get(), g.gm().LineRenderer2.get(), g.gm().LineRenderer3.get()};
  std::set<std::string> names;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto [one, bay] = cars[k];
    ASSERT_TRUE(one);
    const bl::Color body = bodyOf(*one);
    EXPECT_EQ(bay->color, body) << one->tag() << "'s bay";
    EXPECT_EQ(lines[k]->material->color, body) << one->tag() << "'s path";
    names.insert(flow.colourName(one->tag()));
  }
  EXPECT_EQ(names.size(), 3u) << "three cars, three colours";
}

INSTANTIATE_TEST_SUITE_P(Table, EveryGarageCar, ::testing::Combine(::testing::Range(1, 14), ::testing::Values(3, 21)),
                         [](const auto& i) {
                           return std::string(kGarage[std::get<0>(i.param) - 1]) + "OnLevel" +
                                  std::to_string(std::get<1>(i.param));
                         });

// Level 2, played with each garage car: the first car drives across into the
// second, and the fail page names the colour the chosen car shows and the one
// the other car shows (which the colours test above ties to its body).
class FailWords : public ::testing::TestWithParam<int> {};

TEST_P(FailWords, NameTheColoursTheCarsShow) {
  const int car = GetParam();
  Game g(2, actions({drag(0.2, "[[-4, -10], [-4, -4], [1.5, -9]]")}));
  choose(g, car);
  g.runUntil([&] { return g.ui().Obj_LF->activeSelf(); }, 6);
  ASSERT_TRUE(g.ui().Obj_LF->activeSelf());
  const std::string other = g.gm().flow.colourName("car2");
  EXPECT_NE(other, kGarage[car - 1]);
  EXPECT_EQ(g.ui().Text_FailReason->text,
            std::string("The car on the ") + kGarage[car - 1] + " path hit the car on the " + other + " path.");
  if (car == 1) {
    EXPECT_EQ(other, "red") << "the default pair";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FailWords, ::testing::Range(1, 14),
                         [](const auto& i) { return std::string(kGarage[i.param - 1]); });

}  // namespace
