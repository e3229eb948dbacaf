// How a level is completed, failed and restarted, played with a scripted finger.
#include <gtest/gtest.h>

#include "hud/level_complete.hpp"
#include "hud/timer_handler.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

using namespace test;
using State = GameManager::e_GameState;

namespace {

// The two checks around the delay bracket it: at 1.95 s after the win nothing is unlocked and no
// panel shows, at 2.05 s both have happened. A change to the delay of more than a few frames
// breaks one side or the other.
TEST(Flow, AOneCarLevelCompletesAndUnlocksTheNextTwoSecondsLater) {
  Game g(1, solution(1));
  double t = g.runUntil([&] { return g.state() == State::LC; });
  ASSERT_EQ(g.state(), State::LC);
  EXPECT_EQ(g.logged("Levelcomplete", bl::LogLevel::Info), 1);
  EXPECT_TRUE(g.gm().Winparticals->activeSelf());
  EXPECT_TRUE(g.ui().Perfecttitle->activeSelf());
  EXPECT_EQ(g.logged("Finish Point"), 1);
  EXPECT_EQ(g.logged("car1 TAG"), 1);
  EXPECT_EQ(g.logged("1 Gm.count"), 1);
  g.run(1.95);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 1);
  EXPECT_FALSE(g.ui().Levelcompletepanel->activeSelf());
  g.run(0.1);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 2) << "completed after " << t << " s";
  EXPECT_TRUE(g.ui().Levelcompletepanel->activeSelf());
  EXPECT_FALSE(g.ui().PlayareaUI->activeSelf());
  EXPECT_EQ(g.logged("---- Unlocked Level ::: 2"), 1);
  EXPECT_GE(g.device().vibrations(), 1) << "a parked car vibrates the device";
}

// `atOnce` tells whether the new-car page is up in the very moment the level is won; where it is
// not, a results page must follow by itself.
struct Offer {
  int level;
  bool atOnce;
};
void PrintTo(const Offer& o, std::ostream* os) { *os << "level " << o.level; }
class NewCarOffer : public ::testing::TestWithParam<Offer> {};

TEST_P(NewCarOffer, OpensAtOnceOnItsLevelsElseThePanelFollows) {
  // Level 10 and every later level divisible by 7 offer a new car.
  Game g(GetParam().level, solution(GetParam().level));
  g.runUntil([&] { return g.state() == State::LC; });
  // runUntil stops as soon as the state turns to LC, so this looks at the offer before the
  // two-second delay of the results has begun to pass.
  EXPECT_EQ(g.ui().Obj_NewSkin->activeSelf(), GetParam().atOnce);
  // 2.1 s is just past the delay. On an offer level neither results page may have opened by then,
  // since the offer still waits for an answer.
  g.run(2.1);
  // The results follow: the road coins' bonus page first when there are any.
  EXPECT_EQ(g.ui().Levelcompletepanel->activeSelf() || g.ui().Obj_BonusLC->activeSelf(), !GetParam().atOnce);
}
INSTANTIATE_TEST_SUITE_P(Table, NewCarOffer, ::testing::Values(Offer{10, true}, Offer{9, false}, Offer{1, false}));

// The stars depend on the level's time, so a timer that ran on behind the offer would make the
// player pay for thinking. The time is noted at the win, compared after 20 s of waiting, and then
// used to work out the stars the panel must show.
TEST(Flow, TheLevelsTimeStandsWhileTheNewCarOfferWaits) {
  Game g(10, solution(10));
  g.runUntil([&] { return g.state() == State::LC; });
  ASSERT_TRUE(g.ui().Obj_NewSkin->activeSelf());
  const float atWin = TimerHandler::_instance->TimeInSec;
  g.run(20);  // the player thinks it over
  EXPECT_FLOAT_EQ(TimerHandler::_instance->TimeInSec, atWin);
  // Answers the offer, which lets the results panel open within the next 0.1 s.
  g.ui().call("Call_NewSkinPage", false);
  g.run(0.1);
  ASSERT_TRUE(g.ui().Levelcompletepanel->activeSelf());
  EXPECT_EQ(LevelComplete::_instance->_iStars, LevelComplete::awardFor(atWin).stars);
  EXPECT_EQ(LevelComplete::awardFor(atWin).stars, 3) << "a quick drive, whatever the offer's wait";
}

// One attempt and the state it must end in. `drags` is the finger's script in its raw JSON form,
// handed to Game as it stands.
struct Outcome {
  const char* name;
  int level;
  const char* drags;
  State state;
};
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }
class AfterTheOutcome : public ::testing::TestWithParam<Outcome> {};

