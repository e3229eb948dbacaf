// The heads-up restart button and the fail page's pictures, played through
// the real gameplay scene with a finger on the screen.
#include <gtest/gtest.h>

#include "hud/timer_handler.hpp"

#include "audio/sound_manager.hpp"
#include "hud/level_complete.hpp"
#include "hud/level_fail.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/listener.hpp"
#include "platform/render/sprite_recipes.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

namespace {

// Plays the restart, failure, settings, bonus, skip and next-level flows in the running game and
// checks what the pages show against the stored values. The tests let time run until a page or
// state appears, then touch a control at the centre of its current screen rectangle or call an
// operation by name. The scene load counter, read before and after, tells a reload from a mere
// change of page. A control name that finds nothing fails the test and gives a zero point, so the
// null pointer is not followed.
bl::Vec2 centreOf(const std::string& name) {
  bl::GameObject* go = bl::find(name);
  EXPECT_NE(go, nullptr) << name;
  if (!go) return {};
  const bl::Rect r = go->getComponent<bl::RectLayout>()->screenRect();
  return r.centre();
}

TEST(Hud, TheRestartButtonStartsTheLevelAgainAtOnce) {
  test::Game g(2);
  g.run(0.5);
  const int loads = g.engine.sceneLoads();
  g.touch(centreOf("RestartButton"), true);
  g.run(0.1);
  EXPECT_EQ(g.engine.sceneLoads(), loads + 1) << "a tap reloads the level";
  EXPECT_EQ(g.gm().level(), 2) << "the same level";
  EXPECT_EQ(g.state(), GameManager::e_GameState::GamePlay);
}

// The touch follows the win at once, before the complete panel opens, so no page covers the button
// yet and the refusal must come from the game state. The load count has to stay the same.
TEST(Hud, TheRestartButtonLeavesAFinishedLevelToItsPages) {
  test::Game g(1, test::solution(1));
  g.runUntil([&] { return g.state() == GameManager::e_GameState::LC; });
  ASSERT_EQ(g.state(), GameManager::e_GameState::LC);
  const int loads = g.engine.sceneLoads();
  g.touch(centreOf("RestartButton"), true);
  g.run(0.1);
  EXPECT_EQ(g.engine.sceneLoads(), loads);
}

// A crash of the first car into the second, on level 3.
const char* kCrash = R"([{"at": 0.2, "drag": {"ground": [[-6, -10], [-6, -4], [-1, -6], [0, -10]], "seconds": 1.0}}])";

// The page is looked up afresh at each check because it may not be there until the crash, and the
// null test has to come before activeInHierarchy. The pictures are noted after two frames and the
// smiley is compared again a second later, which would expose a new draw on a later frame.
TEST(FailPage, PicksItsPicturesOnceAScene) {
  test::Game g(3, kCrash);
  g.runUntil([&] { return bl::find("LevelFailPage") && bl::find("LevelFailPage")->activeInHierarchy(); }, 6);
  g.run(2.0 / 60);  // its first frame: the pictures are picked
  ASSERT_TRUE(LevelFail::instance) << "the fail page opened";
  const LevelFail& page = *LevelFail::instance;
  const auto caption = page.mytag->sprite, smiley = page.mysmileytag->sprite;
  ASSERT_TRUE(caption && smiley);
  EXPECT_NE(std::find(page.tags.begin(), page.tags.end(), caption), page.tags.end());
  EXPECT_NE(std::find(page.smileytags.begin(), page.smileytags.end(), smiley), page.smileytags.end());
  // Its own size: the picture's native size.
  auto params = std::dynamic_pointer_cast<const bl::SpriteParams>(smiley->decoded(bl::Sprite::kAssetKind));
  // The cast gives null when the decoded asset is not SpriteParams, so the test stops here before
  // reading its size.
  ASSERT_TRUE(params);
  EXPECT_EQ(page.mysmileytag->getComponent<bl::RectLayout>()->sizeDelta.x, params->size.x);
  // Mid-entrance the buttons are still growing; a second later every element is shown.
  EXPECT_LT(bl::find("RetryButton")->transform().localScale().x, 1.0f);
  g.run(1);
  EXPECT_EQ(page.mysmileytag->sprite, smiley) << "showing the page longer keeps its pictures";
  for (const char* name : {"Card", "Caption", "Smiley", "RetryButton"})
    EXPECT_FLOAT_EQ(bl::find(name)->transform().localScale().x, 1.0f) << name;
  EXPECT_FLOAT_EQ(bl::find("Reason")->getComponent<bl::Text>()->color.a, 1.0f);
}

// A level replayed through the level select (other than the unlocked one)
// cannot be skipped, so its fail page offers the retry alone, in the middle.
class FailButtons : public ::testing::TestWithParam<int> {};

// Level 3 is played throughout. An unlocked level of 3 lets a skip move on, 5 makes this a replay,
// and 1 stands for a game that started over after level 3 had been played.
TEST_P(FailButtons, OfferASkipOnlyWhereASkipMovesOn) {
  const int unlocked = GetParam();
  test::Game g(3, kCrash);
  // Level 3 after the game started again at level 1 is above the unlocked level.
  StaticVariables::_iUnlockedLevels(test::levelCount());
  // The order of the two writes matters: the first raises the highest level reached, which stays
  // up when this one lowers the unlocked level.
  StaticVariables::_iUnlockedLevels(unlocked);
  g.runUntil([&] { return bl::find("LevelFailPage") && bl::find("LevelFailPage")->activeInHierarchy(); }, 6);
  g.run(1.5);
  ASSERT_EQ(g.state(), GameManager::e_GameState::LF);
  const bool canSkip = unlocked == 3;
  EXPECT_EQ(bl::find("SkipButton") != nullptr, canSkip);
  const bl::Rect card = bl::find("Card")->getComponent<bl::RectLayout>()->screenRect();
  const float retryX = centreOf("RetryButton").x;
  if (canSkip) EXPECT_LT(retryX, card.centre().x) << "beside the skip";
  else EXPECT_NEAR(retryX, card.centre().x, 1.0f) << "alone, in the middle";
}

INSTANTIATE_TEST_SUITE_P(Table, FailButtons, ::testing::Values(3, 5, 1));

}  // namespace

