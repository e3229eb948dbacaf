// The ad controller and the facade through the real scenes, headless: the
// splash scene holds the ads prefab, so every game here starts there (and
// its controller's start-up) and reaches the gameplay scene after 12 s. The
// simulated network answers on game time, so every line comes at a fixed frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/ad_controller.hpp"
#include "ads/ad_manager.hpp"
#include "ads/ad_overlay.hpp"
#include "frontend/splash.hpp"
#include "hud/timer_handler.hpp"
#include "platform/ads/simulated.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"
#include "tests/support/probe.hpp"

namespace ads = bl::ads;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// The log from entry `from` on; error lines start with "! ".
Lines logSince(std::size_t from = 0) {
  // Returns copies, so a result stays as it was while the game logs on. The tests take
  // `entries().size()` as a mark before an act and pass it here afterwards; with nothing logged in
  // between the result is empty. The prefix lets one list comparison check both text and level.
  Lines out;
  const auto& entries = bl::Log::entries();
  for (std::size_t i = from; i < entries.size(); ++i)
    out.push_back((entries[i].level == bl::LogLevel::Error ? "! " : "") + entries[i].text);
  return out;
}
// Matches whole lines only, prefix included: an error line "Show Ad" is counted under "! Show Ad"
// and not under "Show Ad".
int count(const Lines& lines, const std::string& text) { return static_cast<int>(std::count(lines.begin(), lines.end(), text)); }

// Looked up in the given game's engine on each call, because every `start()` builds a new game and
// a kept reference would point into the old one.
ads::SimulatedNetwork& net(test::Game& g) { return *g.engine.system<ads::AdsServices>()->simulated(); }
// Asks for the live instance each time: a second ads prefab can take over in mid-test, and a
// reference kept from before would then name the replaced controller.
AdController_Single& controller() {
  EXPECT_NE(AdController_Single::live(), nullptr);
  return *AdController_Single::live();
}
// Empty when no full-screen ad is up, so `EXPECT_FALSE(onScreen(...))` reads as "nothing covers
// the game". Comparing the result with a plain format also works: an empty optional equals no
// format.
std::optional<ads::Format> onScreen(test::Game& g) {
  auto s = net(g).showing();
  return s ? std::optional<ads::Format>(s->format) : std::nullopt;
}

// The network's own wording, which the controller appends to its "failed to load with error: "
// lines; the tables below build their expected lines from these two strings.
const std::string kNoFill = "No fill: the network has no ad for this request.";
const std::string kOffline = "Network error: the device has no connection.";
// Taken from the splash's own constant, so that the expected times move with it if the wait is
// changed.
constexpr double kSplash = XMLMenu::kFirstSceneWait;

// Shared fixture. `start()` has to come first in each test: `game` is null until then, and the
// other helpers all work on it. The ad mode is not part of the game, which is why it is set before
// the game exists and put back after it is gone.
class Ads : public ::testing::Test {
 protected:
  // The mode is set through a free function and outlives the game. Without the reset a test that
  // ends in NoFill or Off would hand that mode to a later test that never calls `start()`, such as
  // the run counter's.
  void TearDown() override {
    game.reset();
    ads::setMode(ads::Mode::Fill);
  }
  // A game from the splash scene, the network in `mode` from its first request.
  test::Game& start(ads::Mode mode, int level = 1, int unlocked = 0) {
    // This must precede the construction of the game; set later, the start-up requests could meet
    // whatever mode was there before.
    ads::setMode(mode);
    game = std::make_unique<test::Game>(level, "[]", "splash");
    // Zero means that the unlocked levels stay as the new game has them; a level number is written
    // before any frame of the test has run.
    if (unlocked) StaticVariables::_iUnlockedLevels(unlocked);
    return *game;
  }
  // The network shows every full-screen ad it is asked for, for tests of what
  // follows a show; the pacing has tests of its own (Pacing below).
  void unpaced() { net(*game).setPacing({0, 0}); }
  // On past the splash, into a running level; returns the seconds it took.
  double toGameplay() {
    // The limit is one second more than the whole splash, so it is enough from any moment of the
    // splash. The returned time excludes the 0.1 s run below, which only gives the new scene its
    // first frames.
    const double t = game->runUntil([&] { return game->engine.activeSceneName() == "gameplay"; }, kSplash + 1);
    game->run(0.1);
    return t;
  }
  // A script whose actions are `actions` (a JSON array) moved `by` seconds later.
  void script(const std::string& actions, double by) {
    // The actions' times count from the call, while the player of the script goes by game time. An
    // action at 0.2, scripted when the game stands at 20 s with `by` 0, is moved to 20.2.
    auto list = nlohmann::json::parse(actions);
    for (auto& a : list) a["at"] = a["at"].get<double>() + game->now() + by;
    std::vector<bl::LoadError> errors;
    game->script = {};
    // A fatal failure in a helper returns from the helper alone, so a bad script is reported here
    // while the calling test continues.
    ASSERT_TRUE(bl::InputScript::parse("{\"actions\": " + list.dump() + "}", "script", game->script, errors));
  }
  // Presses the centre of the object's rectangle on screen, so the press goes the way of a
  // player's touch rather than straight to the button's handler. The two frames afterwards let the
  // press take effect before the caller reads the log; tests that time something from the tap have
  // to count them in.
  void tap(const std::string& name) {
    bl::GameObject* go = bl::find(name);
    ASSERT_NE(go, nullptr) << name;
    game->touch(go->getComponent<bl::RectLayout>()->screenRect().centre(), true);
    game->run(2.0 / 60);
  }
  // Owned here and released in `TearDown`, before the mode is reset.
  std::unique_ptr<test::Game> game;
};

// ---- start-up ----

const Lines kRequestsOnline = {"Requesting App Open ad.", "! Request_Banner", "Requesting Banner ad.",
                               "! Left_Request_Banner1", "Requesting Banner ad.", "Requesting Banner ad.",
                               "! Request_rewardedAd", "Requesting Rewarded ad.", "! Request_Interstitials1",
                               "Requesting Interstitial ad."};