// Two things are checked around the gap between an outcome and its page: a page opened earlier,
// while the cars still drove, must be gone when the outcome's page shows, and buttons pressed
// inside the gap must do nothing.
TEST_P(AfterTheOutcome, NothingOpensOverTheLevelAndItsPageShowsAlone) {
  const Outcome& o = GetParam();
  Game g(o.level, o.drags);
  // The drag starts at 0.2 s and lasts 1.0 s, so the finger lifts at 1.2 s and the cars are still
  // driving at 1.25 s.
  g.run(1.25);  // just after the release
  ASSERT_EQ(g.state(), State::GamePlay);
  g.ui().call("Call_Settings", true);  // opened while the cars still drive
  ASSERT_TRUE(g.ui().Obj_Settings->activeSelf());
  g.runUntil([&] { return g.state() != State::GamePlay; });
  ASSERT_EQ(g.state(), o.state);
  // The heads-up buttons, pressed in the seconds before the outcome's page.
  g.ui().call("Call_LevelSelect", true);
  g.ui().call("Call_Garage", true);
  // Had this press been obeyed, the scene would load again and the count of loads below would be
  // 2.
  g.ui().call("RestartLevel");
  g.run(0.5);
  EXPECT_FALSE(g.ui().Obj_LevelSelect->activeSelf());
  EXPECT_FALSE(g.ui().Obj_Garage->activeSelf());
  EXPECT_EQ(g.engine.sceneLoads(), 1);
  // Together with the 0.5 s above this makes 2.1 s since the outcome, just past the two-second
  // wait for its page.
  g.run(1.6);
  const bool won = o.state == State::LC;
  EXPECT_TRUE((won ? g.ui().Levelcompletepanel : g.ui().Obj_LF)->activeSelf());
  EXPECT_FALSE(g.ui().Obj_Settings->activeSelf()) << "the page over the level gave way";
  if (won) {
    // The winning row plays level 1, so the next level to unlock is 2.
    EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 2);
    EXPECT_GT(StaticVariables::_iTotalCoins(), 0) << "the reward is paid";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AfterTheOutcome,
                         ::testing::Values(Outcome{"Win", 1, R"([{"at": 0.2, "drag": {"ground": [[0, -10], [0, 16]], "seconds": 1.0}}])", State::LC},
                                           Outcome{"Crash", 2, R"([{"at": 0.2, "drag": {"ground": [[-4, -10], [-4, -4], [1.5, -9]], "seconds": 1.0}}])", State::LF}),
                         [](const auto& i) { return std::string(i.param.name); });

// Follows one attempt through its stages. Touching the second car sends the first back to its
// start but keeps the first one's points, and the next release sets both going. The run times are
// tuned to the script of solution(2), so a new solution for level 2 would need new times here.
TEST(Flow, TwoCarsDriveTogetherAfterTheLastRelease) {
  Game g(2, solution(2));
  g.run(1.25);  // the first path was drawn and released: the first car is on its way
  Car1* one = g.car<Car1>();
  Car2* two = g.car<Car2>();
  EXPECT_GT(one->transform().position().z, -10);
  g.run(0.35);  // the finger is on the second car: the first is back at its start
  EXPECT_EQ(one->transform().position(), one->car1startpos);
  EXPECT_FALSE(one->car1pos.empty()) << "its path stays for the next release";
  g.run(1.1);  // released: both are driving
  EXPECT_GT(one->transform().position().z, -10);
  EXPECT_GT(two->transform().position().z, -10);
  g.run(2);
  EXPECT_EQ(g.state(), State::LC);
}

// Each of the two cars handles the crash itself, so the effects and the freed bodies are checked
// on both, and the fail line may be logged more than once.
TEST(Flow, ACrashBetweenCarsFailsTheLevel) {
  // The first car drives across into the second, which stands at (4, -10).
  Game g(2, actions({drag(0.2, "[[-4, -10], [-4, -4], [1.5, -9]]")}));
  g.runUntil([&] { return g.state() == State::LF; });
  ASSERT_EQ(g.state(), State::LF);
  EXPECT_GE(g.logged("----- Can Call LFFFFFFFF"), 1);
  EXPECT_TRUE(g.car<Car1>()->Hiteffect->activeSelf());
  EXPECT_TRUE(g.car<Car2>()->Hiteffect->activeSelf()) << "the second car's own handler runs too";
  EXPECT_GE(g.device().vibrations(), 1);
  // FreezeNone means that physics may move and turn the body in every direction, which is what
  // lets the cars be thrown. Other tests here use it as the sign that a car was hit.
  EXPECT_EQ(g.car<Car1>()->getComponent<bl::Rigidbody>()->constraints, bl::FreezeNone);
  EXPECT_EQ(g.car<Car2>()->getComponent<bl::Rigidbody>()->constraints, bl::FreezeNone);
  g.run(1.9);
  EXPECT_FALSE(g.ui().Obj_LF->activeSelf());
  // The second car's own blast reset puts it back at the same moment the page opens.
  Car2* two = g.car<Car2>();
  // Continues from 1.9 s after the crash and returns how long it waited, so a result below 0.2
  // places the put-back before 2.1 s.
  double back = g.runUntil([&] { return two->transform().position() == two->car1startpos; }, 0.5);
  EXPECT_LT(back, 0.2);
  EXPECT_TRUE(g.ui().Obj_LF->activeSelf()) << "the fail page opens 2 s after the crash";
  EXPECT_EQ(g.state(), State::LF);
}

