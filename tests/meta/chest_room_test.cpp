// The chest room in the real gameplay scene: opened as the level-complete
// screen opens it, its chests tapped through the pointer (or their bound
// operation called), the prizes, the balance count-up, the buttons' timeline,
// more openings without an ad, leaving and coming back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ads/ad_manager.hpp"
#include "anim/page_anim_handler.hpp"
#include "audio/sound_manager.hpp"
#include "meta/chest_page_handler.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/random.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

namespace {

// Log prefix of the line written for a prize. prizesLogged and the checks on earned coins depend
// on its exact text, so a changed wording would make that helper return an empty list.
constexpr const char* kEarned = "----- Coins Earned :::: ";

// Switches the room on and animates it in, as a full fill bar does.
ChestPageHandler& openRoom(test::Game& g) {
  // The page is switched on before its entrance is started. The returned handler belongs to the
  // page object, which stays in the scene when closed, so tests keep the same reference over a
  // second visit.
  g.ui().Call_MagicCardsPage(true);
  g.ui().Obj_MagicCards->getComponent<PageAnimHandler>()->Call_TweenIn();
  return *g.ui().Obj_MagicCards->getComponent<ChestPageHandler>();
}

// Collects the prizes by parsing the number after the prefix: "----- Coins Earned :::: 40" gives
// 40. It reads the whole log, so the list grows across refills and visits within one game.
std::vector<int> prizesLogged() {
  std::vector<int> out;
  const std::string prefix = kEarned;
  for (auto& e : bl::Log::entries())
    if (e.text.rfind(prefix, 0) == 0) out.push_back(std::stoi(e.text.substr(prefix.size())));
  return out;
}

// False for a null reference, and also for an object that is itself active but sits under a
// switched-off page.
bool shown(const bl::Ref<bl::GameObject>& go) { return go && go->activeInHierarchy(); }

// A box is a pair of objects at the same index, one in the closed list and one in the opened list.
// Tests count both sides, so a box showing both or neither is noticed.
int closedBoxes(const ChestPageHandler& h) {
  return static_cast<int>(std::count_if(h.mlist_ChestBox.begin(), h.mlist_ChestBox.end(), shown));
}
int openedBoxes(const ChestPageHandler& h) {
  return static_cast<int>(std::count_if(h.mlist_ChestBox_Open.begin(), h.mlist_ChestBox_Open.end(), shown));
}

// A press and release at the centre of the named element, now.
void tap(test::Game& g, const std::string& name) {
  // The centre is read at the moment of the call, so the page must already have finished its
  // entrance. A failed ASSERT ends only this helper; the calling test goes on.
  bl::GameObject* go = bl::find(name);
  ASSERT_NE(go, nullptr) << name;
  g.touch(go->getComponent<bl::RectLayout>()->screenRect().centre(), true);
  g.run(0.05);
}

// Opens box `n` through its bound operation and waits for it to open.
void openBox(test::Game& g, ChestPageHandler& h, int n) {
  // The wait of 0.6 s outlasts the 0.5 s a box takes to open. With a shorter one, the next call
  // would fall into the opening and be ignored.
  h.call("Open_ChestBox", bl::Arg{n});
  g.run(0.6);
}

TEST(ChestRoom, QuickTapsWaitForTheOpeningBoxAndThreeOpeningsAreAll) {
  // The times count from the start of the game. Chest1 at 1.0 opens and holds until 1.5, so the
  // taps at 1.1 and 1.3 are lost; 1.7 and 2.4 use the other two openings, and 3.1 and 3.4 find
  // none left.
  test::Game g(1, test::actions({R"({"at": 1.0, "tap": "Chest1"})", R"({"at": 1.1, "tap": "Chest2"})",
                                 R"({"at": 1.3, "tap": "Chest3"})", R"({"at": 1.7, "tap": "Chest2"})",
                                 R"({"at": 2.4, "tap": "Chest3"})", R"({"at": 3.1, "tap": "Chest4"})",
                                 R"({"at": 3.4, "tap": "Chest1"})"}));
  g.run(0.2);
  ChestPageHandler& h = openRoom(g);
  EXPECT_EQ(closedBoxes(h), 9);
  EXPECT_EQ(openedBoxes(h), 0);
  g.run(1.3);  // to 1.5 s: the first box is opening, the other two taps came meanwhile
  EXPECT_EQ(prizesLogged().size(), 1u) << "the second and third taps are ignored while a box opens";
  EXPECT_EQ(ChestPageHandler::_iOpentimes(), 2);
  EXPECT_TRUE(shown(h.mlist_ChestBox[0])) << "the first box opens only after 0.5 s";
  EXPECT_TRUE(h.mlist_ChestBox[0]->getComponent<bl::Animator>()->playing()) << "its opening plays";
  EXPECT_FALSE(h.mlist_ChestBox[1]->getComponent<bl::Animator>()->enabled());
  // Steps over the 1.5 s boundary, where the closed object gives way to the opened one.
  g.run(0.1);
  EXPECT_FALSE(shown(h.mlist_ChestBox[0]));
  EXPECT_TRUE(shown(h.mlist_ChestBox_Open[0]));
  g.run(1.5);  // to 3.1 s: the second and third boxes opened
  EXPECT_EQ(ChestPageHandler::_iOpentimes(), 0);
  EXPECT_EQ(openedBoxes(h), 3);
  // Read once all three prizes are stored, so an equal balance later proves that the refused taps
  // added nothing.
  const int balance = StaticVariables::_iTotalCoins();
  g.run(1.0);  // two more taps with no openings left
  EXPECT_EQ(prizesLogged().size(), 3u) << "after three openings taps do nothing";
  EXPECT_EQ(StaticVariables::_iTotalCoins(), balance);
  EXPECT_TRUE(shown(h.mlist_ChestBox[3]));
  EXPECT_FALSE(shown(h.mlist_ChestBox_Open[3]));
  EXPECT_EQ(g.loggedAny("script: "), 0);
}

TEST(ChestRoom, APrizeIsInTheStoreAtTheTapAndTheBalanceCountsUpToIt) {
  test::Game g(1);
  // Stored before the room opens, because the room takes its starting text from the store.
  StaticVariables::_iTotalCoins(500);
  g.run(0.2);
  ChestPageHandler& h = openRoom(g);
  g.run(0.5);
  EXPECT_EQ(h.Text_TotalCoins->text, "500");
  EXPECT_EQ(h.Text_CoinsStatus->text, " ");
  // The first draw of this seed is a prize of 40.
  std::uint64_t seed = 0;
  while (bl::Random(seed).range(25, 100) != 40) ++seed;
  // The engine's generator gets the seed directly before the opening. Any draw in between would
  // use up the 40 and the opening would give another prize.
  g.engine.random().setSeed(seed);
  h.call("Open_ChestBox", bl::Arg{2});
  ASSERT_EQ(h._iChestBoxReward, 40);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 540) << "stored at the tap";
  EXPECT_EQ(g.loggedAny("----- Coins Earned :::: 40"), 1);
  EXPECT_EQ(h.Text_TotalCoins->text, "500") << "the text waits for the box to open";
  // Samples the text over 90 frames, 1.5 s in all, which covers the 0.5 s opening and the count-up
  // after it. A value is kept only when it differs from the last one, so the list's size is the
  // number of steps shown.
  std::vector<int> shownValues;
  for (int i = 0; i < 90; ++i) {
    g.run(1.0 / 60);
    const int v = std::stoi(h.Text_TotalCoins->text);
    if (shownValues.empty() || shownValues.back() != v) shownValues.push_back(v);
  }
  ASSERT_FALSE(shownValues.empty());
  EXPECT_EQ(shownValues.front(), 500);
  EXPECT_EQ(shownValues.back(), 540);
  EXPECT_TRUE(std::is_sorted(shownValues.begin(), shownValues.end())) << "it only counts up";
  EXPECT_GE(shownValues.size(), 10u) << "through the numbers between";
  EXPECT_EQ(h.Text_CoinsStatus->text, "You have Rewarded with 40 Coins");
  EXPECT_FALSE(shown(h.mlist_ChestBox[1]));
  // Boxes are numbered from 1 and the lists from 0, so opening box 2 changes index 1.
  ASSERT_TRUE(shown(h.mlist_ChestBox_Open[1]));
  EXPECT_EQ(h.mlist_ChestBox_Open[1]->getComponentInChildren<bl::Text>()->text, "40") << "the opened box shows its prize";
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 540) << "added once";
}