// Takes the first list by value, so the shared request list stays unchanged for the next case that
// extends it.
Lines concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row for each network mode. The splash must take the same time in all of them; only the log
// and the app-open ad differ.
struct StartCase {
  const char* name;
  ads::Mode mode;
  Lines firstSecond;  // every line of the splash's first second
  bool appOpenShown;
};
// Found by GoogleTest through the type's namespace; a failing case is then printed by its name
// instead of as raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartUp : public Ads, public ::testing::WithParamInterface<StartCase> {};

// With a 12 s splash and one second already run, the gameplay scene is due after 12 - 1 + 2/60,
// about 11.033 s, and the tolerance is half a frame. A network answer that held up the scene by
// even one frame would fail the case.
TEST_P(StartUp, RequestsTheStartListInOrderAndReachesTheGameAtTwelveSeconds) {
  const StartCase& c = GetParam();
  start(c.mode);
  game->run(1);
  // Compares the log from its first entry, in order and in full, so an extra line, a missing one
  // or two swapped requests all fail.
  EXPECT_EQ(logSince(), c.firstSecond);
  // Taken after the first second, so that the counts below see only what the rest of the splash
  // and the level write.
  const std::size_t mark = bl::Log::entries().size();
  // The wait's routine resumes in the frame after 12 s and the load comes a frame later.
  EXPECT_NEAR(toGameplay(), kSplash - 1 + 2.0 / 60, 0.5 / 60) << "the same moment, whatever the network does";
  EXPECT_EQ(onScreen(*game), c.appOpenShown ? std::optional(ads::Format::AppOpen) : std::nullopt);
  EXPECT_EQ(count(logSince(mark), "App open ad opened."), c.appOpenShown ? 1 : 0);
  if (c.appOpenShown) {
    // The ad has been up for about 0.1 s already, since `toGameplay()` runs that long after the
    // scene change; a run of the ad's full length therefore goes just past its close.
    game->run(ads::adSeconds(ads::Format::AppOpen));
    EXPECT_EQ(count(logSince(mark), "App open ad closed."), 1);
    EXPECT_FALSE(onScreen(*game));
    ASSERT_TRUE(TimerHandler::_instance);
    // Only the short rest after the close, about 0.1 s, may be on the level's clock. Had it run
    // under the ad, it would show the ad's seconds as well.
    EXPECT_LT(TimerHandler::_instance->TimeInSec, 0.2f) << "the level's timer waited under the ad";
    game->run(1);
    // The counterpart of the check above: after one more second the clock must have moved, so a
    // timer that stays stopped after the ad fails here.
    EXPECT_GT(TimerHandler::_instance->TimeInSec, 0.9f);
  }
  EXPECT_EQ(game->engine.activeSceneName(), "gameplay");
  EXPECT_EQ(GameManager::playedLevel(), 1);
}

const std::string kBannerPaid = "Banner ad received a paid event. (currency: USD, value: 1200";

// The requests go out together and the answers follow in the same order. Online there are six
// "Requesting" lines, three of them for banners, so NoFill gives six failures. Offline only the
// app-open ad, the rectangle and the rewarded ad are asked for, which leaves three requests and
// three failures.
INSTANTIATE_TEST_SUITE_P(
    Table, StartUp,
    ::testing::Values(
        StartCase{"Fill", ads::Mode::Fill,
                  concat(kRequestsOnline,
                         {"Initialization complete.", "App Open ad loaded. Please background the app and return.",
                          // right and left show once loaded; the rectangle, hidden by its loaded
                          // handler, is never on screen and records no impression
                          "Banner ad loaded.", "Banner ad recorded an impression.", kBannerPaid, "Banner ad loaded.",
                          "Banner ad recorded an impression.", kBannerPaid, "Banner ad loaded.",
                          "Rewarded ad loaded.", "Interstitial ad 1 loaded."}),
                  true},
        StartCase{"NoFill", ads::Mode::NoFill,
                  concat(kRequestsOnline,
                         {"Initialization complete.", "App open ad failed to load with error: " + kNoFill,
                          "Banner ad failed to load with error: " + kNoFill,
                          "Banner ad failed to load with error: " + kNoFill,
                          "Banner ad failed to load with error: " + kNoFill,
                          "Rewarded ad failed to load with error: " + kNoFill,
                          "Interstitial ad 1 failed to load with error: " + kNoFill}),
                  false},
        // No network: the guarded banners and the interstitial are not asked for.
        StartCase{"Off", ads::Mode::Off,
                  {"Requesting App Open ad.", "Requesting Banner ad.", "! Request_rewardedAd",
                   "Requesting Rewarded ad.", "Initialization complete.",
                   "App open ad failed to load with error: " + kOffline,
                   "Banner ad failed to load with error: " + kOffline,
                   "Rewarded ad failed to load with error: " + kOffline},
                  false}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- the app-open ad's four hours ----

struct FreshCase {
  // The case names give the clock time at the show: the ad loads at 10:00:00, and 3 h 59 min 59 s
  // later it is 13:59:59.
  const char* name;
  // How far the wall clock is moved between load and show; the game time between the two is the
  // same in each case.
  std::chrono::seconds sinceLoad;
  bool shown;
};
class AppOpenAge : public Ads, public ::testing::WithParamInterface<FreshCase> {};

// The ad is loaded at one wall-clock time and offered at another. The limit is exclusive: 3 h 59
// min 59 s still shows, exactly 4 h does not. The first case leaves one second to spare while some
// 11 s of splash follow, so it relies on the set clock not moving on with game time.
TEST_P(AppOpenAge, ShowsOnlyBeforeFourHoursOnTheWallClock) {
  start(ads::Mode::Fill);
  const auto ten = std::chrono::system_clock::time_point{} + 10h;
  // Set before the first frame is run, so that the load is stamped with this time and not with the
  // machine's.
  game->device().setLocalTime(ten);
  game->run(1);
  // Without this check the two cases that expect no ad would also pass if none had ever loaded.
  ASSERT_TRUE(controller().appOpenAd);
  game->device().setLocalTime(ten + GetParam().sinceLoad);
  toGameplay();
  // Here the splash offers the ad by itself; the test never calls the show.
  EXPECT_EQ(onScreen(*game).has_value(), GetParam().shown);
  EXPECT_EQ(game->engine.activeSceneName(), "gameplay") << "the game goes on either way";
}

INSTANTIATE_TEST_SUITE_P(Table, AppOpenAge,
                         ::testing::Values(FreshCase{"At135959", 3h + 59min + 59s, true},
                                           FreshCase{"At140000", 4h, false}, FreshCase{"Later", 30h, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the level skip and the rewards ----

TEST_F(Ads, ASkipThroughAWatchedRewardedAdUnlocksAndLoadsTheNextLevelOnce) {
  // Follows one skip from press to next level: the press sets the `RewardCallback` flag and opens
  // the video, and the reward, which comes with the close, unlocks level 8, loads it and clears
  // the flag. A second video then shows that the flag was used up.
  start(ads::Mode::Fill, 7, 7);
  toGameplay();
  game->run(ads::adSeconds(ads::Format::AppOpen));  // the app-open ad has closed
  // Read after the gameplay scene has loaded, so that the later check counts only loads caused by
  // the skip.
  const int loads = game->engine.sceneLoads();
  game->ui().SkipLevel();
  // The flag is how a waiting skip is remembered until the video ends; 1 means that one waits.
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 1);
  EXPECT_EQ(onScreen(*game), ads::Format::Rewarded);
  EXPECT_NE(game->ui().Text_FailReason->text, IngameUi::kNoVideo) << "a video plays: nothing to explain";
  // Stops 0.1 s short of the end to show that nothing is unlocked early. The 0.3 s run below then
  // passes the close by 0.2 s, enough for the reward and the scene load.
  game->run(ads::adSeconds(ads::Format::Rewarded) - 0.1);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 7) << "not before the ad closes";
  game->run(0.3);
  EXPECT_EQ(game->logged("Rewarded ad granted a reward: 10", bl::LogLevel::Info), 1);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 8);
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), 8);
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 0);
  // Exactly one more load: a reward handled twice would unlock or load once too often.
  EXPECT_EQ(game->engine.sceneLoads(), loads + 1);
  EXPECT_EQ(GameManager::playedLevel(), 8);
  // Each granted rewarded ad adds 150 to `CC`, whoever asked for it; the second video below brings
  // it to 300.
  EXPECT_EQ(bl::Prefs::getInt("CC"), 150);

  // The close asked for the next rewarded ad; a second reward (another
  // trigger) pays again but skips nothing.
  game->run(1);
  // The controller can hold an ad that has already been shown, so a non-null field is not enough;
  // the second show needs one that can still play.
  ASSERT_TRUE(controller().rewardedAd && controller().rewardedAd->canShowAd());
  AdManager::Instance()->ShowRewarded();
  game->run(ads::adSeconds(ads::Format::Rewarded) + 0.2);
  EXPECT_EQ(game->logged("Rewarded ad closed.", bl::LogLevel::Info), 2);
  // Still one after two closed videos, which proves that the second reward did not enter the skip
  // path.
  EXPECT_EQ(game->logged("----- Watch to Skip", bl::LogLevel::Info), 1);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 8);
  EXPECT_EQ(bl::Prefs::getInt("CC"), 300);
}