// The path leads the first car from its lane at x = -4 over to the second car's bay at x = 4. The
// failure must be reported once, and no bay may be left marked as complete by the wrong car.
TEST(Flow, ACarInAnotherCarsBayFailsTheLevel) {
  Game g(2, actions({drag(0.2, "[[-4, -10], [-4, 5], [4, 10], [4, 16]]", 1.2)}));
  g.runUntil([&] { return g.state() == State::LF; });
  ASSERT_EQ(g.state(), State::LF);
  EXPECT_EQ(g.logged("----- Can Call LFFFFFFFF"), 1);
  for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>()) EXPECT_FALSE(bay->checklevelComplete);
  g.run(2.1);
  EXPECT_TRUE(g.ui().Obj_LF->activeSelf());
}

// A path that ends at z = 2 stops in the open, well short of the bay. The failure belongs to the
// moment of arrival, so the car must stand exactly on its last point when the state changes, and
// only the page waits the two seconds.
TEST(Flow, AnOpenPathFailsTwoSecondsAfterTheCarArrives) {
  Game g(1, actions({drag(0.2, "[[0, -10], [0, 2]]", 0.6)}));
  double t = g.runUntil([&] { return g.state() == State::LF; });
  Car1* car = g.car<Car1>();
  EXPECT_EQ(car->transform().position(), car->car1pos.back()) << "fails on arrival, at " << t << " s";
  EXPECT_TRUE(car->reachedEnd);
  g.run(1.95);
  EXPECT_FALSE(g.ui().Obj_LF->activeSelf());
  g.run(0.1);
  EXPECT_TRUE(g.ui().Obj_LF->activeSelf());
}

// The path stops at z = 13, inside the bay but before the end marker, so parking must be enough
// without the marker. The missing "Endpos" line proves that the marker played no part in the win.
TEST(Flow, AnOpenPathEndingInsideTheOwnBayParks) {
  Game g(1, actions({drag(0.2, "[[0, -10], [0, 13]]")}));
  g.run(4);
  EXPECT_EQ(g.state(), State::LC);
  EXPECT_FALSE(g.car<Car1>()->reachedEnd) << "the bay closed the path";
  EXPECT_EQ(g.logged("Endpos", bl::LogLevel::Info), 0) << "the end marker was never reached";
}

TEST(Flow, ACarThatDrivesThroughItsBayHasNotParked) {
  // Across the bay and on, to rest far from it: counted on the way, and
  // uncounted as it leaves, but never parked.
  Game g(1, actions({drag(0.2, "[[0, -10], [-10, 0], [-10, 12.5], [12, 12.5], [12, -18]]", 1.5)}));
  g.run(6);
  EXPECT_EQ(g.state(), State::GamePlay);
  // The count went up as the car entered the bay and must be back at 0; left at 1, it would stand
  // for a car that is no longer there.
  EXPECT_EQ(g.gm().count, 0);
  EXPECT_EQ(g.logged("Finish Point"), 1) << "it did cross the bay";
  EXPECT_LT(g.car<Car1>()->transform().position().z, -15);

  // Drawn again into its bay, it parks and the level is won.
  const bl::Vec3 at = g.car<Car1>()->transform().position();
  // A drag only takes hold of a car if it begins on it, so the new path starts from where the car
  // came to rest, and its time is given from the game's present clock.
  g.follow(actions({drag(g.now() + 0.2, "[[" + std::to_string(at.x) + ", " + std::to_string(at.z) + "], [0, 16]]", 1.5)}));
  g.runUntil([&] { return g.state() != State::GamePlay; }, 10);
  EXPECT_EQ(g.state(), State::LC);
}

