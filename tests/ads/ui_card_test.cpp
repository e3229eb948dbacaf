// The full-screen advertisement card over a level: its title and countdown
// for each format, when it can be closed, what closing it early costs a
// rewarded ad, presses that never reach the level under it, the run's policy
// ending it headless, and the one overlay across scene loads.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ads/overlay_fixture.hpp"

namespace ads = bl::ads;

namespace {

using test::Overlaid;
using test::Watched;

// Loads `w`, shows it and runs the frame that puts the card up.
void showNow(Overlaid& o, Watched& w) {
  o.g.runUntil([&] { return w.ad != nullptr; }, 2);
  w.show();
  o.g.run(1.0 / 60);
}

bool has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

struct CardCase {
  ads::Format format;
  const char* title;
  const char* first;       // the countdown as the card comes up
  bool closableAtFirst;
  const char* after3_5s;   // ... and 3.5 s into the ad, when each can be closed
};
void PrintTo(const CardCase& c, std::ostream* os) { *os << c.title; }
class CardOfEachFormat : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardOfEachFormat, TheCardIsMarkedTitledAndCountsDown) {
  const CardCase& c = GetParam();
  Overlaid o;
  EXPECT_FALSE(o.cardUp());
  Watched w(c.format);
  showNow(o, w);
  ASSERT_TRUE(o.cardUp());
  EXPECT_TRUE(o.shows("Advertisement"));
  EXPECT_EQ(o.seen("FormatTitle"), c.title);
  EXPECT_EQ(o.seen("Countdown"), c.first);
  EXPECT_EQ(o.seen("AdCloseButton").has_value(), c.closableAtFirst);
  EXPECT_TRUE(o.seen("AdCreative")) << "the house ad";
  o.g.run(3.5);
  EXPECT_EQ(o.seen("Countdown"), c.after3_5s);
  EXPECT_TRUE(o.seen("AdCloseButton"));
  const float fill = o.overlay().progress->fillAmount;
  EXPECT_NEAR(fill, 3.5 / ads::adSeconds(c.format), 0.02) << "the bar fills over the ad's length";
}

INSTANTIATE_TEST_SUITE_P(
    Cards, CardOfEachFormat,
    ::testing::Values(CardCase{ads::Format::Interstitial, "Interstitial", "Close in 3 s", false, "Ad ends in 2 s"},
                      CardCase{ads::Format::AppOpen, "App open", "Close in 3 s", false, "Ad ends in 2 s"},
                      CardCase{ads::Format::Rewarded, "Rewarded video", "Reward in 10 s", true, "Reward in 7 s"},
                      CardCase{ads::Format::RewardedInterstitial, "Rewarded", "Reward in 10 s", true, "Reward in 7 s"}));

TEST(AdCard, AnInterstitialClosesFromItsButtonOnceItMay) {
  Overlaid o;
  Watched w(ads::Format::Interstitial);
  showNow(o, w);
  o.g.run(1.5);
  EXPECT_EQ(o.seen("Countdown"), "Close in 2 s");
  EXPECT_FALSE(o.tap("AdCloseButton")) << "no close button yet";
  EXPECT_TRUE(o.net().showing());
  o.g.run(1.5);
  ASSERT_TRUE(o.tap("AdCloseButton")) << o.g.script.lastFailure();
  EXPECT_FALSE(o.net().showing());
  EXPECT_FALSE(o.cardUp()) << "gone in the frame of the tap";
  EXPECT_EQ(w.closed, 1);
  EXPECT_TRUE(has(o.events(), "closed early"));
  EXPECT_EQ(w.clicked, 0) << "closing is no click on the ad";
}

TEST(AdCard, ATapOnTheHouseAdIsAClickAndLeavesItShowing) {
  Overlaid o;
  Watched w(ads::Format::Rewarded);
  showNow(o, w);
  ASSERT_TRUE(o.tap("AdCreative"));
  o.g.run(0.1);
  EXPECT_EQ(w.clicked, 1);
  EXPECT_TRUE(o.cardUp());
  EXPECT_TRUE(has(o.events(), "clicked"));
}

// A rewarded ad closed at various moments: the reward comes only for one
// watched to its end, as the network says; closing early asks first.
struct Step {
  double wait;      // seconds before the tap
  const char* tap;  // an element to tap, or empty
  bool confirmAfter;  // "Close and lose the reward?" shows after it
};
struct RewardCase {
  const char* name;
  std::vector<Step> steps;
  int rewards;
  const char* closedEvent;
};
void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }
class RewardedCardClosed : public ::testing::TestWithParam<RewardCase> {};