TEST(ChestRoom, TheVideoButtonComesAtTwoAndAHalfSecondsAndCloseAtFiveAfterTheThirdOpening) {
  test::Game g(1);
  g.run(0.2);
  ChestPageHandler& h = openRoom(g);
  g.run(0.5);
  openBox(g, h, 1);
  openBox(g, h, 5);
  // With the 0.6 s inside openBox this makes 2.6 s since the second opening, past the 2.5 s delay.
  // A button wrongly scheduled by that opening would be visible by now.
  g.run(2.0);
  EXPECT_FALSE(shown(h._ggetmorekeys)) << "not before the openings are used up";
  h.call("Open_ChestBox", bl::Arg{9});
  // Both delays are measured from the tap, not from the moment the box opens.
  const double third = g.engine.time();
  // The limit of 10 s keeps a button that never comes from hanging the test. The tolerance of 0.02
  // s leaves room for one frame of a sixtieth of a second.
  g.runUntil([&] { return shown(h._ggetmorekeys); }, 10);
  EXPECT_NEAR(g.engine.time() - third, 2.5, 0.02);
  EXPECT_EQ(g.loggedAny("---- Video Btn"), 1);
  EXPECT_FALSE(shown(h._gBtnClose));
  g.runUntil([&] { return shown(h._gBtnClose); }, 10);
  EXPECT_NEAR(g.engine.time() - third, 5.0, 0.02);
}