// Entering the bay raises the count, but the win has to wait until the car has stopped driving.
// Without that second condition a car that merely crosses its bay would win.
TEST(Flow, TheLevelIsCompleteOnlyOnceTheParkedCarHasComeToRest) {
  Game g(1, solution(1));
  g.runUntil([&] { return g.gm().count == 1; });
  ASSERT_EQ(g.gm().count, 1);
  EXPECT_TRUE(g.car<Car1>()->driving()) << "counted on its way in";
  EXPECT_EQ(g.state(), State::GamePlay);
  g.runUntil([&] { return !g.car<Car1>()->driving(); });
  // One more frame at 60 frames a second, so that the game can notice that the car has stopped.
  g.run(1.0 / 60);
  EXPECT_EQ(g.state(), State::LC);
}

TEST(Flow, AnObstacleHitRestartsTheLevelHalfASecondLater) {
  // Straight through the crate of level 5.
  Game g(5, actions({drag(0.2, "[[0, -10], [0, 16]]")}));
  g.runUntil([&] {
    Car1* car = g.car<Car1>();  // none before the first frame builds the level
    return car && car->getComponent<bl::Rigidbody>()->constraints == bl::FreezeNone;
  });
  ASSERT_EQ(g.engine.sceneLoads(), 1);
  EXPECT_EQ(g.state(), State::GamePlay) << "an obstacle hit is no failure";
  // Taken by value at the moment of the hit, so that the car's later position can be measured
  // against it.
  const bl::Vec3 hitAt = g.car<Car1>()->transform().position();
  g.run(0.45);
  EXPECT_EQ(g.engine.sceneLoads(), 1);
  // The car is thrown back the way it came, nose up.
  const bl::Transform& thrown = g.car<Car1>()->transform();
  EXPECT_LT(thrown.position().z, hitAt.z - 1) << "back from the crate";
  // A dot product of 0.9 is an angle of about 26 degrees, so the car's nose must have turned at
  // least that far from straight up the road.
  EXPECT_LT(bl::dot(thrown.forward(), bl::Vec3{0, 0, 1}), 0.9f) << "turned over";
  // What happened shows before the restart: a line, and the crate marked.
  EXPECT_TRUE(g.ui().Obj_Notice->activeSelf());
  EXPECT_EQ(g.ui().Text_Notice->text, "The blue car hit a crate");
  const bl::Color marked{0.95f, 0.2f, 0.15f, 1};
  EXPECT_EQ(bl::find("Crate")->getComponent<bl::MeshRenderer>()->material()->color, marked);
  // 0.45 s + 0.1 s = 0.55 s since the hit, which puts the reload between those two moments.
  g.run(0.1);
  EXPECT_EQ(g.engine.sceneLoads(), 2) << "the scene is loaded again";
  EXPECT_EQ(g.car<Car1>()->transform().position(), (bl::Vec3{0, 0.15f, -10}));
  EXPECT_TRUE(g.car<Car1>()->car1pos.empty());
  EXPECT_FALSE(g.ui().Obj_LF->activeSelf());
  EXPECT_TRUE(g.ui().Obj_Notice->activeSelf()) << "the line stays a moment over the new attempt";
  EXPECT_EQ(g.ui().Text_Notice->text, "The blue car hit a crate");
  g.run(2.5);
  EXPECT_FALSE(g.ui().Obj_Notice->activeSelf());
}

// No first car takes part in this crash, so the attempt simply starts over. The notice is then the
// only thing that tells the player why, and it must name the driving car before the standing one.
TEST(Flow, ACrashThatPutsTheCarsBackSaysWhichCarHitWhich) {
  // Level 3: the second (red) car driven across into the standing third (yellow).
  Game g(3, actions({drag(0.2, "[[0, -10], [0, -6], [6, -8]]")}));
  g.runUntil([&] { return g.ui().Obj_Notice->activeSelf(); }, 4);
  ASSERT_TRUE(g.ui().Obj_Notice->activeSelf()) << "a word for the cars put back";
  EXPECT_EQ(g.ui().Text_Notice->text, "The red car hit the yellow car") << "the car that drove, then the one it hit";
  g.run(2.5);
  EXPECT_EQ(g.state(), State::GamePlay) << "no failure: the attempt starts again";
  EXPECT_FALSE(g.ui().Obj_LF->activeSelf());
}

TEST(Flow, ADragAcrossTheParkedCarNamesItInTheNoticeAndOnTheFailPage) {
  // Level 8: the blue car's straight line crosses the parked car, whose own
  // drawing takes over the rest of the line, so both drive and meet.
  Game g(8, actions({drag(0.2, "[[-3, -11], [3, 16]]", 1.0)}));
  // The fail page opens after the notice, so waiting for the page lets one run check both texts.
  g.runUntil([&] { return g.ui().Obj_LF->activeSelf(); }, 6);
  EXPECT_EQ(g.ui().Text_Notice->text, "The parked car hit the blue car");
  ASSERT_TRUE(g.ui().Obj_LF->activeSelf());
  EXPECT_NE(g.ui().Text_FailReason->text.find("hit the parked car"), std::string::npos) << g.ui().Text_FailReason->text;
}