// A skip belongs to the video it asked for: closed early, or with no video to
// show, nothing waits, and a later video of another trigger skips nothing.
TEST_F(Ads, ARewardedAdClosedEarlyGrantsNothingAndCancelsTheSkip) {
  // Three videos in turn: one closed early, one played to the end for another trigger, and one
  // played to the end for a new skip. Only the last may move the level, from 3 to 4.
  start(ads::Mode::Fill, 3, 3);
  toGameplay();
  game->run(ads::adSeconds(ads::Format::AppOpen));
  // From here on a shown ad is closed early, after 3 s; the run of 3.2 s below takes the test just
  // past that.
  net(*game).setShowPolicy({true, 3.0});
  game->ui().SkipLevel();
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 1) << "the skip waits for its video";
  game->run(3.2);
  EXPECT_EQ(game->logged("Rewarded ad closed.", bl::LogLevel::Info), 1);
  EXPECT_EQ(game->logged("----- Watch to Skip", bl::LogLevel::Info), 0);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 3);
  EXPECT_EQ(bl::Prefs::getInt("CC"), 0);
  // The flag must fall on an early close too. Left at 1, it would let the next video of any
  // trigger skip the level.
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 0) << "closed early: the skip is over";

  // Back to the default policy, under which the ad runs its full time and grants its reward.
  net(*game).setShowPolicy({});
  game->run(1);  // the close asked for the next one
  AdManager::Instance()->ShowRewarded();  // the garage's video car, say
  game->run(ads::adSeconds(ads::Format::Rewarded) + 0.2);
  EXPECT_EQ(bl::Prefs::getInt("CC"), 150) << "that video pays";
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 3) << "but skips nothing";
  EXPECT_EQ(GameManager::playedLevel(), 3);

  game->run(1);
  // Proves that the cancelled skip did no lasting harm: a new press sets the flag again and a
  // watched video uses it.
  game->ui().SkipLevel();  // asked again, and watched to the end
  game->run(ads::adSeconds(ads::Format::Rewarded) + 0.2);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 4);
  EXPECT_EQ(GameManager::playedLevel(), 4);
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 0);
}

// Both rows leave the player without a video, but by different ways: with NoFill the network is
// there and has no ad, with Off there is no connection.
struct NoVideoCase {
  const char* name;
  ads::Mode mode;
  // Every line the press itself writes, read before another frame runs.
  Lines logged;  // by the press
};
void PrintTo(const NoVideoCase& c, std::ostream* os) { *os << c.name; }
class SkipWithoutVideo : public Ads, public ::testing::WithParamInterface<NoVideoCase> {};

// The first half checks the press without a video: a reason on the page, no flag left. The second
// half plays a video for another trigger, because a flag left behind would show itself only then,
// as a skipped level.
TEST_P(SkipWithoutVideo, SaysSoAndLeavesNothingWaiting) {
  start(GetParam().mode, 5, 5);
  toGameplay();
  // The start-up has logged failures of its own; the mark keeps them out of the comparison.
  const std::size_t mark = bl::Log::entries().size();
  game->ui().SkipLevel();
  EXPECT_EQ(logSince(mark), GetParam().logged);
  EXPECT_FALSE(onScreen(*game));
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 0);
  ASSERT_TRUE(game->ui().Text_FailReason);
  EXPECT_EQ(game->ui().Text_FailReason->text, IngameUi::kNoVideo) << "the fail page says why nothing plays";

  ads::setMode(ads::Mode::Fill);
  // Offline the press asks for nothing, so the ad that the second half needs is requested here,
  // now that the network has one.
  controller().Request_RewardedAds();
  game->run(1);
  AdManager::Instance()->ShowRewarded();  // a video for another trigger
  game->run(ads::adSeconds(ads::Format::Rewarded) + 0.2);
  // Makes sure that a video really ran to its close; otherwise the unchanged level below would
  // prove nothing.
  EXPECT_EQ(game->logged("Rewarded ad closed.", bl::LogLevel::Info), 1);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 5);
  EXPECT_EQ(GameManager::playedLevel(), 5);
}