TEST_P(RewardedCardClosed, TheRewardComesOnlyWhenWatchedToTheEnd) {
  const RewardCase& c = GetParam();
  Overlaid o;
  Watched w(ads::Format::Rewarded);
  showNow(o, w);
  for (const Step& s : c.steps) {
    o.g.run(s.wait);
    if (*s.tap) {
      EXPECT_TRUE(o.tap(s.tap)) << s.tap << ": " << o.g.script.lastFailure();
    }
    EXPECT_EQ(o.seen("Question").has_value(), s.confirmAfter) << "after " << s.tap;
    if (s.confirmAfter) {
      EXPECT_EQ(o.seen("Question"), "Close and lose the reward?");
    }
  }
  o.g.run(0.1);
  EXPECT_FALSE(o.net().showing());
  EXPECT_FALSE(o.cardUp());
  EXPECT_EQ(w.closed, 1);
  EXPECT_EQ(w.rewards, c.rewards);
  EXPECT_TRUE(has(o.events(), c.closedEvent));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RewardedCardClosed,
    ::testing::Values(
        RewardCase{"GivenUp", {{4, "AdCloseButton", true}, {0.2, "LoseRewardButton", false}}, 0, "closed early"},
        RewardCase{"KeptWatching",
                   {{4, "AdCloseButton", true}, {0.2, "KeepWatchingButton", false}, {6, "AdCloseButton", false}},
                   1, "closed"},
        // The confirmation goes by itself once the reward is no longer at stake.
        RewardCase{"EndReachedWhileAsked", {{9, "AdCloseButton", true}, {1.2, "", false}, {0, "AdCloseButton", false}},
                   1, "closed"},
        RewardCase{"WatchedToTheEnd", {{10.2, "AdCloseButton", false}}, 1, "closed"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(AdCard, AtItsEndTheCardSaysWhatComesNext) {
  Overlaid o;
  Watched w(ads::Format::Rewarded);
  showNow(o, w);
  o.g.run(9.5);
  EXPECT_EQ(o.seen("Countdown"), "Reward in 1 s");
  o.g.run(0.6);
  EXPECT_EQ(o.seen("Countdown"), "Reward earned: close to collect it");
  EXPECT_EQ(w.rewards, 0) << "granted on the close";
  ASSERT_TRUE(o.tap("AdCloseButton"));
  Watched inter(ads::Format::Interstitial);
  showNow(o, inter);
  o.g.run(4.5);
  EXPECT_EQ(o.seen("Countdown"), "Ad ends in 1 s");
  o.g.run(0.6);
  EXPECT_EQ(o.seen("Countdown"), "Thanks for watching");
  EXPECT_TRUE(o.cardUp()) << "the player closes it";
}

TEST(AdCard, PressesUnderTheCardNeverReachTheLevel) {
  Overlaid o;
  Watched w(ads::Format::Interstitial);
  showNow(o, w);
  const int loads = o.g.engine.sceneLoads();
  // The winning drag of level 1 and a tap on the heads-up restart button, both under the card.
  o.play("[" + test::drag(o.at(0.2), "[[0, -10], [0, 16]]") + R"(, {"at": )" + std::to_string(o.at(1.5)) +
         R"(, "tap": "RestartButton"}])");
  o.g.run(2.5);
  EXPECT_EQ(o.g.script.failures(), 0u) << o.g.script.lastFailure();
  EXPECT_TRUE(o.g.car<Car1>()->car1pos.empty()) << "no path was drawn";
  EXPECT_EQ(o.g.engine.sceneLoads(), loads) << "the level did not restart";
  EXPECT_EQ(o.g.state(), GameManager::e_GameState::GamePlay);
  o.g.run(0.6);
  ASSERT_TRUE(o.tap("AdCloseButton"));
  // Once the card is gone, the same drag draws its path.
  o.play("[" + test::drag(o.at(0.1), "[[0, -10], [0, 16]]") + "]");
  o.g.run(0.8);
  EXPECT_FALSE(o.g.car<Car1>()->car1pos.empty());
}

TEST(AdCard, HeadlessTheRunsPolicyEndsTheAd) {
  Overlaid o(false);
  Watched w(ads::Format::Rewarded);
  showNow(o, w);
  o.g.run(9.8);
  EXPECT_TRUE(o.cardUp());
  o.g.run(0.3);
  EXPECT_FALSE(o.cardUp());
  EXPECT_EQ(w.rewards, 1) << "watched to its end";
  o.net().setShowPolicy({true, 1.0});
  Watched early(ads::Format::Interstitial);
  showNow(o, early);
  o.g.run(0.9);
  EXPECT_TRUE(o.cardUp());
  o.g.run(0.2);
  EXPECT_FALSE(o.cardUp());
}

TEST(AdCard, OneOverlayStaysOverEverySceneAndItsCardOverTheNewPages) {
  Overlaid o;
  AdOverlay* first = &o.overlay();
  Watched w(ads::Format::Interstitial);
  showNow(o, w);
  o.g.engine.loadScene("gameplay");
  o.g.run(0.2);
  EXPECT_EQ(o.g.engine.sceneLoads(), 2);
  EXPECT_EQ(&o.overlay(), first);
  EXPECT_TRUE(o.cardUp()) << "the ad is still on screen";
  // The new scene's heads-up display came to life after the overlay: the card still takes the press.
  const int loads = o.g.engine.sceneLoads();
  EXPECT_TRUE(o.tap("RestartButton"));
  o.g.run(0.2);
  EXPECT_EQ(o.g.engine.sceneLoads(), loads);
  o.g.run(3);
  ASSERT_TRUE(o.tap("AdCloseButton"));
  EXPECT_FALSE(o.cardUp());
  // A scene that brings another copy keeps the first.
  std::vector<bl::LoadError> errors;
  bl::instantiate(*o.g.engine.assets().prefab("prefabs/ads/ad_overlay", errors));
  o.g.engine.loadScene("gameplay");
  o.g.run(0.2);
  EXPECT_EQ(bl::findObjectsOfType<AdOverlay>().size(), 1u);
  EXPECT_EQ(&o.overlay(), first);
  EXPECT_FALSE(o.cardUp());
  EXPECT_FALSE(o.seen("FullScreenAd"));
}

}  // namespace