TEST(ChestRoom, MoreOpeningsWithoutAnyAdCloseEveryBoxAgainAndTheButtonsComeBackAfterThreeMore) {
  test::Game g(1);
  StaticVariables::_iTotalCoins(500);
  g.run(0.2);
  ChestPageHandler& h = openRoom(g);
  g.run(0.5);
  for (int n : {1, 2, 3}) openBox(g, h, n);
  // Together with the last openBox this is 5.6 s after the third opening, so both buttons are out.
  g.run(5);
  ASSERT_TRUE(shown(h._ggetmorekeys));
  ASSERT_TRUE(shown(h._gBtnClose));
  ASSERT_EQ(AdManager::Instance(), nullptr) << "no ad facade in the scene: no ad at all";
  tap(g, "MoreButton");
  EXPECT_EQ(ChestPageHandler::_iOpentimes(), 3) << "granted all the same";
  EXPECT_FALSE(shown(h._ggetmorekeys));
  EXPECT_FALSE(shown(h._gBtnClose));
  EXPECT_EQ(closedBoxes(h), 9);
  EXPECT_EQ(openedBoxes(h), 0);
  // Showing the closed objects again is not enough: the opening animation moves them, so the
  // animator must be off and scale and rotation back at rest.
  for (const auto& box : h.mlist_ChestBox) {
    EXPECT_FALSE(box->getComponent<bl::Animator>()->enabled()) << "a closed box waits for its next opening";
    EXPECT_FLOAT_EQ(box->transform().localScale().x, 1) << "in its resting pose";
    EXPECT_NEAR(box->transform().localEulerAngles().z, 0, 1e-3);
  }
  // Chest1 was opened before the refill while Chest7 and Chest8 were not, so a reused box and
  // fresh ones both have to respond to the pointer.
  for (const char* name : {"Chest1", "Chest7", "Chest8"}) {
    tap(g, name);
    g.run(0.6);
  }
  EXPECT_EQ(openedBoxes(h), 3);
  const std::vector<int> prizes = prizesLogged();
  // Three prizes from before the refill and three from after it, since the log was not cleared.
  ASSERT_EQ(prizes.size(), 6u);
  int sum = 0;
  for (int p : prizes) sum += p;
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 500 + sum);
  g.run(5);
  EXPECT_TRUE(shown(h._ggetmorekeys));
  EXPECT_TRUE(shown(h._gBtnClose));
}

TEST(ChestRoom, TheCloseButtonLeavesAndComingBackStartsWithThreeOpeningsAndEveryBoxClosed) {
  test::Game g(1);
  g.run(0.2);
  ChestPageHandler& h = openRoom(g);
  g.run(0.5);
  for (int n : {4, 5, 6}) openBox(g, h, n);
  g.run(5);
  ASSERT_TRUE(SoundManager::live());
  EXPECT_TRUE(SoundManager::live()->Sound_MagicPageBG->isPlaying()) << "the room's music";
  tap(g, "CloseButton");
  EXPECT_FALSE(g.ui().Obj_MagicCards->activeInHierarchy());
  EXPECT_FALSE(SoundManager::live()->Sound_MagicPageBG->isPlaying()) << "closing stops every sound";
  // Leaving does not refill the openings; the three come back when the room is opened again.
  EXPECT_EQ(ChestPageHandler::_iOpentimes(), 0);
  openRoom(g);
  EXPECT_EQ(ChestPageHandler::_iOpentimes(), 3);
  EXPECT_EQ(closedBoxes(h), 9);
  EXPECT_EQ(openedBoxes(h), 0);
  EXPECT_FALSE(shown(h._ggetmorekeys));
  EXPECT_FALSE(shown(h._gBtnClose));
  EXPECT_EQ(h.Text_TotalCoins->text, std::to_string(StaticVariables::_iTotalCoins()));
  EXPECT_EQ(h.Text_CoinsStatus->text, " ");
}

