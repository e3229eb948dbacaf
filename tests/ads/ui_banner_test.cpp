// Banner strips: where each position puts a standard banner and a medium
// rectangle on two screen sizes, and when a strip is there (loaded and shown,
// not hidden, destroyed or failed); a tap on one is a click on its banner; and
// the game's own two banners, each in a place of its own.
#include <gtest/gtest.h>

#include <cmath>

#include "ads/ad_controller.hpp"
#include "app/session.hpp"
#include "tests/ads/overlay_fixture.hpp"

namespace ads = bl::ads;

namespace {

using test::Overlaid;

struct StripCase {
  int w, h;
  ads::BannerPosition position;
  bool rectangle;
  bl::Rect rect;  // pixels from the bottom left
};
void PrintTo(const StripCase& c, std::ostream* os) {
  *os << c.w << "x" << c.h << " " << ads::positionName(c.position) << (c.rectangle ? " rectangle" : "");
}
class StripAt : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripAt, TheStripStandsWhereItsPositionSays) {
  const StripCase& c = GetParam();
  Overlaid o;
  bl::Screen::setSize(c.w, c.h);
  auto view = ads::BannerView::create("unit", c.rectangle ? ads::AdSize::rectangle() : ads::AdSize::banner(),
                                      c.position);
  view->loadAd({});
  o.g.run(0.45);
  EXPECT_EQ(o.overlay().strip(view->id()), nullptr) << "nothing while it loads";
  o.g.run(0.2);
  bl::GameObject* strip = o.overlay().strip(view->id());
  ASSERT_NE(strip, nullptr);
  const bl::Rect r = strip->getComponent<bl::RectLayout>()->screenRect();
  EXPECT_NEAR(r.x, c.rect.x, 0.01);
  EXPECT_NEAR(r.y, c.rect.y, 0.01);
  EXPECT_NEAR(r.w, c.rect.w, 0.01);
  EXPECT_NEAR(r.h, c.rect.h, 0.01);
  EXPECT_TRUE(o.shows("Ad")) << "marked as an ad";
  bl::Screen::setSize(540, 960);
}

using P = ads::BannerPosition;
// 320 x 50 dp is 480 x 75 px on a 540-wide screen (360 dp across), 300 x 250 dp is 450 x 375.
INSTANTIATE_TEST_SUITE_P(
    Positions, StripAt,
    ::testing::Values(StripCase{540, 960, P::Top, false, {30, 885, 480, 75}},
                      StripCase{540, 960, P::Bottom, false, {30, 0, 480, 75}},
                      StripCase{540, 960, P::TopLeft, false, {0, 885, 480, 75}},
                      StripCase{540, 960, P::TopRight, false, {60, 885, 480, 75}},
                      StripCase{540, 960, P::BottomLeft, false, {0, 0, 480, 75}},
                      StripCase{540, 960, P::BottomRight, false, {60, 0, 480, 75}},
                      StripCase{540, 960, P::Center, false, {30, 442.5f, 480, 75}},
                      StripCase{540, 960, P::BottomLeft, true, {0, 0, 450, 375}},
                      StripCase{540, 960, P::Center, true, {45, 292.5f, 450, 375}},
                      StripCase{1080, 1920, P::Bottom, false, {60, 0, 960, 150}},
                      StripCase{1080, 1920, P::TopRight, true, {180, 1170, 900, 750}},
                      // Wider than the reference: sized by the height, at the screen's own edges.
                      StripCase{1920, 1080, P::BottomRight, false, {1380, 0, 540, 84.375f}}));

TEST(BannerStrip, ComesAndGoesWithItsBannersShowHideAndDestroy) {
  Overlaid o;
  auto view = ads::BannerView::create("unit", ads::AdSize::banner(), P::Bottom);
  view->loadAd({});
  o.g.run(0.7);
  ASSERT_NE(o.overlay().strip(view->id()), nullptr);
  view->hide();
  o.g.run(1.0 / 60);
  EXPECT_EQ(o.overlay().strip(view->id()), nullptr);
  EXPECT_FALSE(o.seen("AdBanner"));
  view->show();
  o.g.run(1.0 / 60);
  EXPECT_TRUE(o.seen("AdBanner"));
  view->destroy();
  o.g.run(1.0 / 60);
  EXPECT_FALSE(o.seen("AdBanner"));
  view.reset();  // released: the network forgets it
  o.g.run(1.0 / 60);
  EXPECT_FALSE(o.seen("AdBanner"));
}