// With NoFill the press also asks for a new ad, so a later press may succeed. Offline it writes no
// line at all, and the text on the fail page is the only sign.
INSTANTIATE_TEST_SUITE_P(
    Table, SkipWithoutVideo,
    ::testing::Values(NoVideoCase{"NoFill", ads::Mode::NoFill,
                                  {"! Rewarded ad is not ready yet.", "! Request_rewardedAd", "Requesting Rewarded ad."}},
                      // No line without network.
                      NoVideoCase{"Offline", ads::Mode::Off, {}}),
    [](const auto& i) { return std::string(i.param.name); });

// Reaches the fail page through play and presses the real button, where the cases above call the
// skip directly. The point is that the reason stays readable although the page may be called up
// again.
TEST_F(Ads, SkipOnTheFailPageWithNoVideoSaysSoUntilThePageCloses) {
  start(ads::Mode::NoFill, 3, 3);
  toGameplay();
  // The first car into the second: thrown cars may touch again, and each
  // contact opens the fail page once more.
  script(test::actions({test::drag(0.2, "[[-6, -10], [-6, -4], [-1, -6], [0, -10]]")}), 0);
  game->runUntil([&] { return game->ui().Obj_LF->activeSelf(); }, 8);
  // `runUntil` also returns when its 8 s are over, so the page has to be checked before the button
  // on it is pressed.
  ASSERT_TRUE(game->ui().Obj_LF->activeSelf());
  game->run(1.2);
  tap("SkipButton");
  EXPECT_EQ(game->ui().Text_FailReason->text, IngameUi::kNoVideo);
  // Does by hand what a further contact of the cars would do; the 3 s after it leave room for
  // anything that the call sets off later.
  game->ui().Call_LF();
  game->run(3);
  EXPECT_EQ(game->ui().Text_FailReason->text, IngameUi::kNoVideo) << "a later call keeps the page as it is";
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 3);
}

// The flag lives in the preferences and so can survive the run that set it. A video on the splash
// has no level to skip and cannot settle it; the start of the level has to clear it, or the first
// video watched there would skip level 4.
TEST_F(Ads, ASkipLeftWaitingByAnEarlierRunIsDroppedWhenTheLevelStarts) {
  start(ads::Mode::Fill, 4, 4);
  game->run(1);
  bl::Prefs::setInt("RewardCallback", 1);  // a skip asked for in an earlier run
  controller().ShowRewardedAd();           // on the splash: no level interface
  game->run(ads::adSeconds(ads::Format::Rewarded) + 0.2);
  // The video ran to its close, so the flag had its chance to be used before the level began.
  EXPECT_EQ(game->logged("Rewarded ad closed.", bl::LogLevel::Info), 1);
  toGameplay();
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 0);
  // The app-open ad takes the screen at the start of the level, so the next show waits until it
  // has closed.
  game->run(ads::adSeconds(ads::Format::AppOpen) + 1);
  AdManager::Instance()->ShowRewarded();
  game->run(ads::adSeconds(ads::Format::Rewarded) + 0.2);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 4);
  EXPECT_EQ(GameManager::playedLevel(), 4);
}

// A rewarded ad already watched, its reload answered with no fill: the
// controller still holds the spent ad and shows it without asking whether it
// can; the network refuses it, nothing is granted, and the refusal asks for a
// new ad, so that rewarded videos do not stay dead for the rest of the run.
struct SpentCase {
  // The two ways to the same refusal, the facade and the skip button, must log the same four
  // lines; they differ only in what the player is told.
  const char* name;
  std::function<void(test::Game&)> show;
  // Set when the show came from the skip, which is the only case where the fail page must explain
  // why no video plays.
  bool skipAsked;
};
void PrintTo(const SpentCase& c, std::ostream* os) { *os << c.name; }
class SpentRewarded : public Ads, public ::testing::WithParamInterface<SpentCase> {};