namespace {

// The drag is a JSON list of [x, z] ground points, which the test wraps in a single action
// starting at 0.2 s. The expected sentence is compared as a whole, letter for letter.
struct Why {
  const char* name;
  int level;
  std::string drag;  // ground points
  std::string says;
};
void PrintTo(const Why& w, std::ostream* os) { *os << w.name; }

class FailReason : public ::testing::TestWithParam<Why> {};

TEST_P(FailReason, SaysWhatHappenedInOneLine) {
  test::Game g(GetParam().level, "[" + test::drag(0.2, GetParam().drag) + "]");
  g.runUntil([&] { return bl::find("LevelFailPage") && bl::find("LevelFailPage")->activeInHierarchy(); }, 8);
  ASSERT_EQ(g.state(), GameManager::e_GameState::LF);
  ASSERT_TRUE(g.ui().Text_FailReason);
  EXPECT_EQ(g.ui().Text_FailReason->text, GetParam().says);
}

// The first path cuts across to (0, -10), where the second car starts. The second ends at (0, 16),
// while the hint test drives this car to (-6, 16). The third stops at z = 0, short of the bay.
INSTANTIATE_TEST_SUITE_P(
    Table, FailReason,
    ::testing::Values(Why{"Crash", 3, "[[-6, -10], [-6, -4], [-1, -6], [0, -10]]",
                          "The car on the blue path hit the car on the red path."},
                      Why{"AnotherCarsBay", 3, "[[-6, -10], [-6, 0], [0, 6], [0, 16]]",
                          "The car on the blue path took the red bay."},
                      Why{"ShortOfItsBay", 1, "[[0, -10], [0, 0]]", "The car on the blue path stopped short of its bay."}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

TEST(Settings, OpensFromTheHeadsUpDisplayStoresEachSliderAtOnceAndCloses) {
  test::Game g(2);
  g.run(0.3);
  g.touch(centreOf("SettingsButton"), true);
  g.run(0.2);
  ASSERT_TRUE(g.ui().Obj_Settings->activeInHierarchy()) << "the gear opens the page";
  auto buttonSounds = [&] {
    int n = 0;
    for (const bl::StartedClip& c : g.engine.system<bl::AudioSystem>()->started()) n += c.clip == "audio/button";
    return n;
  };
  EXPECT_EQ(buttonSounds(), 1) << "with the button sound";
  // Every slider shows the stored level: 1 on a first run.
  bl::GameObject* sound = bl::find("SoundSlider");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->getComponent<bl::Slider>()->value(), 1.0f);
  // The left end of the sound and vibration sliders: 0, stored at once.
  const bl::Rect r = sound->getComponent<bl::RectLayout>()->screenRect();
  // The touch lands on the slider's left edge at half height, which has to read as its lowest
  // value.
  g.touch({r.x, r.y + r.h / 2}, true);
  g.run(0.1);
  EXPECT_EQ(StaticVariables::_fSoundStatus(), 0.0f);
  EXPECT_EQ(bl::AudioListener::volume(), 0.0f) << "the sound level is the listener's volume at once";
  const bl::Rect v = bl::find("VibrationSlider")->getComponent<bl::RectLayout>()->screenRect();
  g.touch({v.x, v.y + v.h / 2}, true);
  g.run(0.1);
  EXPECT_EQ(StaticVariables::_fVibrationStatus(), 0.0f);
  EXPECT_EQ(StaticVariables::_fMusicStatus(), 1.0f) << "the music slider was not touched";
  // RATE US asks the device to open the store's page of the app, and stores nothing.
  const auto keysBefore = g.store.keys();
  g.touch(centreOf("RateButton"), true);
  g.run(0.1);
  ASSERT_EQ(g.device().openedUrls().size(), 1u);
  EXPECT_EQ(g.device().openedUrls()[0], "market://details?id=" + bl::Device::appId());
  // The earlier key list was taken after both sliders had been stored, so their keys are in it and
  // a new one could come only from the steps since. Key names are compared, not values.
  EXPECT_EQ(g.store.keys(), keysBefore);
  g.touch(centreOf("CloseButton"), true);
  g.run(0.2);
  EXPECT_FALSE(g.ui().Obj_Settings->activeInHierarchy());
  // The total is one click from the gear and one from the close button, so the slider touches must
  // add none either.
  EXPECT_EQ(buttonSounds(), 2) << "RATE US has no button sound of its own";
  EXPECT_EQ(g.state(), GameManager::e_GameState::GamePlay) << "the level was never touched";
}

}  // namespace

namespace {

TEST(FailPage, OpensWithTheFailSoundAfterEveryOtherSoundStops) {
  test::Game g(3, kCrash);
  g.run(0.1);
  ASSERT_TRUE(SoundManager::live());
  // Measured before the crash, so that the later check can ask for less than half of the real
  // playing volume instead of a fixed number.
  const float playing = SoundManager::live()->Sound_PlayBG->volume;
  g.runUntil([&] { return bl::find("LevelFailPage") && bl::find("LevelFailPage")->activeInHierarchy(); }, 6);
  ASSERT_TRUE(SoundManager::live());
  const SoundManager& sm = *SoundManager::live();
  ASSERT_TRUE(sm.Sound_LF);
  EXPECT_TRUE(sm.Sound_LF->isPlaying());
  EXPECT_NE(std::find(sm.Audio_Fail.begin(), sm.Audio_Fail.end(), sm.Sound_LF->clip), sm.Audio_Fail.end())
      << "one of the fail clips";
  // The music goes on under the page, quieter, so that a retry takes it up.
  ASSERT_TRUE(sm.Sound_PlayBG->isPlaying());
  EXPECT_LT(sm.Sound_PlayBG->volume, 0.5f * playing);
}

// Level 6's stored solution picks up three road coins: the bonus page comes
// before the level-complete panel, and what it shows is what the balance gains.
struct Claim {
  // The operation is called on the page by its name, and times is the factor it applies to the
  // coins collected: 3 coins give 3 for the plain claim and 15 for the video.
  const char* name;
  const char* op;
  int times;
};
void PrintTo(const Claim& c, std::ostream* os) { *os << c.name; }
class BonusClaim : public ::testing::TestWithParam<Claim> {};

TEST_P(BonusClaim, GivesWhatItShowsOnceThenTheCompletePanelFollows) {
  test::Game g(6, test::solution(6));
  g.runUntil([&] { return g.state() == GameManager::e_GameState::LC; });
  ASSERT_EQ(g.ui().coins, 3);
  EXPECT_EQ(g.ui().coinscount->text, "+3") << "the pill counts the level's coins, not the balance";
  const int balance = StaticVariables::_iTotalCoins();
  g.run(2.1);
  ASSERT_TRUE(g.ui().Obj_BonusLC->activeSelf());
  EXPECT_FALSE(g.ui().Levelcompletepanel->activeSelf());
  EXPECT_EQ(g.ui().bonusCollectedcoins_text->text, "+3");
  const float time = TimerHandler::_instance->TimeInSec;
  // Three claims in a row must pay once. In the video row the closing Claimcoins is a different
  // operation from the first, so the two have to share one guard: the gain stays 15 and does not
  // become 18.
  g.ui().call(GetParam().op);
  g.ui().call(GetParam().op);  // a second tap claims nothing more
  g.ui().call("Claimcoins");
  const int gain = 3 * GetParam().times;
  EXPECT_EQ(g.ui().bonusCollectedcoins_text->text, "+" + std::to_string(gain));
  EXPECT_EQ(StaticVariables::_iTotalCoins(), balance + gain);
  // The page closes and the panel opens within this time after the claim. The panel adds its own
  // rewards as it opens, so the balance then holds the claim and the rewards together.
  g.run(1.1);
  EXPECT_FALSE(g.ui().Obj_BonusLC->activeSelf());
  ASSERT_TRUE(g.ui().Levelcompletepanel->activeSelf());
  ASSERT_TRUE(LevelComplete::_instance);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), balance + gain + LevelComplete::_instance->_iTotalRew);
  EXPECT_FLOAT_EQ(TimerHandler::_instance->TimeInSec, time) << "the bonus page's wait costs no stars";
}

