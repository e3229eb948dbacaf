#pragma once
// A designer's look at what the player sees of advertisements, without the
// ad controller: at start it asks the ads layer for one full-screen ad and
// shows it once loaded, puts up banners and opens the inspector, as a scene
// asks. For preview scenes and pictures of the overlay; the game itself
// never holds one.
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/ads.hpp"
#include "platform/core/engine.hpp"

class AdPreview : public bl::Component {
  BL_COMPONENT(AdPreview)
 public:
  // "interstitial", "rewarded", "rewarded interstitial", "app open", or empty for none.
  std::string format;
  // Its unit: an empty one makes the network refuse the load, for a look at a failure.
  std::string unitId = "preview";
  // Show it once loaded; otherwise only load it.
  bool show = true;
  // Standard banners at these positions (0 top .. 6 centre).
  std::vector<int> banners;
  // Medium rectangles at these positions.
  std::vector<int> rectangles;
  bool inspector = false;
  // Leave the ad and the inspector up until the player closes them, as in
  // the window (headless runs otherwise close them by themselves).
  bool holdOpen = false;

  void start() override;

 private:
  std::vector<std::shared_ptr<bl::ads::BannerView>> views_;
  std::shared_ptr<bl::ads::FullScreenAd> ad_;
};