// The first part brings the controller into the state described above, and the asserts confirm
// each piece of it. The second part shows the spent ad and checks the refusal, the new request and
// that the level plays on.
TEST_P(SpentRewarded, IsShownAgainRefusedAndGrantsNothing) {
  const SpentCase& c = GetParam();
  start(ads::Mode::Fill, 4, 4);
  toGameplay();
  game->run(ads::adSeconds(ads::Format::AppOpen));
  // Switched after the rewarded ad has loaded and before it is shown: the held ad still plays,
  // while the reload that its close asks for finds nothing.
  ads::setMode(ads::Mode::NoFill);
  AdManager::Instance()->ShowRewarded();
  // The extra second gives the reload time to be answered, so that its failure is logged before
  // the asserts.
  game->run(ads::adSeconds(ads::Format::Rewarded) + 1);
  ASSERT_EQ(game->logged("Rewarded ad closed.", bl::LogLevel::Info), 1);
  ASSERT_EQ(game->logged("Rewarded ad failed to load with error: " + kNoFill, bl::LogLevel::Info), 1)
      << "the close asked for another and none came";
  ASSERT_TRUE(controller().rewardedAd);
  ASSERT_FALSE(controller().rewardedAd->canShowAd()) << "the held ad is spent";
  ASSERT_EQ(bl::Prefs::getInt("CC"), 150) << "the first one paid";

  // Must come before the show, because the refusal itself sends the request that is expected to
  // succeed.
  ads::setMode(ads::Mode::Fill);  // the network has ads again
  const std::size_t mark = bl::Log::entries().size();
  c.show(*game);
  game->run(1);
  // The whole list is compared: one refusal leads to one request and one load, with no opening and
  // no reward line among them.
  EXPECT_EQ(logSince(mark), (Lines{"Rewarded ad failed to show with error: The ad has already been shown.",
                                   "! Request_rewardedAd", "Requesting Rewarded ad.", "Rewarded ad loaded."}));
  ASSERT_TRUE(controller().rewardedAd);
  EXPECT_TRUE(controller().rewardedAd->canShowAd()) << "the next press plays a video";
  EXPECT_EQ(bl::Prefs::getInt("CC"), 150) << "no second reward";
  EXPECT_EQ(bl::Prefs::getInt("RewardCallback"), 0) << "a refused video leaves no skip waiting";
  if (c.skipAsked) {
    EXPECT_EQ(game->ui().Text_FailReason->text, IngameUi::kNoVideo) << "the skip says that no video plays";
  }
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 4);
  EXPECT_EQ(GameManager::playedLevel(), 4);
  // Nothing is left over the game, and the level plays on.
  EXPECT_FALSE(onScreen(*game));
  ASSERT_TRUE(AdOverlay::_instance);
  // The overlay's card is what an ad draws over the game; left active after a refusal, it would
  // cover a level that is running.
  EXPECT_FALSE(AdOverlay::_instance->card->activeInHierarchy());
  EXPECT_EQ(game->state(), GameManager::e_GameState::GamePlay);
  // Compared with a value taken now, not with zero, because the clock has been running since the
  // level began.
  const float before = TimerHandler::_instance->TimeInSec;
  game->run(1);
  EXPECT_GT(TimerHandler::_instance->TimeInSec, before + 0.9f) << "the level's clock runs";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpentRewarded,
    ::testing::Values(SpentCase{"FromTheFacade", [](test::Game&) { AdManager::Instance()->ShowRewarded(); }, false},
                      SpentCase{"FromTheSkip", [](test::Game& g) { g.ui().SkipLevel(); }, true}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- interstitials ----

struct InterstitialCase {
  // The two buttons that bring an interstitial: the one on the fail page and the one on the
  // level-complete panel. Each row carries the play that makes its button appear.
  const char* name;
  std::function<std::string()> script;  // actions from the first free moment of the level
  const char* button;
  std::function<bool(test::Game&)> buttonUp;
};
class Interstitial : public Ads, public ::testing::WithParamInterface<InterstitialCase> {};

// The reload is timed from the show, not from the close, so the controller's field already holds
// the next ad when the shown one closes. The test checks that this close is still logged and that
// it does not cause a second load.
TEST_P(Interstitial, FollowsTheButtonAndIsReloadedTwoSecondsLater) {
  const InterstitialCase& c = GetParam();
  start(ads::Mode::Fill);
  // The pacing belongs to the game's network, so it can be lifted only after `start()`. With it in
  // force the first interstitial would be held back, as the new-install case of the pacing tests
  // shows.
  unpaced();
  toGameplay();
  // Only after the app-open ad has closed is the screen free and the level's play open to the
  // script.
  game->run(ads::adSeconds(ads::Format::AppOpen));
  script(c.script(), 0);
  game->runUntil([&] { return c.buttonUp(*game); }, 12);
  ASSERT_TRUE(c.buttonUp(*game));
  const std::size_t mark = bl::Log::entries().size();
  tap(c.button);
  EXPECT_EQ(onScreen(*game), ads::Format::Interstitial);
  EXPECT_EQ(count(logSince(mark), "! Show Ad"), 1);
  EXPECT_EQ(count(logSince(mark), "Interstitial ad 1 opening."), 1);
  // The tap has already run two frames, so this ends about 1.93 s after the show, just before the
  // two seconds are over; the 0.2 s below take it to about 2.13 s.
  game->run(1.9);
  EXPECT_EQ(count(logSince(mark), "Requesting Interstitial ad."), 0);
  game->run(0.2);
  EXPECT_EQ(count(logSince(mark), "Requesting Interstitial ad."), 1) << "the reload, the shown one still on screen";
  // A full ad length from here, so the interstitial opened some 2 s ago has surely closed by the
  // end of it.
  game->run(ads::adSeconds(ads::Format::Interstitial));
  const Lines after = logSince(mark);
  EXPECT_EQ(count(after, "Interstitial ad 1 closed."), 1) << "the close is heard after its field moved on";
  EXPECT_EQ(count(after, "Requesting Interstitial ad."), 1) << "the reloaded one can be shown: no further load";
  // The field now holds the reloaded ad, ready for the next button press.
  EXPECT_TRUE(controller().interstitialAd->canShowAd());
}

// Retry drives the car into a failure and waits for the fail page; NextLevel plays level 1's
// solution and waits for the panel.
INSTANTIATE_TEST_SUITE_P(
    Table, Interstitial,
    ::testing::Values(
        InterstitialCase{"Retry", [] { return test::actions({test::drag(0.2, "[[0, -10], [0, 2]]", 0.6)}); },
                         "RetryButton", [](test::Game& g) { return g.ui().Obj_LF->activeSelf(); }},
        InterstitialCase{"NextLevel", [] { return test::solution(1); }, "Btn_NextLevel",
                         [](test::Game& g) { return g.ui().Levelcompletepanel->activeInHierarchy(); }}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- pacing: the network says "not now" and the game goes on ----

struct PacingCase {
  const char* name;
  // Stands for the age of the install: the grace for new installs is measured in seconds of play,
  // not in days.
  int playedBefore;  // seconds of play the store holds at start
  double idle;       // seconds in level 1 before it is won (or failed)
  // Looked for inside the network's line rather than compared with all of it; null also selects
  // the branch that expects the ad to show.
  const char* held;  // how the network's line explains the cap; none when the interstitial shows
  bool retry = false;  // level 1 failed and retried, rather than won and left with NEXT
};
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }
class Pacing : public Ads, public ::testing::WithParamInterface<PacingCase> {};

// The game asks for an interstitial after every NEXT and RETRY and leaves the decision to the
// network. Each case checks the request first, then either the ad or the refusal with its reason,
// and after a refusal that the next level runs at once.
TEST_P(Pacing, NextAndRetryAskForAnInterstitialAndTheNetworkShowsItOrSaysNotNow) {
  const PacingCase& c = GetParam();
  start(ads::Mode::Fill);
  // Written during the splash, before the level and long before the network has to decide; the
  // game goes on counting from this value.
  StaticVariables::_iPlaySeconds(c.playedBefore);
  toGameplay();
  ASSERT_EQ(onScreen(*game), ads::Format::AppOpen) << "the app-open ad is never held back by the grace";
  // The idle time starts when the app-open ad has closed, so an `idle` of 90 puts the button press
  // more than 90 s after that ad.
  game->run(ads::adSeconds(ads::Format::AppOpen) + c.idle);
  if (c.retry) {
    script(test::actions({test::drag(0.2, "[[0, -10], [0, 2]]", 0.6)}), 0);
    game->runUntil([&] { return game->ui().Obj_LF->activeSelf(); }, 12);
    ASSERT_TRUE(game->ui().Obj_LF->activeSelf());
  } else {
    script(test::solution(1), 0);
    ASSERT_TRUE(game->toPanel());
  }
  const std::size_t mark = bl::Log::entries().size();
  tap(c.retry ? "RetryButton" : "Btn_NextLevel");
  const Lines lines = logSince(mark);
  EXPECT_EQ(count(lines, "! Show Ad"), 1) << "the game asks after every NEXT and RETRY";
  if (!c.held) {
    EXPECT_EQ(onScreen(*game), ads::Format::Interstitial);
    EXPECT_EQ(count(lines, "Interstitial ad 1 opening."), 1);
  } else {
    EXPECT_FALSE(onScreen(*game));
    EXPECT_EQ(count(lines, "Interstitial ad 1 opening."), 0);
    // `rfind` with position 0 tests whether the line begins with the text; the reason that follows
    // it differs from case to case.
    const auto capped = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("ads: interstitial capped: ", 0) == 0;
    });
    // Fatal, because the next check reads the line that was found.
    ASSERT_NE(capped, lines.end()) << "one clear line says why";
    EXPECT_NE(capped->find(c.held), std::string::npos) << *capped;
    // The refusal must also reach the controller as a failed show, and only once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                return l.rfind("Interstitial ad 1 failed to show with error: Capped: ", 0) == 0;
              }),
              1);
    // Nothing waits: the next level plays, its clock running.
    game->run(1);
    // RETRY plays level 1 again and NEXT goes on to level 2, although no ad was shown.
    EXPECT_EQ(GameManager::playedLevel(), c.retry ? 1 : 2);
    EXPECT_EQ(game->state(), GameManager::e_GameState::GamePlay);
    EXPECT_GT(TimerHandler::_instance->TimeInSec, 0.9f);
    EXPECT_FALSE(AdOverlay::_instance->card->activeInHierarchy());
  }
  // The install's play goes on being counted in the store, in whole seconds of game time.
  EXPECT_NEAR(StaticVariables::_iPlaySeconds(), c.playedBefore + game->engine.time(), 1.0);
}