// A hit by the second car is handled more mildly than one by the first: every drive stops, and two
// seconds later only the second car returns to its start. The scene is not loaded again, so the
// first car's place and the crate's colour have to be put right or kept by the running game.
TEST(Flow, TheSecondCarsObstacleHitPutsOnlyItBack) {
  // The first car's path is drawn, then the second car straight into the crate.
  Game g(7, actions({drag(0.2, "[[-4, -10], [-4, 16]]"), drag(1.5, "[[4, -10], [4, 16]]")}));
  g.runUntil([&] { return g.logged("Level Fail") > 0; });
  ASSERT_EQ(g.logged("Level Fail"), 1);
  const bl::Color marked{0.95f, 0.2f, 0.15f, 1};
  EXPECT_EQ(bl::find("Crate")->getComponent<bl::MeshRenderer>()->material()->color, marked);
  Car1* one = g.car<Car1>();
  // A copy, not a reference: it is compared with the car's position two seconds later and is the
  // starting point of its next path.
  const bl::Vec3 stoppedAt = one->transform().position();
  EXPECT_GT(stoppedAt.z, -10) << "the first car was on its way";
  g.run(1.95);
  EXPECT_NE(g.car<Car2>()->transform().position(), g.car<Car2>()->car1startpos);
  g.run(0.1);
  EXPECT_EQ(g.car<Car2>()->transform().position(), g.car<Car2>()->car1startpos);
  // Its old path is dropped along with the put-back, or the next release could send it into the
  // crate again.
  EXPECT_TRUE(g.car<Car2>()->car2pos.empty());
  EXPECT_EQ(one->transform().position(), stoppedAt) << "every drive stopped; only the second car is put back";
  EXPECT_EQ(g.ui().Text_Notice->text, "The red car hit a crate");
  EXPECT_NE(bl::find("Crate")->getComponent<bl::MeshRenderer>()->material()->color, marked)
      << "the mark goes with the put-back";
  EXPECT_EQ(g.state(), State::GamePlay);
  EXPECT_EQ(g.engine.sceneLoads(), 1);

  // Both cars answer the finger again: the one stopped mid-road and the one
  // put back, and the level is won.
  const double now = g.now();
  // The first car's new path begins where it stands on the road. The second car starts at (4, -10)
  // again, but now swings out to x = 7.5 to get round the crate before it returns to its lane.
  g.follow(actions({drag(now + 0.2, "[[" + std::to_string(stoppedAt.x) + ", " + std::to_string(stoppedAt.z) + "], [-4, 16]]"),
                    drag(now + 1.5, "[[4, -10], [4, -4], [7.5, 0], [7.5, 4], [4, 9], [4, 16]]", 1.5)}));
  g.runUntil([&] { return g.state() != State::GamePlay; }, 15);
  EXPECT_EQ(g.state(), State::LC) << g.gm().flow.reason;
}

// The run stops at the very step in which the key is counted, so the value found in the store
// cannot have come from a later save at the end of the level.
TEST(Flow, CoinsCountOnceAndKeysAreStoredAtOnce) {
  Game g(6, solution(6));
  g.runUntil([&] { return StaticVariables::_iTotalKeys() == 1; });
  EXPECT_EQ(std::get<int>(*g.store.get("TotalKeys")), 1) << "stored the moment it is picked up";
  EXPECT_EQ(g.logged("---- Keys :::: 1"), 1);
  EXPECT_EQ(g.ui().coins, 3);
  EXPECT_EQ(g.ui().coinscount->text, "+3");
  g.run(3);
  // Three more seconds give the cars time to touch a coin twice; the total must stay at 3.
  EXPECT_EQ(g.ui().coins, 3) << "each coin's collider went off on its first contact";
  EXPECT_TRUE(bl::findAllWithTag("Coin").empty()) << "collected coins are removed";
  EXPECT_EQ(g.gm().coins, 0);
}

// Each physics step divides the coin's scale by 1.05. At 50 steps a second, 0.2 s makes ten steps,
// and 1.05 to the tenth is about 1.63, so the coin ends at about 0.61 of its size.
TEST(Flow, ACollectedCoinShrinksAsItFlies) {
  Game g(6, solution(6));
  g.runUntil([&] { return g.ui().coins == 1; });
  bl::GameObject* coin = nullptr;
  // Keeps the last coin found; the null check below covers the case that there is none.
  for (COINS* c : bl::findObjectsOfType<COINS>()) coin = &c->gameObject();
  ASSERT_NE(coin, nullptr);
  bl::Vec3 before = coin->transform().localScale();
  g.run(0.2);  // ten physics steps
  EXPECT_NEAR(coin->transform().localScale().x, before.x / std::pow(1.05f, 10), 1e-3);
}

