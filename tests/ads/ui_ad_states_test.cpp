// The ad inspector's page: up while the network says it is open, a row per
// format with its state (a failure with its message), the network's pacing of
// full-screen ads, the last events newest first, and its close button.
#include <gtest/gtest.h>

#include "tests/ads/overlay_fixture.hpp"

namespace ads = bl::ads;

namespace {

using test::Overlaid;

std::string state(const Overlaid& o, ads::Format f) { return o.overlay().formatStates.at(static_cast<std::size_t>(f))->text; }
std::string detail(const Overlaid& o, ads::Format f) {
  return o.overlay().formatDetails.at(static_cast<std::size_t>(f))->text;
}

TEST(AdInspector, ListsEveryFormatsStateAndTheLastEventsAndCloses) {
  Overlaid o;
  EXPECT_FALSE(o.seen("AdInspector"));
  // A banner that loads, an interstitial shown later, a rewarded ad refused for its empty unit,
  // a rewarded interstitial still on its way; no app-open ad.
  auto banner = ads::BannerView::create("banner-unit", ads::AdSize::banner(), ads::BannerPosition::Bottom);
  banner->loadAd({});
  test::Watched inter(ads::Format::Interstitial);
  ads::RewardedAd::load("", {}, [](auto, const auto&) {});
  o.g.run(0.7);
  ads::RewardedInterstitialAd::load("ri-unit", {}, [](auto, const auto&) {});
  int opened = 0, closedFine = 0;
  ads::AdsSdk::openInspector([&](const std::optional<ads::AdError>& e) { e ? ++opened : ++closedFine; });
  o.g.run(1.0 / 60);
  ASSERT_TRUE(o.seen("AdInspector"));
  EXPECT_TRUE(o.shows("Ad inspector"));
  EXPECT_EQ(state(o, ads::Format::Banner), "loaded");
  EXPECT_EQ(detail(o, ads::Format::Banner), "unit banner-unit");
  EXPECT_EQ(state(o, ads::Format::Interstitial), "loaded");
  EXPECT_EQ(state(o, ads::Format::Rewarded), "failed");
  EXPECT_EQ(detail(o, ads::Format::Rewarded), "Invalid request: the ad unit id is empty.");
  EXPECT_EQ(state(o, ads::Format::RewardedInterstitial), "loading");
  EXPECT_EQ(state(o, ads::Format::AppOpen), "none");
  EXPECT_EQ(detail(o, ads::Format::AppOpen), "");
  const auto& rows = o.overlay().eventRows;
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0]->text, "0.8 s  rewarded interstitial: load requested") << "newest first";
  // The banner was paid for once the game had heard of its load, after the answers of that moment.
  EXPECT_EQ(rows[1]->text, "0.6 s  banner: paid USD 1200");
  EXPECT_EQ(rows[2]->text, "0.6 s  banner: impression");
  EXPECT_EQ(rows[3]->text, "0.6 s  rewarded: failed to load: Invalid request: the ad...");
  // Long lines are cut to the row.
  for (const auto& r : rows) EXPECT_LE(r->text.size(), AdOverlay::kLineChars);
  EXPECT_EQ(rows.back()->text, "") << "fewer events than rows";

  // Showing an ad changes its row while the page is up.
  inter.show();
  o.g.run(1.0 / 60);
  EXPECT_EQ(state(o, ads::Format::Interstitial), "showing");
  ASSERT_TRUE(o.tap("AdCloseButton") == false) << "the card is only closable after a moment";
  o.g.run(3);
  ASSERT_TRUE(o.tap("AdCloseButton"));

  ASSERT_TRUE(o.tap("InspectorCloseButton")) << o.g.script.lastFailure();
  EXPECT_FALSE(o.net().inspectorOpen());
  EXPECT_FALSE(o.seen("AdInspector"));
  o.g.run(0.1);
  EXPECT_EQ(closedFine, 1) << "the opener hears that it closed";
  EXPECT_EQ(opened, 0);
}

TEST(AdInspector, AFailedLoadShowsItsMessageOnItsRowAndLongLinesAreCut) {
  Overlaid o;
  ads::setMode(ads::Mode::NoFill);
  test::Watched inter(ads::Format::Interstitial);
  o.g.run(0.7);
  ads::AdsSdk::openInspector(nullptr);
  o.g.run(1.0 / 60);
  EXPECT_EQ(state(o, ads::Format::Interstitial), "failed");
  EXPECT_EQ(detail(o, ads::Format::Interstitial), "No fill: the network has no ad for this request.");
  const std::string& newest = o.overlay().eventRows.at(0)->text;
  EXPECT_LE(newest.size(), AdOverlay::kLineChars) << newest;
  EXPECT_GE(newest.size(), AdOverlay::kLineChars - 4) << newest;
  EXPECT_EQ(newest.substr(0, 36), "0.6 s  interstitial: failed to load:");
  EXPECT_EQ(newest.substr(newest.size() - 3), "...");
}

TEST(AdInspector, ShowsTheCapAndTheGraceAndHowLongEachStillHolds) {
  Overlaid o;
  o.net().setPacing({});  // the network's own configuration
  ads::AdsSdk::setInstallPlayTime(250);
  test::Watched open(ads::Format::AppOpen);
  o.g.run(0.6);
  ads::AdsSdk::openInspector(nullptr);
  o.g.run(1.0 / 60);
  auto cap = [&] { return o.seen("CapLine").value_or("(not seen)"); };
  auto grace = [&] { return o.seen("GraceLine").value_or("(not seen)"); };
  EXPECT_EQ(cap(), "Cap: one full-screen ad per 90 s, one may show now") << "nothing has shown yet";
  EXPECT_EQ(grace(), "New install: no interstitial for 300 s, 50 s to go");
  open.show();
  o.g.run(10.5);
  EXPECT_EQ(cap(), "Cap: one full-screen ad per 90 s, next in 80 s") << "counted from the app-open ad's show";
  EXPECT_EQ(grace(), "New install: no interstitial for 300 s, 39 s to go");
  o.g.run(80);
  EXPECT_EQ(cap(), "Cap: one full-screen ad per 90 s, one may show now");
  EXPECT_EQ(grace(), "New install: no interstitial for 300 s, over");
  o.net().setPacing({0, 0});
  o.g.run(1.0 / 60);
  EXPECT_EQ(cap(), "Cap: none");
  EXPECT_EQ(grace(), "New install: no grace");
}

}  // namespace