// Two caps are told apart. With 0 s played before, the press comes well inside the first 300 s.
// With 1000 s that grace is over, and only the distance to the app-open ad decides: a level won at
// once is within 90 s of it, one begun after 90 s of idling is not.
INSTANTIATE_TEST_SUITE_P(
    Table, Pacing,
    ::testing::Values(PacingCase{"NewInstall", 0, 0, "no interstitial in a new install's first 300 s of play"},
                      PacingCase{"OldInstallSoonAfterTheAppOpen", 1000, 0, "one full-screen ad per 90 s of play"},
                      PacingCase{"OldInstallLongAfterTheAppOpen", 1000, 90, nullptr},
                      PacingCase{"RetryInANewInstall", 0, 0, "no interstitial in a new install's first 300 s of play", true},
                      PacingCase{"RetryLongAfterTheAppOpen", 1000, 90, nullptr, true}),
    [](const auto& i) { return std::string(i.param.name); });

// Each show plans a reload for 2 s later, and the second show must not add one of its own. The
// loads to expect are one at once, because the ad on screen cannot be shown again, and one from
// the timer.
TEST_F(Ads, TwoShowsWithinASecondAskTwiceAndReloadOnce) {
  start(ads::Mode::Fill);
  unpaced();
  // Long enough for the first interstitial to load, and early enough in the splash for the
  // app-open ad not to be in the way.
  game->run(1);
  AdManager& facade = *AdManager::Instance();
  const std::size_t mark = bl::Log::entries().size();
  facade.ShowInterstitial();
  game->run(0.5);
  facade.ShowInterstitial();
  // The second finds the first on screen: it cannot be shown again, so one is loaded at once.
  EXPECT_EQ(logSince(mark), (Lines{"! Show Ad", "Interstitial ad 1 opening.", "Interstitial ad 1 recorded an impression.",
                                   "Interstitial ad 1 received a paid event. (currency: USD, value: 25000",
                                   "! loadinter", "! Request_Interstitials1", "Requesting Interstitial ad.",
                                   "! Show Ad"}));
  // Brings the time since the first show to 0.5 + 1.45 = 1.95 s; the 0.1 s below takes it to 2.05
  // s, past the reload.
  game->run(1.45);
  EXPECT_EQ(count(logSince(mark), "Requesting Interstitial ad."), 1);
  game->run(0.1);
  EXPECT_EQ(count(logSince(mark), "Requesting Interstitial ad."), 2) << "2 s after the first show";
  // Runs on to about 5 s after the first show, well past 2.5 s, when a separate reload for the
  // second show would have come.
  game->run(3);
  EXPECT_EQ(count(logSince(mark), "Requesting Interstitial ad."), 2) << "one reload for both";
  // No call is left waiting, so no late reload can follow after the test's last count.
  EXPECT_FALSE(game->engine.isInvoking(facade, "RequestInterstitial"));
}

// ---- single instances and the run counter ----