TEST(ChestRoom, LeavingWhileABoxOpensLeavesNothingForTheNextVisit) {
  test::Game g(1);
  g.run(0.2);
  ChestPageHandler& h = openRoom(g);
  g.run(0.5);
  openBox(g, h, 1);
  openBox(g, h, 2);
  // Called directly instead of through openBox, so the page can be closed 0.1 s later, well inside
  // the 0.5 s opening.
  h.call("Open_ChestBox", bl::Arg{3});  // the last opening: the buttons are scheduled
  g.run(0.1);
  g.ui().Call_MagicCardsPage(false);
  openRoom(g);
  EXPECT_TRUE(h._canClick) << "no box is half open";
  // Longer than the pending delays of the last visit: 0.5 s for the box, 2.5 s and 5 s for the
  // buttons.
  g.run(6);
  EXPECT_FALSE(shown(h._ggetmorekeys)) << "the last visit's buttons do not come";
  EXPECT_EQ(openedBoxes(h), 0) << "nor its box";
  // The third prize was logged at its tap, so it counts even though its box never got to open.
  EXPECT_EQ(prizesLogged().size(), 3u);
  openBox(g, h, 3);
  EXPECT_TRUE(shown(h.mlist_ChestBox_Open[2])) << "a tap opens at once";
}

TEST(ChestRoom, EveryPrizeIsFrom25To99AndAddedExactlyOnce) {
  test::Game g(1);
  g.run(0.2);
  ChestPageHandler& h = openRoom(g);
  g.run(0.5);
  const int before = StaticVariables::_iTotalCoins();
  for (int round = 0; round < 20; ++round) {
    for (int n = 1; n <= 3; ++n) {
      // Walks around the nine boxes: round 0 opens 2, 3 and 4, round 2 opens 8, 9 and 1. The three
      // boxes of one round always differ.
      const int box = 1 + (round * 3 + n) % 9;
      openBox(g, h, box);
      EXPECT_EQ(h.mlist_ChestBox_Open[static_cast<std::size_t>(box - 1)]->getComponentInChildren<bl::Text>()->text,
                std::to_string(h._iChestBoxReward));
    }
    // Grants the next three openings and closes the boxes. Without it the openings after the first
    // round would do nothing, and the 60 prizes would not be reached.
    h.call("CheckKeysVideoBased");
  }
  g.run(2);
  const std::vector<int> prizes = prizesLogged();
  ASSERT_EQ(prizes.size(), 60u);
  int sum = 0;
  for (int p : prizes) {
    EXPECT_GE(p, 25);
    EXPECT_LE(p, 99);
    sum += p;
  }
  EXPECT_EQ(StaticVariables::_iTotalCoins(), before + sum);
  EXPECT_GT(*std::max_element(prizes.begin(), prizes.end()), *std::min_element(prizes.begin(), prizes.end()))
      << "prizes are drawn, not fixed";
}

TEST(ChestRoom, OpeningPlaysTheButtonThenTheGiftSoundOverTheRoomsMusic) {
  test::Game g(1);
  g.run(0.2);
  auto& audio = *g.engine.system<bl::AudioSystem>();
  // Sounds started before the room opens are skipped by remembering the count here.
  const std::size_t before = audio.started().size();
  ChestPageHandler& h = openRoom(g);
  g.run(0.1);
  h.call("Open_ChestBox", bl::Arg{1});
  g.run(0.6);
  std::vector<std::string> clips;
  for (std::size_t i = before; i < audio.started().size(); ++i) clips.push_back(audio.started()[i].clip);
  // The whole list is compared, so an extra sound, a missing one or another order fails.
  EXPECT_EQ(clips, (std::vector<std::string>{"audio/chest", "audio/button", "audio/gift"}));
}

}  // namespace
