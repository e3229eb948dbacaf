// The new-car offer: on which levels it opens, which car it offers, and
// unlocking it or declining it on the way to the level-complete panel.
#include <gtest/gtest.h>

#include "meta/new_skin_page.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

namespace {

// A missing element fails the test and gives the zero point, since ASSERT cannot be used in a
// function with a return value.
bl::Vec2 centreOf(const std::string& name) {
  bl::GameObject* go = bl::find(name);
  EXPECT_NE(go, nullptr) << name;
  return go ? go->getComponent<bl::RectLayout>()->screenRect().centre() : bl::Vec2{};
}

NewSkinPage& page(const test::Game& g) { return *g.ui().Obj_NewSkin->getComponent<NewSkinPage>(); }

struct Offer {
  int level;
  bool offered;
};
void PrintTo(const Offer& o, std::ostream* os) { *os << "level " << o.level; }
class OfferAfter : public ::testing::TestWithParam<Offer> {};

TEST_P(OfferAfter, LevelTenAndLaterMultiplesOfSeven) {
  // The level list is made as long as the level needs, then the level's cars
  // are counted parked: the game manager's completion decides the rest.
  test::Game g(1);
  auto& levels = g.gm().mlist_Levels;
  while (levels.size() < static_cast<std::size_t>(GetParam().level)) levels.push_back(levels.front());
  // Both numbers are stored before the first frame runs, so the game starts on the wanted level.
  StaticVariables::_iSelectedLevel(GetParam().level);
  StaticVariables::_iUnlockedLevels(GetParam().level);
  g.run(0.2);
  // Makes the count equal to the number of cars; the level is then completed within the frames
  // that follow.
  g.gm().count = g.gm().totalcars;
  g.run(0.1);
  ASSERT_EQ(g.state(), GameManager::e_GameState::LC);
  EXPECT_EQ(g.ui().Obj_NewSkin->activeSelf(), GetParam().offered);
  // With default progress only index 0 is unlocked, so the offered index is 1.
  EXPECT_EQ(g.logged("---- Val ::::1"), GetParam().offered ? 1 : 0);
  // Without an offer the panel has appeared by the end of this wait. With one it must still be
  // hidden, because it comes only after the offer is answered.
  g.run(2.1);
  EXPECT_EQ(g.ui().Levelcompletepanel->activeSelf(), !GetParam().offered);
}
// Level 10 gets an offer without being a multiple of seven, and 7 gets none because it comes
// before 10. The rows 9, 11 and 22 check the neighbours.
INSTANTIATE_TEST_SUITE_P(Table, OfferAfter,
                         ::testing::Values(Offer{9, false}, Offer{10, true}, Offer{11, false}, Offer{14, true},
                                           Offer{7, false}, Offer{21, true}, Offer{22, false}));

// `offered` is an index from 0: the place of the first '0' in `unlocked`.
struct Pick {
  const char* name;
  const char* unlocked;
  int offered;
};
void PrintTo(const Pick& p, std::ostream* os) { *os << p.name; }
class Offered : public ::testing::TestWithParam<Pick> {};

TEST_P(Offered, TheFirstLockedCarIsShownAndUnlockedByTheVideoButton) {
  const Pick& p = GetParam();
  test::Game g(10);
  StaticVariables::_sUnlockedCars(p.unlocked);
  StaticVariables::_iSelectedCar(1);
  g.run(0.2);
  g.ui().Call_NewSkinPage(true);
  NewSkinPage& offer = page(g);
  EXPECT_EQ(offer._val, p.offered);
  EXPECT_EQ(g.logged("---- Val ::::" + std::to_string(p.offered)), 1);
  ASSERT_TRUE(offer.im_Car->sprite);
  char picture[32];
  // Pictures are numbered from 1 with two digits, so index 1 expects sprites/car_02.
  std::snprintf(picture, sizeof picture, "sprites/car_%02d", p.offered + 1);
  EXPECT_EQ(offer.im_Car->sprite->path, picture);
  const int unlockedLevels = StaticVariables::_iUnlockedLevels();
  g.run(1.0);  // the entrance
  g.touch(centreOf("Btn_Unlock"), true);
  g.run(0.1);
  // In the row with every car unlocked the index is 0 and already '1', so the expected string
  // equals the one given.
  std::string expected = p.unlocked;
  expected[static_cast<std::size_t>(p.offered)] = '1';
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), expected);
  EXPECT_EQ(StaticVariables::_iSelectedCar(), 1) << "the new car is chosen in the garage";
  EXPECT_FALSE(g.ui().Obj_NewSkin->activeSelf());
  EXPECT_TRUE(g.ui().Levelcompletepanel->activeSelf());
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), unlockedLevels) << "level 10 is the last: nothing more to unlock";
}
// In "1101100000001" indexes 2 and 5 to 11 are locked, and the lowest is offered. With no '0' at
// all the page keeps its starting value 0.
INSTANTIATE_TEST_SUITE_P(Table, Offered,
                         ::testing::Values(Pick{"DefaultProgress", "1000000000000", 1},
                                           Pick{"FiveUnlocked", "1111100000000", 5},
                                           Pick{"AGapIsOfferedFirst", "1101100000001", 2},
                                           Pick{"OnlyTheLastLocked", "1111111111110", 12},
                                           Pick{"EveryCarUnlocked", "1111111111111", 0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(NewCarOffer, WithEveryCarUnlockedTheLastOfferStays) {
  test::Game g(10);
  StaticVariables::_sUnlockedCars("1110000000000");
  g.run(0.2);
  g.ui().Call_NewSkinPage(true);
  EXPECT_EQ(page(g)._val, 3);
  // Switched off directly, not through a button, so the offer goes away without being answered.
  g.ui().Obj_NewSkin->setActive(false);
  StaticVariables::_sUnlockedCars("1111111111111");
  g.ui().Call_NewSkinPage(true);
  // The search finds no locked car and leaves the earlier value 3 in place, so the picture stays
  // sprites/car_04.
  EXPECT_EQ(page(g)._val, 3);
  EXPECT_EQ(page(g).im_Car->sprite->path, "sprites/car_04");
  // Unlocking the kept car writes a '1' over a '1', which leaves the string unchanged.
  page(g).UnlockCar();
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1111111111111");
}

TEST(NewCarOffer, NoThanksUnlocksNothingAndOpensThePanel) {
  test::Game g(10);
  g.run(0.2);
  g.ui().Call_NewSkinPage(true);
  // Lets the entrance finish, so the button's centre is read at its resting place.
  g.run(1.0);
  g.touch(centreOf("Btn_Continue"), true);
  g.run(0.1);
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1000000000000");
  EXPECT_FALSE(g.ui().Obj_NewSkin->activeSelf());
  EXPECT_TRUE(g.ui().Levelcompletepanel->activeSelf());
}

}  // namespace
