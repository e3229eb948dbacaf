#pragma once
// What the player sees of advertisements: while a full-screen ad is on
// screen, a page of our own over everything (a marked card with a house ad
// for the game, a countdown and a close button); strips where banners are
// shown; and the ad inspector's page. It reads the simulated network every
// frame and tells it what the player did (closed the ad, tapped it), so the
// ad controller hears of it only through the network's events: a rewarded ad
// closed early earns nothing because the network says so.
//
// One overlay lives for the whole run, over every scene: its canvas has a
// high sorting order, and a later copy (the next load of a scene that holds
// the prefab) removes itself. Under a backend other than the simulated
// network it shows nothing.
#include <map>
#include <string>
#include <vector>

#include "platform/ads/simulated.hpp"
#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"

// The title of the full-screen card for a format: "Interstitial",
// "Rewarded video", "Rewarded", "App open".
const char* adCardTitle(bl::ads::Format f);
// The inspector's pacing lines: "Cap: one full-screen ad per 90 s, next in
// 42 s" and "New install: no interstitial for 300 s, 258 s to go".
std::string capText(const bl::ads::PacingState& p);
std::string graceText(const bl::ads::PacingState& p);
// How a banner of `size` sits at `position`: anchors and pivot at the
// position's corner or edge, sized at kUnitsPerDp canvas units per dp.
void placeBanner(bl::RectLayout& layout, bl::ads::AdSize size, bl::ads::BannerPosition position);

class AdOverlay : public bl::Component {
  BL_COMPONENT(AdOverlay)
 public:
  static bl::Ref<AdOverlay> _instance;
  // An interstitial or app-open ad can be closed after this many seconds.
  static constexpr double kCloseDelay = 3;
  // Canvas units per density-independent pixel: a phone is about 360 dp
  // across, the reference canvas 1080 units.
  static constexpr float kUnitsPerDp = 3;
  // Longest line of the inspector's lists, in characters; the rest is cut.
  static constexpr std::size_t kLineChars = 60;

  // ---- the full-screen card ----
  bl::Ref<bl::GameObject> card;  // the page: a dim backdrop that takes every press, and the card on it
  bl::Ref<bl::Text> formatTitle;
  bl::Ref<bl::Text> countdown;
  bl::Ref<bl::Image> progress;  // fills over the ad's length
  bl::Ref<bl::GameObject> closeButton;
  bl::Ref<bl::GameObject> confirm;  // "Close and lose the reward?"
  // ---- banners ----
  bl::Ref<bl::GameObject> bannerHolder;
  bl::Ref<bl::GameObject> bannerTemplate;  // a standard banner's strip
  bl::Ref<bl::GameObject> rectTemplate;    // a medium rectangle
  // ---- the inspector ----
  bl::Ref<bl::GameObject> inspector;
  // One row per format, in the network's order of formats.
  std::vector<bl::Ref<bl::Text>> formatStates;
  std::vector<bl::Ref<bl::Text>> formatDetails;
  // The network's pacing of full-screen ads: the cap and how long until the
  // next may show; the new-install grace and how long it still runs.
  bl::Ref<bl::Text> capLine;
  bl::Ref<bl::Text> graceLine;
  // Newest first.
  std::vector<bl::Ref<bl::Text>> eventRows;

  void awake() override;
  void lateUpdate() override;

  // The close button: closes the ad, or first asks when closing now would
  // lose a reward.
  void CloseAd();
  void KeepWatching();
  void CloseAnyway();
  // The house ad was tapped.
  void AdTapped();
  void CloseInspector();

  // The strip drawn for a banner, or none.
  bl::GameObject* strip(bl::ads::AdId id) const;

 private:
  void showCard(bl::ads::SimulatedNetwork* net);
  void showBanners(bl::ads::SimulatedNetwork* net);
  void showInspector(bl::ads::SimulatedNetwork* net);

  bl::ads::AdId cardFor_ = 0;  // the ad the card was set up for
  std::map<bl::ads::AdId, bl::Ref<bl::GameObject>> strips_;
};

// On a banner's strip: a tap on it is a click on that banner.
class AdBannerStrip : public bl::Component {
  BL_COMPONENT(AdBannerStrip)
 public:
  bl::ads::AdId id = 0;  // set when the strip is made
  void Tapped();
};
