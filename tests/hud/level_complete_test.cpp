// The level-complete panel, played through the real gameplay scene: rewards
// and stars by the time taken, the count-ups, the fill bar across levels up to
// the chest room, the best stars of each level and the sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "audio/sound_manager.hpp"
#include "hud/level_complete.hpp"
#include "hud/timer_handler.hpp"
#include "platform/audio/audio.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

namespace {

using State = GameManager::e_GameState;

// Asks for activeInHierarchy, so a panel switched on under an inactive parent does not count as
// open.
bool panelOpen(const test::Game& g) { return g.ui().Levelcompletepanel->activeInHierarchy(); }

// Plays on until the level is won and, when `seconds` is given, stops the
// timer there so that the panel reads exactly that time; then until the panel
// opens (2 s after the win).
LevelComplete& openPanel(test::Game& g, float seconds = -1) {
  g.runUntil([&] { return g.state() == State::LC; }, 12);
  EXPECT_EQ(g.state(), State::LC) << "the level was won";
  if (seconds >= 0) {
    TimerHandler& timer = *TimerHandler::_instance;
    timer.TimerCanRun = false;
    timer.TimeInSec = seconds;
  }
  EXPECT_TRUE(g.toPanel(6));
  return *LevelComplete::_instance;
}

int starsShown(const LevelComplete& lc) {
  int n = 0;
  for (const auto& s : lc._gStars) n += s->activeSelf();
  return n;
}

// Returns a copy of the matching entries in the order they were started, each with its frame. It
// is a snapshot: call it again after running further.
std::vector<bl::StartedClip> started(const test::Game& g, const std::string& clip) {
  std::vector<bl::StartedClip> out;
  for (const bl::StartedClip& c : g.engine.system<bl::AudioSystem>()->started())
    if (c.clip == clip) out.push_back(c);
  return out;
}

// The winning actions of `level`, due from now on: the script clock runs on
// across scene loads.
void playNext(test::Game& g, int level) {
  // Stored times count from the start of a level, so each is shifted by the clock: an action at
  // 0.2 played when the clock reads 30 becomes due at 30.2. Unshifted, the whole script would
  // already be overdue. A failing ASSERT leaves only this helper, not the calling test.
  nlohmann::json actions = nlohmann::json::parse(test::solution(level));
  for (auto& a : actions) a["at"] = a["at"].get<double>() + g.now();
  g.script = {};
  std::vector<bl::LoadError> errors;
  ASSERT_TRUE(bl::InputScript::parse(nlohmann::json{{"actions", actions}}.dump(), "script", g.script, errors));
}

// The named object must carry a RectLayout. When no object has the name, the test is marked failed
// and a default point is returned, so the caller goes on instead of dereferencing null.
bl::Vec2 centreOf(const std::string& name) {
  bl::GameObject* go = bl::find(name);
  EXPECT_NE(go, nullptr) << name;
  return go ? go->getComponent<bl::RectLayout>()->screenRect().centre() : bl::Vec2{};
}

// One row of the star table. A bestBefore of 0 means that nothing is stored for the level
// beforehand; log is the line that must appear exactly once.
struct Timed {
  const char* name;
  float seconds;
  int bestBefore;
  int stars, timerReward;
  const char* log;
  int bestAfter;
};
// Makes gtest name the row in its messages instead of dumping the bytes of the struct.
void PrintTo(const Timed& t, std::ostream* os) { *os << t.name; }
class StarBands : public ::testing::TestWithParam<Timed> {};

// Level 3: the level reward is 75 to 124 times 3.
TEST_P(StarBands, TheTimeTakenGivesTheStarsTheTimerRewardAndTheBalance) {
  const Timed& t = GetParam();
  test::Game g(3, test::solution(3));
  // Both stored values must be in place before the win, since the panel pays and records the best
  // as it opens. Starting from 500 shows that the reward is added to the balance and does not
  // replace it.
  StaticVariables::_iTotalCoins(500);
  if (t.bestBefore) StaticVariables::_iBestStars(3, t.bestBefore);
  LevelComplete& lc = openPanel(g, t.seconds);
  EXPECT_EQ(lc._iStars, t.stars);
  EXPECT_EQ(lc._iTimerRew, t.timerReward);
  EXPECT_EQ(g.logged(t.log, bl::LogLevel::Info), 1);
  // For level 3 the bounds are 225 and 372, and the zero remainder shows that the factor was whole
  // before it was multiplied.
  EXPECT_GE(lc._iLvlRew, 75 * 3);
  EXPECT_LE(lc._iLvlRew, 124 * 3);
  EXPECT_EQ(lc._iLvlRew % 3, 0) << "a whole factor times the level";
  EXPECT_EQ(lc._iTotalRew, lc._iLvlRew + lc._iTimerRew);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 500 + lc._iTotalRew) << "added the moment the panel opens";
  EXPECT_EQ(lc.Text_TotalCoins->text, std::to_string(500 + lc._iTotalRew));
  EXPECT_EQ(StaticVariables::_iBestStars(3), t.bestAfter) << "the best is raised, never lowered";
  EXPECT_EQ(starsShown(lc), t.stars);
  // Allows 0.25 s before the stars, half a second for each and 0.1 s to spare: 1.85 s for three
  // stars, 0.85 s for one.
  g.run(0.25 + 0.5 * t.stars + 0.1);
  for (int i = 0; i < t.stars; ++i)
    EXPECT_FLOAT_EQ(lc._gStars[static_cast<std::size_t>(i)]->transform().localScale().x, 1.0f) << "star " << i + 1;
  // The stars ring under three clip names, so the counts are added up and the test does not depend
  // on which star uses which clip.
  EXPECT_EQ(started(g, "audio/star").size() + started(g, "audio/star1").size() + started(g, "audio/star2").size(),
            static_cast<std::size_t>(t.stars))
      << "one sound a star";
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 500 + lc._iTotalRew) << "the count-ups add nothing more";
}