INSTANTIATE_TEST_SUITE_P(Table, BonusClaim,
                         ::testing::Values(Claim{"Claim", "Claimcoins", 1}, Claim{"Video", "Watchvideo_Claimcoins", 5}),
                         [](const auto& i) { return std::string(i.param.name); });

// The first pair of levels is the state before the skip, the second pair the stored values
// expected after it. Where reloads is false the request must leave both the levels and the scene
// alone.
struct Skip {
  const char* name;
  int level, unlocked;
  int selectedAfter, unlockedAfter;
  bool reloads;
};
void PrintTo(const Skip& s, std::ostream* os) { *os << s.name; }
class LevelSkip : public ::testing::TestWithParam<Skip> {};

TEST_P(LevelSkip, MovesOnOnlyFromTheHighestUnlockedLevel) {
  const Skip& s = GetParam();
  test::Game g(s.level);
  StaticVariables::_iUnlockedLevels(s.unlocked);
  g.run(0.2);
  const int loads = g.engine.sceneLoads();
  // The operation is called by name while the level is still being played, so the rule is tested
  // without a failure or a skip button.
  g.ui().call("Call_SkipLevelSuccess");
  g.run(0.1);
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), s.selectedAfter);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), s.unlockedAfter);
  EXPECT_EQ(g.engine.sceneLoads(), loads + (s.reloads ? 1 : 0));
}

