/*
 * Gives the rest of the game a small set of ad and rating calls and forwards the ad ones to the
 * live AdController_Single. One instance is kept per run; its awake() also counts the session in
 * the stored variables. Showing an interstitial schedules a delayed reload, which then cancels any
 * others still waiting.
 */
#include "ads/ad_manager.hpp"

#include "ads/ad_controller.hpp"
#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

bl::Ref<AdManager> AdManager::_instance;

const bl::TypeInfo& AdManager::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<AdManager>("AdManager")
                                       .field("PackageName", &AdManager::PackageName)
                                       .op("ShowInterstitial", &AdManager::ShowInterstitial)
                                       .op("RequestInterstitial", &AdManager::RequestInterstitial)
                                       .op("ShowRewarded", &AdManager::ShowRewarded)
                                       .op("ShowBanner", &AdManager::ShowBanner)
                                       .op("HideBanner", &AdManager::HideBanner)
                                       .op("RateUS", &AdManager::RateUS)
                                       .op("RequestRewarded", &AdManager::RequestRewarded)
                                       .op("RequestBanner", &AdManager::RequestBanner)
                                       .op("OnRewardedEarned", &AdManager::OnRewardedEarned)
                                       .op("ShowMoregames", &AdManager::ShowMoregames)
                                       .build();
  return info;
}

AdManager* AdManager::Instance() {
  // Searches only while the Ref is empty, which also covers a call made before awake(). The result
  // is null if no such object exists.
  if (!_instance) _instance = bl::findObjectOfType<AdManager>();
  return _instance.get();
}

void AdManager::awake() {
  // The first facade of a run wins; a later copy removes itself and writes nothing.
  if (!bl::keepOnlyInstance(_instance, this)) return;
  if (StaticVariables::_iSessionCount() == 0) StaticVariables::_iSessionCount(0);
  if (!StaticVariables::_bRateClicked()) StaticVariables::_bRateClicked(false);
  // Reached only by the instance that stays, so a duplicate does not count as another session.
  StaticVariables::_iSessionCount(saturatingAdd(StaticVariables::_iSessionCount(), 1, 0));
}

// The forwards to the ad controller are skipped while the run has none.
void AdManager::ShowInterstitial() {
  if (AdController_Single* ads = AdController_Single::live()) ads->ShowInterstitialAd();
  // Whatever became of the show, a fresh interstitial is asked for shortly.
  invoke(&AdManager::RequestInterstitial, 2);
  bl::Log::error("Show Ad");
}

void AdManager::RequestInterstitial() {
  // Uses the unguarded load, so a new interstitial is requested even if the held one could still
  // be shown. Shows at 0 and 1 seconds lead to one reload at 2; the one due at 3 is cancelled
  // below.
  if (AdController_Single* ads = AdController_Single::live()) ads->RequestAndLoadInterstitialAd();
  // One reload for every show asked for in the last two seconds.
  cancelInvoke(&AdManager::RequestInterstitial);
}

void AdManager::ShowRewarded() {
  if (AdController_Single* ads = AdController_Single::live()) ads->ShowRewardedAd();
}

void AdManager::ShowBanner() {
  // The facade's banner calls act on the left banner only; the right one and the rectangle are
  // reached through the controller.
  if (AdController_Single* ads = AdController_Single::live()) ads->Left_ShowBannerAd();
}

void AdManager::HideBanner() {
  if (AdController_Single* ads = AdController_Single::live()) ads->Left_HideBanner();
}

void AdManager::RateUS() {
  bl::Device::openUrl("https://play.example.com/store/apps/details?id=" + PackageName);
  // Records that the store page was requested, not that a rating was given.
  StaticVariables::_bRateClicked(true);
}