// The rows sit on both sides of the limits at 15 and 20 s and on the limits themselves.
// SlowAfterThreeStars is the one row that earns fewer stars than are stored: 1 against 3, so the
// best must stay 3.
INSTANTIATE_TEST_SUITE_P(
    Table, StarBands,
    ::testing::Values(Timed{"JustBelow15", 14.9f, 0, 3, 100, "---- Got 3 Stars", 3},
                      // Exactly 15 s is no longer below 15: two stars.
                      Timed{"Exactly15", 15.0f, 0, 2, 50, "------ Got 2 Stars", 2},
                      Timed{"JustAbove15", 15.1f, 0, 2, 50, "------ Got 2 Stars", 2},
                      Timed{"JustBelow20", 19.9f, 0, 2, 50, "------ Got 2 Stars", 2},
                      Timed{"Exactly20", 20.0f, 0, 1, 25, "------ Got 1 Star", 1},
                      Timed{"Slow", 25.0f, 0, 1, 25, "------ Got 1 Star", 1},
                      Timed{"SlowAfterThreeStars", 25.0f, 3, 1, 25, "------ Got 1 Star", 3},
                      Timed{"TwoAfterOne", 17.0f, 1, 2, 50, "------ Got 2 Stars", 2},
                      Timed{"ThreeAfterTwo", 3.0f, 2, 3, 100, "---- Got 3 Stars", 3}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LevelComplete, APlayedLevelStopsTheTimerPaysAtOnceAndCountsUpToTheRewards) {
  test::Game g(1, test::solution(1));
  // No time is passed, so the panel reads what the timer really measured.
  LevelComplete& lc = openPanel(g);
  const float took = TimerHandler::_instance->TimeInSec;
  EXPECT_GT(took, 2.0f) << "the drive and the 2 s before the panel";
  EXPECT_LT(took, 15.0f);
  EXPECT_EQ(lc._iStars, 3);
  EXPECT_EQ(lc._iTimerRew, 100);
  EXPECT_EQ(StaticVariables::_iBestStars(1), 3);
  EXPECT_EQ(lc.Text_LvlNum->text, "LEVEL 1");
  // Paid in full before a single number has counted.
  EXPECT_EQ(StaticVariables::_iTotalCoins(), lc._iTotalRew);
  EXPECT_EQ(lc.Text_TotalRew->text, "0");
  EXPECT_EQ(g.logged("---- Old Val :::: 0", bl::LogLevel::Info), 1);
  EXPECT_EQ(g.logged("----- FillAmount :::: 0.12", bl::LogLevel::Info), 1);

  // The look at the half-counted number has to fall before 0.4 s: by then the level reward is on
  // its way while the timer reward still reads 0. The next run takes the total to 1.75 s, when all
  // counts have ended.
  g.run(0.25);
  const int midway = std::stoi(lc.Text_LvlRew->text);
  EXPECT_GT(midway, 0) << "counting";
  EXPECT_LT(midway, lc._iLvlRew);
  EXPECT_EQ(lc.Text_TimerRew->text, "0") << "the timer reward waits 0.4 s";
  g.run(1.5);
  EXPECT_EQ(lc.Text_LvlRew->text, std::to_string(lc._iLvlRew));
  EXPECT_EQ(lc.Text_TimerRew->text, "100");
  EXPECT_EQ(lc.Text_TotalRew->text, std::to_string(lc._iTotalRew));
  EXPECT_FLOAT_EQ(TimerHandler::_instance->TimeInSec, took) << "the timer stopped";
  EXPECT_EQ(StaticVariables::_iTotalCoins(), lc._iTotalRew);

  // The sounds: the player's fanfare, and a few coin ticks, never two in a frame.
  EXPECT_EQ(started(g, "audio/fanfare").size(), 1u);
  const auto ticks = started(g, "audio/coin_tick");
  EXPECT_GE(ticks.size(), 3u);
  EXPECT_LE(ticks.size(), 6u);
  // A set keeps each frame once, so it matches the list in size only if no two ticks share a
  // frame.
  std::set<std::uint64_t> frames;
  for (const auto& t : ticks) frames.insert(t.frame);
  EXPECT_EQ(frames.size(), ticks.size());
}

// The panel is opened directly, without playing the level, because only the draw matters. Dividing
// the reward by the level gives the factor back: 246 on level 3 is a factor of 82. The 27 openings
// must yield more than ten different factors.
TEST(LevelComplete, TheLevelRewardIsAWholeFactorFrom75To124TimesTheLevel) {
  std::set<int> factors;
  for (int level = 1; level <= 9; ++level)
    for (std::uint64_t seed : {1u, 2u, 3u}) {
      test::Game g(level);
      // Level and seed together give a different number for each game, such as 204 for level 4
      // with seed 2, and the same numbers on every run.
      g.engine.random().setSeed(seed * 100 + static_cast<std::uint64_t>(level));
      g.run(0.2);
      g.ui().call("Levelcomplete");
      const LevelComplete& lc = *LevelComplete::_instance;
      EXPECT_EQ(lc._iLvlRew % level, 0) << "level " << level;
      const int factor = lc._iLvlRew / level;
      EXPECT_GE(factor, 75) << "level " << level;
      EXPECT_LE(factor, 124) << "level " << level;
      factors.insert(factor);
    }
  EXPECT_GT(factors.size(), 10u) << "drawn, not fixed";
}

// From level 10 on the bar moves by a drawn step of 18 to 29, both ends
// included. Each opening of the panel draws afresh; the bar is emptied first
// so that no opening fills it.
TEST(LevelComplete, FromLevelTenTheFillStepIsAWholeDrawFrom18To29) {
  std::map<int, int> seen;  // step, times drawn
  for (int level : {10, 11, 27, test::levelCount()}) {
    SCOPED_TRACE("level " + std::to_string(level));
    test::Game g(level);
    g.engine.random().setSeed(static_cast<std::uint64_t>(level) * 7919u);
    g.run(0.2);
    ASSERT_EQ(g.gm().level(), level);
    for (int opening = 0; opening < 18; ++opening) {
      LevelComplete::_fFillVal(40);
      g.ui().Levelcompletepanel->setActive(false);
      g.ui().call("Levelcomplete");
      const LevelComplete& lc = *LevelComplete::_instance;
      const float step = LevelComplete::_fFillVal() - 40;
      ASSERT_EQ(step, std::floor(step)) << "a whole step";
      const int whole = static_cast<int>(step);
      EXPECT_GE(whole, 18);
      EXPECT_LE(whole, 29);
      EXPECT_EQ(lc.Text_fillamount->text, std::to_string(40 + whole) + "%");
      ++seen[whole];
    }
  }
  EXPECT_GT(seen.size(), 1u) << "drawn, not fixed";
  EXPECT_EQ(seen.count(18), 1u) << "the lowest step comes up";
  EXPECT_EQ(seen.count(29), 1u) << "and so does the highest";
}

// Levels 1 to 9 in a row from a fresh store, each through the NEXT button:
// 12 more each, and the ninth fills the bar and opens the chest room.
TEST(LevelComplete, TheFillBarGrowsTwelveALevelAndTheNinthOpensTheChestRoom) {
  test::Game g(1, test::solution(1));
  int balance = 0;
  for (int level = 1; level <= 9; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    if (level > 1) {
      g.touch(centreOf("Btn_NextLevel"), true);
      g.run(2.0 / 60);
      ASSERT_EQ(g.gm().level(), level) << "NEXT built the next level";
      playNext(g, level);
    }
    LevelComplete& lc = openPanel(g);
    ASSERT_TRUE(panelOpen(g));
    balance += g.ui().coins + lc._iTotalRew;  // the road coins' claim, then the panel's rewards
    EXPECT_EQ(StaticVariables::_iTotalCoins(), balance);
    EXPECT_EQ(StaticVariables::_iBestStars(level), lc._iStars);
    EXPECT_FLOAT_EQ(LevelComplete::_fFillVal(), 12.0f * static_cast<float>(level)) << "stored at once";
    const float before = 0.12f * static_cast<float>(level - 1);
    EXPECT_NEAR(lc._IfillImage->fillAmount, before, 1e-5) << "the bar starts where it stood";
    if (level < 9) {
      EXPECT_EQ(lc.Text_fillamount->text, std::to_string(12 * level) + "%");
      g.run(2.1);
      EXPECT_NEAR(lc._IfillImage->fillAmount, 0.12f * static_cast<float>(level), 1e-5);
      EXPECT_FALSE(lc.Fill_Group->enabled());
      EXPECT_FALSE(g.ui().Obj_MagicCards->activeSelf());
      continue;
    }
    // 108: a full bar, shown as 100%; the room opens 1.5 + 1.3 s after the panel.
    EXPECT_EQ(lc.Text_fillamount->text, "100%");
    EXPECT_FLOAT_EQ(lc._ffillamount, 1.0f);
    g.run(1.5 + 1.0 / 60);
    EXPECT_TRUE(lc.Fill_Group->enabled()) << "the bar's animation plays";
    EXPECT_FALSE(lc.Text_fillamount->gameObject().activeSelf());
    EXPECT_NEAR(lc._IfillImage->fillAmount, 0.96f + 0.04f * 0.5f / 1.0f, 0.02f) << "half way through its last second";
    EXPECT_EQ(g.engine.system<bl::AudioSystem>()->started().back().clip, "audio/magic") << "the chest-room entry sound";
    g.run(1.2);
    EXPECT_FALSE(g.ui().Obj_MagicCards->activeSelf()) << "not before 2.8 s";
    EXPECT_FLOAT_EQ(LevelComplete::_fFillVal(), 108.0f);
    g.run(0.15);
    EXPECT_TRUE(g.ui().Obj_MagicCards->activeInHierarchy());
    EXPECT_TRUE(lc.Text_fillamount->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(LevelComplete::_fFillVal(), 0.0f) << "what went beyond 100 is dropped";
    // A prize, then back to the panel: it shows the balance with the prize.
    g.run(0.5);
    g.touch(centreOf("Chest1"), true);
    g.run(1.0);
    ASSERT_GT(StaticVariables::_iTotalCoins(), balance);
    g.ui().Call_MagicCardsPage(false);
    EXPECT_EQ(lc.Text_TotalCoins->text, std::to_string(StaticVariables::_iTotalCoins()));
  }
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 10);
}

// An older level played again and won: the unlocked level stays, and NEXT
// goes on to it, not to the level after the one replayed.
struct Replay {
  const char* name;
  int selected, unlocked;
};
void PrintTo(const Replay& r, std::ostream* os) { *os << r.name; }
class Replayed : public ::testing::TestWithParam<Replay> {};

TEST_P(Replayed, KeepsTheUnlockedLevelAndNextGoesToIt) {
  const Replay& r = GetParam();
  test::Game g(r.selected, test::solution(r.selected));
  // Has to be stored before the win, because the win is what could raise it.
  StaticVariables::_iUnlockedLevels(r.unlocked);
  openPanel(g);
  ASSERT_TRUE(panelOpen(g));
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), r.unlocked);
  EXPECT_EQ(g.logged("---- Unlocked Level ::: " + std::to_string(r.unlocked + 1)), 0);
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), r.selected) << "until NEXT";
  // Counted just before the tap, so the check below shows that NEXT loads the scene exactly once.
  const int loads = g.engine.sceneLoads();
  g.touch(centreOf("Btn_NextLevel"), true);
  g.run(2.0 / 60);
  EXPECT_EQ(g.engine.sceneLoads(), loads + 1);
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), r.unlocked);
  EXPECT_EQ(g.gm().level(), r.unlocked) << "the highest unlocked level is built";
  EXPECT_EQ(g.logged("---- Next Level:::: " + std::to_string(r.unlocked), bl::LogLevel::Info), 1);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), r.unlocked);
}