TEST(Flow, TouchingACarPutsTheOthersBack) {
  Game g(3, actions({drag(0.2, "[[-6, -10], [-6, 16]]"), drag(1.5, "[[0, -10], [0, 16]]"),
                     R"({"at": 2.8, "press": [0, 0]})"}));
  // By now both drags are done and the first two cars are on the road, which the next checks make
  // sure of; otherwise finding them at their starts would prove nothing.
  g.run(2.7);
  Car1* one = g.car<Car1>();
  Car2* two = g.car<Car2>();
  EXPECT_NE(one->transform().position(), one->car1startpos);
  EXPECT_NE(two->transform().position(), two->car1startpos);
  // A finger on the third car.
  bl::Vec3 third = g.car<Car3>()->transform().position();
  // A touch is given in screen pixels, so the car's place in the world has to go through the
  // camera first.
  bl::Vec3 s = bl::Camera::main()->worldToScreenPoint(third);
  g.touch({s.x, s.y}, false);
  g.run(0.1);
  EXPECT_EQ(one->transform().position(), one->car1startpos);
  EXPECT_EQ(two->transform().position(), two->car1startpos);
  EXPECT_TRUE(g.car<Car3>()->car3move);
}

// The first drag ends in the open and fails the level before 2.9 s; the second begins at 3 s,
// right on the car's start.
TEST(Flow, NoTouchCountsOnceTheLevelHasFailed) {
  Game g(1, actions({drag(0.2, "[[0, -10], [0, 2]]", 0.6), drag(3, "[[0, -10], [0, 16]]")}));
  g.run(2.9);
  ASSERT_EQ(g.state(), State::LF);
  const int touches = g.logged("car1pos");
  const std::size_t points = g.car<Car1>()->car1pos.size();
  // Runs to 4.9 s, past the whole second drag. The log count and the number of points must not
  // have changed, which shows that the touch was ignored from its start and not just left
  // undriven.
  g.run(2);  // the second drag starts on the car
  EXPECT_EQ(g.logged("car1pos"), touches);
  EXPECT_EQ(g.car<Car1>()->car1pos.size(), points);
  EXPECT_FALSE(g.car<Car1>()->car1move);
}

}  // namespace

namespace {

// Such a crash takes a different way out from one with the first car: the state stays GamePlay,
// and the scene loads again about two seconds after the hit.
TEST(Flow, ACrashOfTheThirdCarIntoTheSecondRestartsTheLevelWithoutAFailPage) {
  // Level 3: the third car, at (6, -10), drives round into the second at (0, -10).
  Game g(3, actions({drag(0.2, "[[6, -10], [6, -4], [2.5, -9]]")}));
  g.runUntil([&] {
    Car3* three = g.car<Car3>();
    // The car does not exist until the first frame has built the level, so the pointer is checked
    // before it is used.
    return three && three->getComponent<bl::Rigidbody>()->constraints == bl::FreezeNone;
  });
  ASSERT_EQ(g.car<Car2>()->getComponent<bl::Rigidbody>()->constraints, bl::FreezeNone) << "both were thrown";
  EXPECT_EQ(g.state(), State::GamePlay) << "no first car, no failure";
  EXPECT_GE(g.device().vibrations(), 1);
  g.run(1.95);
  EXPECT_EQ(g.engine.sceneLoads(), 1);
  g.run(0.1);
  EXPECT_EQ(g.engine.sceneLoads(), 2) << "the third car's blast reset loads the scene again";
  EXPECT_EQ(g.state(), State::GamePlay);
  EXPECT_FALSE(g.ui().Obj_LF->activeSelf());
}

// The path is 8 units long and driven at 5 units a second, which takes 1.6 s. Released at 0.7 s,
// the car arrives at about 2.3 s, so the second measured from 0.8 s to 1.8 s lies wholly inside
// the drive.
TEST(Flow, TheFourthCarDrivesSlowlyInItsParentsSpaceAndNeverFails) {
  // Level 8 parks a fourth car of its own at (0, 1); its path ends in the open.
  Game g(8, actions({drag(0.2, "[[0, 1], [0, 9]]", 0.5)}));
  g.run(0.1);
  EXPECT_EQ(g.logged("(0.00, 0.00, 0.00)", bl::LogLevel::Info), 1) << "it logs its start angles";
  g.run(0.7);  // drawn and released
  Car4* four = g.car<Car4>();
  ASSERT_NE(four, nullptr);
  EXPECT_FALSE(four->car2pos.empty());
  EXPECT_GT(four->lineRenderer1->positionCount(), 1);
  EXPECT_FLOAT_EQ(four->lineRenderer1->startWidth(), 2);
  EXPECT_FLOAT_EQ(four->lineRenderer1->endWidth(), 0.5f);
  const float z0 = four->transform().position().z;
  g.run(1);
  EXPECT_NEAR(four->transform().position().z - z0, 5, 0.6) << "5 units a second";
  // Brings the clock to 4.8 s, long after the arrival, so a failure that came two seconds late
  // would show here too.
  g.run(3);
  EXPECT_NEAR(four->transform().position().z, four->car2pos.back().z, 1e-3);
  EXPECT_EQ(g.state(), State::GamePlay) << "an open path of the fourth car never fails the level";
}

}  // namespace