TEST(BannerStrip, NoneForABannerThatFailedToLoad) {
  Overlaid o;
  ads::setMode(ads::Mode::NoFill);
  auto view = ads::BannerView::create("unit", ads::AdSize::banner(), P::Top);
  view->loadAd({});
  o.g.run(1);
  EXPECT_EQ(o.overlay().strip(view->id()), nullptr);
  EXPECT_FALSE(o.seen("AdBanner"));
}

TEST(BannerStrip, ATapOnAStripIsAClickOnItsBannerAlone) {
  Overlaid o;
  auto top = ads::BannerView::create("top", ads::AdSize::banner(), P::Top);
  auto bottom = ads::BannerView::create("bottom", ads::AdSize::banner(), P::Bottom);
  int topClicks = 0, bottomClicks = 0, opened = 0, closed = 0;
  top->onClicked += [&] { ++topClicks; };
  bottom->onClicked += [&] { ++bottomClicks; };
  bottom->onOpened += [&] { ++opened; };
  bottom->onClosed += [&] { ++closed; };
  top->loadAd({});
  bottom->loadAd({});
  o.g.run(0.7);
  // A press and release on the bottom strip.
  o.play(R"([{"at": )" + std::to_string(o.at(0.02)) + R"(, "press": [270, 30]}, {"at": )" + std::to_string(o.at(0.06)) +
         R"(, "release": true}])");
  o.g.run(0.2);
  EXPECT_EQ(bottomClicks, 1);
  EXPECT_EQ(topClicks, 0);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(o.g.car<Car1>()->car1pos.empty()) << "the press was the strip's";
}

// The game's two banners as its data places them, over the heads-up display
// and each page it opens: apart, on screen, and clear of the middle of every
// button, where a tap lands.
struct PageCase {
  const char* name;
  const char* opener;  // the button that opens the page; none for the heads-up display
};
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }
class GamesBanners : public ::testing::TestWithParam<PageCase> {};

bool overlap(const bl::Rect& a, const bl::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST_P(GamesBanners, StandApartAndLeaveEveryButtonToItsTap) {
  test::Game g(1);
  for (const char* path : bayline::Session::kStartupPrefabs) {
    std::vector<bl::LoadError> errors;
    const bl::GameObject* prefab = g.engine.assets().prefab(path, errors);
    ASSERT_TRUE(prefab && errors.empty()) << path;
    g.engine.instantiate(*prefab);
  }
  g.run(1);
  if (*GetParam().opener) {
    g.follow(R"([{"at": )" + std::to_string(g.now() + 0.02) + R"(, "tap": ")" + GetParam().opener + R"("}])");
    g.run(0.6);
    ASSERT_EQ(g.script.failures(), 0u) << g.script.lastFailure();
  }
  AdController_Single* ads = AdController_Single::live();
  ASSERT_TRUE(ads && ads->Right_bannerView && ads->Left_bannerView);
  const bl::GameObject* right = AdOverlay::_instance->strip(ads->Right_bannerView->id());
  const bl::GameObject* left = AdOverlay::_instance->strip(ads->Left_bannerView->id());
  ASSERT_TRUE(right && left) << "both are shown once loaded";
  const bl::Rect strips[] = {right->getComponent<bl::RectLayout>()->screenRect(),
                             left->getComponent<bl::RectLayout>()->screenRect()};
  EXPECT_FALSE(overlap(strips[0], strips[1])) << "one would hide the other";
  for (const bl::Rect& s : strips)
    EXPECT_TRUE(s.x >= 0 && s.y >= 0 && s.x + s.w <= 540 && s.y + s.h <= 960) << "wholly on screen";
  EXPECT_EQ(strips[1].y, 0) << "the banner the game shows and hides keeps to the strip its levels leave free";
  int buttons = 0;
  for (const bayline::ShownElement& e : bayline::shownElements()) {
    // A page's backdrop takes every press; the buttons are what lies on it.
    if (!e.takesPresses || e.name == "AdBanner" || (e.rect.w >= 540 && e.rect.h >= 960)) continue;
    ++buttons;
    for (const bl::Rect& s : strips) EXPECT_FALSE(s.contains(e.rect.centre())) << e.name << " lies under a banner";
  }
  EXPECT_GT(buttons, 0);
}

INSTANTIATE_TEST_SUITE_P(Pages, GamesBanners,
                         ::testing::Values(PageCase{"HeadsUpDisplay", ""}, PageCase{"Settings", "SettingsButton"},
                                           PageCase{"Garage", "GarageButton"},
                                           PageCase{"LevelSelect", "LevelSelectButton"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