INSTANTIATE_TEST_SUITE_P(Table, Replayed,
                         ::testing::Values(Replay{"ThreeOfSeven", 3, 7}, Replay{"FirstOfAll", 1, test::levelCount()},
                                           Replay{"TwelveOfForty", 12, 40}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LevelComplete, AStoredLevelOutsideTheListIsPaidAndStarredAsTheLevelBuilt) {
  const int outside = test::levelCount() + 1;
  test::Game g(outside, test::solution(1));
  ASSERT_EQ(g.gm().level(), 1) << "level 1 is built";
  LevelComplete& lc = openPanel(g);
  EXPECT_EQ(lc.Text_LvlNum->text, "LEVEL 1");
  EXPECT_FLOAT_EQ(LevelComplete::_fFillVal(), 12.0f) << "the step of a level below 10";
  EXPECT_GE(lc._iLvlRew, 75);
  EXPECT_LE(lc._iLvlRew, 124);
  EXPECT_EQ(StaticVariables::_iBestStars(1), 3);
  EXPECT_EQ(StaticVariables::_iBestStars(outside), 0);
}

TEST(LevelComplete, WithoutTheSoundPlayerThePanelPaysFillsAndOpensTheChestRoomInSilence) {
  test::Game g(1, test::solution(1));
  // With 96 stored, the 12 of level 1 makes 108, so a single win is enough to fill the bar and
  // open the chest room.
  LevelComplete::_fFillVal(96);
  bl::destroy(SoundManager::_instance->gameObject());
  // One frame is run so that the destroyed player is gone before the level is won.
  g.run(1.0 / 60);
  ASSERT_FALSE(SoundManager::live());
  LevelComplete& lc = openPanel(g);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), lc._iTotalRew);
  // Covers the 2.8 s until the room opens and the count-ups as well.
  g.run(3);
  EXPECT_TRUE(g.ui().Obj_MagicCards->activeInHierarchy());
  EXPECT_EQ(LevelComplete::_fFillVal(), 0.0f);
  EXPECT_EQ(lc.Text_TotalRew->text, std::to_string(lc._iTotalRew));
  for (const char* clip : {"audio/fanfare", "audio/magic", "audio/coin_tick"})
    EXPECT_TRUE(started(g, clip).empty()) << clip;
  // The stars' own source on the panel still rings.
  EXPECT_EQ(started(g, "audio/star").size(), 1u);
}

}  // namespace
