#pragma once
// The one door through which the game's screens ask for advertisements. It
// forwards to the ad controller when there is one; without it a request does
// nothing, and every screen grants its reward all the same.
#include <string>

#include "platform/core/engine.hpp"

class AdManager : public bl::Component {
  BL_COMPONENT(AdManager)
 public:
  static bl::Ref<AdManager> _instance;
  // The registered facade, or the first active one in the loaded scenes; none
  // when no scene holds one.
  static AdManager* Instance();

  // Designer-set: appended to the store page address by RateUS.
  std::string PackageName;

  void awake() override;

  void ShowInterstitial();
  void RequestInterstitial();
  // Reports nothing back: the caller grants its reward itself.
  void ShowRewarded();
  void ShowBanner();
  void HideBanner();
  void RateUS();
  void RequestRewarded() {}
  void RequestBanner() {}
  void OnRewardedEarned() {}
  void ShowMoregames() {}
};