TEST_F(Ads, ASecondControllerReplacesTheFirstAndStartsAgain) {
  // The two singletons settle a duplicate in opposite ways: the newer controller takes over and
  // starts again, while the newer facade removes itself and the older one stays.
  start(ads::Mode::Fill);
  toGameplay();
  // A `Ref` turns false when its object is destroyed, which lets the test see the old component
  // go; a raw pointer would not tell.
  const bl::Ref<AdController_Single> first = AdController_Single::live();
  const int sessions = bl::Prefs::getInt("sessioncount");
  // Planted so that its removal can be seen: the new controller deletes the key while it is being
  // instantiated, before any frame runs.
  bl::Prefs::setString("ADSFirstCall", "");
  std::vector<bl::LoadError> errors;
  const bl::GameObject* prefab = game->engine.assets().prefab("prefabs/ads/ads", errors);
  ASSERT_TRUE(prefab && errors.empty());
  game->engine.instantiate(*prefab);
  EXPECT_FALSE(bl::Prefs::hasKey("ADSFirstCall"));
  // The change of instance is immediate, but the old component is only checked for being gone
  // after frames have run.
  EXPECT_NE(AdController_Single::live(), first.get());
  const std::size_t mark = bl::Log::entries().size();
  game->run(1);
  EXPECT_FALSE(first) << "the older component is gone";
  ASSERT_FALSE(logSince(mark).empty());
  EXPECT_EQ(logSince(mark).front(), "Requesting App Open ad.");
  // One start-up, not two: the replaced controller must not send its requests again beside the new
  // one.
  EXPECT_EQ(count(logSince(mark), "Requesting App Open ad."), 1);
  EXPECT_EQ(count(logSince(mark), "Initialization complete."), 1);
  EXPECT_EQ(bl::findObjectsOfType<AdManager>().size(), 1u) << "the later facade removed itself";
  // The replacement belongs to the same run, so the run counter must not move.
  EXPECT_EQ(bl::Prefs::getInt("sessioncount"), sessions);
  // Gameplay reloads make neither again.
  const std::size_t before = bl::Log::entries().size();
  // Loads the gameplay scene anew; the controller has to live through that without a new start-up.
  game->ui().onRetryButtonPress();
  game->run(0.5);
  EXPECT_EQ(count(logSince(before), "Requesting App Open ad."), 0);
}

// Each pass builds a new engine on the same store, as a restarted program would find it, so the
// counter must equal the number of the pass.
TEST(AdsRuns, EveryRunCountsOnceInTheSharedStore) {
  // Declared outside the loop so that it outlives every engine; the values written in one run are
  // there for the next.
  bl::MemoryPrefs store;
  bayline::registerAllTypes();
  for (int run = 1; run <= 5; ++run) {
    bl::Engine engine(bayline::assetDir());
    bl::addStandardSystems(engine);
    // Has to come before the scene is loaded, since the start-up code in the scene reads and
    // raises the counter.
    bl::Prefs::use(&store);
    ASSERT_TRUE(engine.loadBuildList().empty());
    ASSERT_TRUE(engine.loadSceneNow(0).empty());
    engine.frame(1.0f / 60);
    EXPECT_EQ(bl::Prefs::getInt("sessioncount"), run);
    EXPECT_TRUE(bl::Prefs::hasKey("Rateclick"));
    // The default of -1 tells a stored 0 from a missing value.
    EXPECT_EQ(bl::Prefs::getInt("Rateclick", -1), 0);
  }
  // Detaches the preferences from the local store before it goes out of scope.
  bl::Prefs::use(nullptr);
}

// ---- banners ----

struct BannerCase {
  // `act` runs after a normal start-up second in `startMode`, and `says` is the complete log of
  // the second that follows, so an empty list claims that the operation is silent.
  const char* name;
  ads::Mode startMode;
  std::function<void(test::Game&, AdController_Single&)> act;
  Lines says;  // every line after the act, within a second
  // Runs after that second and looks at state that the log does not show, such as whether a banner
  // is really drawn.
  std::function<void(test::Game&, AdController_Single&)> check;
};
void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

// Finds the network's record of a view by its id. The result points into a snapshot that the next
// call overwrites: read it at once, and call again after an act to see the new state. Null means
// that there is no view or that the network no longer lists it.
const ads::BannerState* stateOf(test::Game& g, const std::shared_ptr<ads::BannerView>& view) {
  static std::vector<ads::BannerState> all;
  all = net(g).banners();
  for (auto& b : all)
    if (view && b.id == view->id()) return &b;
  return nullptr;
}

class Banners : public Ads, public ::testing::WithParamInterface<BannerCase> {};