namespace {

// The scripted touch comes at 5 s. The checks before it end at about 4.2 s, which leaves the hand
// undisturbed for 240 frames, and the last run of 1 s carries the game past the touch.
TEST(Flow, TheHelpHandOfLevelOneDrawsThePathUntilTheFirstTouch) {
  Game g(1, actions({R"({"at": 5, "press": [20, 20]})"}));
  g.run(0.2);
  ASSERT_TRUE(g.ui().lvl1helphand->activeSelf());
  const bl::RectLayout& hand = *bl::find("Hand")->getComponent<bl::RectLayout>();
  const bl::Camera& cam = *bl::Camera::main();
  // The finger's place on screen, in pixels, against the car's and the bay's.
  auto screen = [&] {
    const bl::Rect r = hand.screenRect();
    return bl::Vec2{r.x + r.w / 2, r.y + r.h / 2};
  };
  // Close means within 20 pixels on both axes, which allows for the hand being sampled once a
  // frame.
  auto near = [](bl::Vec2 a, bl::Vec3 b) { return std::abs(a.x - b.x) < 20 && std::abs(a.y - b.y) < 20; };
  const bl::Vec3 car = cam.worldToScreenPoint(g.car<Car1>()->transform().position());
  const bl::Vec3 bay = cam.worldToScreenPoint(bl::findObjectOfType<FinishPoint>()->transform().position());
  EXPECT_TRUE(near(screen(), car)) << "it starts on the car";
  bool reachedBay = false, backOnCar = false;
  for (int f = 0; f < 240; ++f) {
    g.run(1.0 / 60);
    reachedBay = reachedBay || near(screen(), bay);
    // The hand starts on the car, so being there counts only after it has reached the bay;
    // otherwise the first frame would already pass as a second round.
    backOnCar = backOnCar || (reachedBay && near(screen(), car));
  }
  EXPECT_TRUE(reachedBay && backOnCar) << "to the bay, and again";
  ASSERT_TRUE(bl::find("HelpLine"));
  EXPECT_EQ(bl::find("HelpLine")->getComponent<bl::Text>()->text, "Draw a path from the car to its bay");
  g.run(1.0);
  EXPECT_FALSE(g.ui().lvl1helphand->activeSelf()) << "held anywhere, even off the ground";
}

// The same drive as in the crash test above, where at least one vibration is expected; with the
// setting at 0 there must be none.
TEST(Flow, ACrashDoesNotVibrateWhenVibrationIsOff) {
  Game g(2, actions({drag(0.2, "[[-4, -10], [-4, -4], [1.5, -9]]")}));
  StaticVariables::_fVibrationStatus(0);
  g.runUntil([&] { return g.state() == State::LF; });
  ASSERT_EQ(g.state(), State::LF);
  EXPECT_EQ(g.device().vibrations(), 0);
}

TEST(Flow, TheTruckPloughsThroughAConeAndThrowsItAside) {
  // Level 21's truck, a little right of the cone that stands first in its lane.
  Game g(21, actions({drag(0.2, "[[0, -11], [0.8, -6], [0.8, 8]]", 0.6)}));
  bl::GameObject* cone = nullptr;
  // Looks the cone up anew in each frame, as it is not there until the level is built, and keeps
  // the pointer once it is found.
  g.runUntil([&] { return (cone = bl::find("Cone")) != nullptr; });
  ASSERT_TRUE(cone);
  const bl::Vec3 stood = cone->transform().position();
  g.run(3);
  EXPECT_EQ(g.engine.sceneLoads(), 1) << "nothing restarted the level";
  // The path ends at z = 8, so being beyond 7 means that the cone neither stopped the truck nor
  // ended its drive.
  EXPECT_GT(g.car<Car3>()->transform().position().z, 7) << "the truck's drive goes on";
  const bl::Vec3 now = cone->transform().position();
  // The truck passes at x = 0.8, to the right of the cone, so the push has to move the cone
  // towards smaller x.
  EXPECT_LT(now.x - stood.x, -0.4f) << "pushed aside, away from the truck";
  EXPECT_LT(cone->transform().up().y, 0.9f) << "and knocked over";
}

// The drag is released at 0.8 s, and by 3 s the truck rests on its last point in the open. The
// first car would have failed the level by arriving like this.
TEST(Flow, TheTrucksOpenPathDoesNotFail) {
  Game g(24, actions({drag(0.2, "[[7, -11], [7, 4]]", 0.6)}));
  g.run(3);
  Car3* truck = g.car<Car3>();
  EXPECT_NEAR(truck->transform().position().z, truck->car2pos.back().z, 1e-3) << "it stopped at its last point";
  EXPECT_EQ(g.state(), State::GamePlay);
  EXPECT_TRUE(truck->_gCarDragObj->activeSelf()) << "the truck leaves its drag hint alone";
}

}  // namespace