// From 7 with 7 unlocked both values become 8; from 4 with 7 unlocked both stay; from the last
// level both go back to 1.
INSTANTIATE_TEST_SUITE_P(Table, LevelSkip,
                         ::testing::Values(Skip{"FromTheHighest", 7, 7, 8, 8, true},
                                           Skip{"FromBelowTheHighest", 4, 7, 4, 7, false},
                                           Skip{"FromTheLastStartsAgain", test::levelCount(), test::levelCount(), 1, 1, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// No time is run between the calls and the checks, so the pages must switch within the call
// itself.
TEST(IngameUi, ClosingTheNewCarOfferOpensTheCompletePanel) {
  test::Game g(2);
  g.run(0.2);
  g.ui().call("Call_NewSkinPage", bl::Arg{true});
  EXPECT_TRUE(g.ui().Obj_NewSkin->activeSelf());
  g.ui().call("Call_NewSkinPage", bl::Arg{false});
  EXPECT_FALSE(g.ui().Obj_NewSkin->activeSelf());
  EXPECT_TRUE(g.ui().Levelcompletepanel->activeSelf());
}

}  // namespace

namespace {

struct Next {
  const char* name;
  int level;
  int then;
};
void PrintTo(const Next& n, std::ostream* os) { *os << n.name; }
class NextLevel : public ::testing::TestWithParam<Next> {};

// A win may lead through the new car offer and then the bonus page before the panel opens. The
// test deals with whichever of them appears, in that order, so the same body serves both rows.
TEST_P(NextLevel, TheCompletePanelsButtonBuildsTheNextLevel) {
  test::Game g(GetParam().level, test::solution(GetParam().level));
  // The level played is made the highest unlocked, because NEXT goes to the unlocked level. The
  // win then has to raise it, from 1 to 2 in the first row.
  StaticVariables::_iUnlockedLevels(GetParam().level);
  g.runUntil([&] { return g.ui().Levelcompletepanel->activeInHierarchy() || g.ui().Obj_NewSkin->activeInHierarchy(); }, 12);
  // Level 10 and every later multiple of 7 offer a new car first; going on from the offer opens the panel.
  if (g.ui().Obj_NewSkin->activeInHierarchy()) {
    // The button's position is read after this second, since centreOf gives where it is at the
    // moment of the call.
    g.run(1);
    g.touch(centreOf("Btn_Continue"), true);
    g.run(0.1);
  }
  // Road coins collected: their bonus page first, claimed by its button.
  g.runUntil([&] { return g.ui().Levelcompletepanel->activeInHierarchy() || g.ui().Obj_BonusLC->activeInHierarchy(); }, 4);
  if (g.ui().Obj_BonusLC->activeInHierarchy()) {
    g.run(1);
    g.touch(centreOf("Btn_Claim"), true);
    // Covers the delay between the claim and the panel, which the bonus test expects to be over
    // within 1.1 s.
    g.run(1.2);
  }
  ASSERT_TRUE(g.ui().Levelcompletepanel->activeInHierarchy()) << "the level was completed";
  g.run(1);  // the panel's entrance
  EXPECT_EQ(bl::find("LevelNumber")->getComponent<bl::Text>()->text, "LEVEL " + std::to_string(GetParam().level));
  const int loads = g.engine.sceneLoads();
  g.touch(centreOf("Btn_NextLevel"), true);
  g.run(0.2);
  EXPECT_EQ(g.engine.sceneLoads(), loads + 1);
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), GetParam().then);
  EXPECT_EQ(g.gm().level(), GetParam().then);
}

// The last level has no successor, so its row expects level 1 instead of one more than the level
// played.
INSTANTIATE_TEST_SUITE_P(Table, NextLevel,
                         ::testing::Values(Next{"AfterTheFirst", 1, 2}, Next{"AfterTheLastStartsAgain", test::levelCount(), 1}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