// The listener is added after the start-up, so the three banners loaded there do not count. "Ping"
// in the journal then means that the closed list was raised, "Pong" the loaded list.
TEST_P(Banners, BehaveAsTheirOperationsSay) {
  const BannerCase& c = GetParam();
  start(c.startMode);
  game->run(1);
  // Entries of an earlier test or of the start-up would spoil the counts of "list.Ping" and
  // "list.Pong".
  test::journal().clear();
  bl::GameObject& listener = game->engine.createObject("listener");
  listener.addComponent<test::Probe>()->label = "list";
  controller().OnAdClosedEvent.calls.push_back({&listener, "Probe", "Ping", {}});
  controller().OnAdLoadedEvent.calls.push_back({&listener, "Probe", "Pong", {}});
  const std::size_t mark = bl::Log::entries().size();
  c.act(*game, controller());
  game->run(1);
  EXPECT_EQ(logSince(mark), c.says);
  if (c.check) c.check(*game, controller());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Banners,
    ::testing::Values(
        BannerCase{"LeftShownOnceTheNetworkIsBack", ads::Mode::Off,
                   [](test::Game&, AdController_Single& a) {
                     // Started offline, the guarded left banner was never requested, so the show
                     // below has to request it first.
                     EXPECT_FALSE(a.Left_bannerView);
                     ads::setMode(ads::Mode::Fill);
                     a.Left_ShowBannerAd();
                   },
                   {"! loadbanner", "! Left_Request_Banner1", "Requesting Banner ad.", "Banner ad loaded.",
                    "Banner ad recorded an impression.", kBannerPaid},
                   [](test::Game& g, AdController_Single& a) {
                     ASSERT_TRUE(a.Left_bannerView);
                     EXPECT_TRUE(stateOf(g, a.Left_bannerView)->drawn());
                     EXPECT_EQ(a.Left_bannerView->position(), ads::BannerPosition::Bottom);
                     EXPECT_EQ(count(test::journal(), "list.Pong"), 1) << "the loaded list";
                   }},
        BannerCase{"LeftShownAgain", ads::Mode::Fill,
                   [](test::Game&, AdController_Single&) {
                     // Hiding keeps the loaded view, so showing it again needs no request and
                     // records no second impression; one log line is all.
                     AdManager::Instance()->HideBanner();
                     AdManager::Instance()->ShowBanner();
                   },
                   {"! bannerView"},
                   [](test::Game& g, AdController_Single& a) { EXPECT_TRUE(stateOf(g, a.Left_bannerView)->drawn()); }},
        BannerCase{"RightWithoutNetwork", ads::Mode::Off,
                   [](test::Game&, AdController_Single& a) { a.Right_ShowBannerAd(); }, {},
                   [](test::Game&, AdController_Single& a) { EXPECT_FALSE(a.Right_bannerView); }},
        BannerCase{"TheRectangleWaitsHiddenAndCountsOnceShown", ads::Mode::Fill,
                   [](test::Game& g, AdController_Single& a) {
                     // The rectangle loaded during the start-up without an impression; the one
                     // expected here comes from the show alone.
                     EXPECT_FALSE(stateOf(g, a.bannerViewRect)->visible) << "hidden once it loaded";
                     EXPECT_EQ(a.bannerViewRect->size(), ads::AdSize::rectangle());
                     EXPECT_EQ(a.bannerViewRect->position(), ads::BannerPosition::BottomLeft);
                     a.Show_Rect_BannerAd();
                   },
                   {"Banner ad recorded an impression.", kBannerPaid},
                   [](test::Game& g, AdController_Single& a) { EXPECT_TRUE(stateOf(g, a.bannerViewRect)->drawn()); }},
        BannerCase{"DestroyedRightIsNotAskedAgain", ads::Mode::Fill,
                   [](test::Game&, AdController_Single& a) {
                     // Destroying leaves the field set, and the request is guarded by that field,
                     // so nothing is asked for and nothing is logged.
                     a.Right_DestroyBannerAd();
                     a.Right_Request_Banners();
                   },
                   {},
                   [](test::Game& g, AdController_Single& a) {
                     ASSERT_TRUE(a.Right_bannerView) << "the field keeps the destroyed view";
                     EXPECT_FALSE(stateOf(g, a.Right_bannerView)->drawn());
                   }},
        BannerCase{"LeftPageClosedAsksForNothing", ads::Mode::Fill,
                   [](test::Game& g, AdController_Single& a) { net(g).clickBanner(a.Left_bannerView->id()); },
                   {"Banner ad recorded a click.", "Banner ad opening.", "Banner ad closed."},
                   [](test::Game&, AdController_Single&) {
                     EXPECT_EQ(count(test::journal(), "list.Ping"), 1) << "the closed list";
                   }},
        BannerCase{"ForcedRequestReplacesTheView", ads::Mode::NoFill,
                   [](test::Game&, AdController_Single& a) { a.Left_RequestBannerAd(); },
                   {"Requesting Banner ad.", "Banner ad failed to load with error: " + kNoFill},
                   [](test::Game& g, AdController_Single&) {
                     // Right, left and rectangle make three. A replaced view that was not
                     // destroyed would still be listed and make it four.
                     EXPECT_EQ(net(g).banners().size(), 3u) << "the old view was destroyed and let go";
                   }}),
    [](const auto& i) { return std::string(i.param.name); });

// ---- the rest of the full-screen operations ----

TEST_F(Ads, RewardedInterstitialAndInspectorWriteTheirLines) {
  // Runs on the splash, where no level reacts to the ads; everything before the inspector is
  // checked within the splash's own time or cut from the list.
  start(ads::Mode::Fill);
  game->run(1);
  AdController_Single& a = controller();
  std::size_t mark = bl::Log::entries().size();
  // Without a loaded ad the show only writes its line; it does not request one, so the test does
  // that itself.
  a.ShowRewardedInterstitialAd();
  EXPECT_EQ(logSince(mark), Lines{"Rewarded interstitial ad is not ready yet."});
  a.RequestAndLoadRewardedInterstitialAd();
  game->run(1);
  ASSERT_TRUE(a.rewardedInterstitialAd);
  mark = bl::Log::entries().size();
  // The show asks for the next ad before it opens the held one. That is why the request comes
  // first in the list below and its "loaded" line falls between the opening and the reward.
  a.ShowRewardedInterstitialAd(nullptr);  // no callback: only logged
  game->run(ads::adSeconds(ads::Format::RewardedInterstitial) + 0.1);
  Lines seen = logSince(mark);
  // Cut to the seven lines of this ad. The `min` keeps a shorter log from being filled up with
  // empty strings, so a missing line shows as a missing line.
  seen.resize(std::min<std::size_t>(seen.size(), 7));  // the splash then shows the app-open ad
  EXPECT_EQ(seen,
            (Lines{"Requesting Rewarded Interstitial ad.", "Rewarded interstitial ad opening.",
                   "Rewarded interstitial ad recorded an impression.",
                   "Rewarded interstitial ad received a paid event. (currency: USD, value: 30000",
                   "Rewarded interstitial ad loaded.", "Rewarded interstitial granted a reward: 5",
                   "Rewarded interstitial ad closed."}));
  EXPECT_EQ(bl::Prefs::getInt("CC"), 0) << "only the rewarded format pays into CC";

  mark = bl::Log::entries().size();
  a.OpenAdInspector();
  game->run(ads::kInspectorSeconds + 0.1);
  EXPECT_EQ(logSince(mark), (Lines{"Opening Ad inspector.", "Ad inspector opened successfully."}));
  // Called directly, as no change of the application's state happens in the test; only the line it
  // writes is checked.
  a.OnAppStateChanged(AdController_Single::AppState::Background);
  EXPECT_EQ(logSince().back(), "App State is Background");
}

TEST_F(Ads, AnAppOpenAdAskedForAgainIsGoneUntilTheNewOneLoads) {
  start(ads::Mode::Fill);
  game->run(1);
  AdController_Single& a = controller();
  ASSERT_TRUE(a.IsAppOpenAdAvailable());
  // Drops the held ad at once, before the answer is there: the two checks below run without a
  // frame in between. Until the new ad has loaded there is none to show.
  a.RequestAndLoadAppOpenAd();
  EXPECT_FALSE(a.appOpenAd);
  EXPECT_FALSE(a.IsAppOpenAdAvailable());
  // One second covers the simulated network's answer, as it does at the start-up.
  game->run(1);
  EXPECT_TRUE(a.IsAppOpenAdAvailable());
}

}  // namespace