namespace {

// The button is found by name and pressed at the middle of its place on screen, so the test goes
// through real touch handling and would notice a page that covers the button.
TEST(Flow, TheFailPagesRetryButtonStartsTheLevelAgain) {
  Game g(1, actions({drag(0.2, "[[0, -10], [0, 2]]", 0.6)}));
  g.runUntil([&] { return g.ui().Obj_LF->activeSelf(); });
  ASSERT_TRUE(g.ui().Obj_LF->activeSelf());
  bl::Vec2 at = bl::find("RetryButton")->getComponent<bl::RectLayout>()->screenRect().centre();
  g.touch(at, true);
  g.run(0.1);
  EXPECT_EQ(g.engine.sceneLoads(), 2);
  EXPECT_EQ(g.state(), State::GamePlay);
  EXPECT_FALSE(g.ui().Obj_LF->activeSelf()) << "a fresh scene, its pages shut";
}

}  // namespace

namespace {

// A stored level that names no level of the list (a damaged or hand-edited
// store) builds level 1, and the whole attempt is level 1's: its theme, its
// text, its help hand, no new-car offer (a multiple of 7 past the list would
// offer one), and the unlock that completing level 1 gives.
class OutsideTheList : public ::testing::TestWithParam<int> {};

// The script is the solution of level 1 whatever number is stored, so the win itself shows that
// level 1 was built. The checks then look at each part that could have read the stored number
// instead of the built one.
TEST_P(OutsideTheList, TheWholeAttemptIsTheLevelThatWasBuilt) {
  const int stored = GetParam();
  Game g(stored, solution(1));
  g.run(0.1);
  EXPECT_EQ(g.logged("there is no level " + std::to_string(stored) + "; building level 1"), 1);
  EXPECT_EQ(g.gm().level(), 1);
  EXPECT_TRUE(g.gm()._gForestTheme->activeSelf());
  EXPECT_FALSE(g.gm()._gSnowTheme->activeSelf());
  EXPECT_FALSE(g.gm()._gCityTheme->activeSelf());
  EXPECT_FALSE(g.gm()._gDesertTheme->activeSelf());
  EXPECT_EQ(g.ui().LevelText->text, "LEVEL 1");
  EXPECT_TRUE(g.ui().lvl1helphand->activeSelf());

  g.runUntil([&] { return g.state() == State::LC; });
  ASSERT_EQ(g.state(), State::LC) << "level 1's solution wins it";
  EXPECT_FALSE(g.ui().lvl1helphand->activeSelf()) << "drawing sent the help hand away";
  EXPECT_FALSE(g.ui().Obj_NewSkin->activeSelf());
  g.run(2.1);
  EXPECT_TRUE(g.ui().Levelcompletepanel->activeSelf());
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 2);
  // Playing level 1 must not write that number over the stored one.
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), stored) << "the store keeps what it had";
  int errorLines = 0;
  for (const bl::LogEntry& e : bl::Log::entries())
    errorLines += e.level == bl::LogLevel::Error && e.text.find("there is no level") != std::string::npos;
  // Counted over the whole attempt: the line was there after 0.1 s and must not be repeated by
  // anything that asks for the level later, up to the results.
  EXPECT_EQ(errorLines, 1);
}
// Covers both sides of the list. The fourth value is a multiple of 7 that is sure to lie past its
// end: with 30 levels it would be 7 * (4 + 2) = 42. A minus sign is not allowed in a test's name,
// so -3 becomes "Minus3".
INSTANTIATE_TEST_SUITE_P(Table, OutsideTheList, ::testing::Values(-3, 0, levelCount() + 1, 7 * (levelCount() / 7 + 2), 99999),
                         [](const auto& c) { return c.param < 0 ? "Minus" + std::to_string(-c.param) : std::to_string(c.param); });

}  // namespace
