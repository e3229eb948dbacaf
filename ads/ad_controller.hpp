#pragma once
// The ad controller: the one component that talks to the ads layer. It starts
// the network, requests the first ads, keeps one ad of each format and the
// three banner views, and writes a status line for everything that happens
// to them. The screens reach it through AdManager; the splash and the level
// skip use `instance` directly.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/ads.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/events.hpp"

// How a rewarded video ended, for the caller that asked for it.
struct RewardedResult {
  std::string trigger;
  bool earned = false;  // watched to its end
};

class AdController_Single : public bl::Component {
  BL_COMPONENT(AdController_Single)
 public:
  using Clock = std::chrono::system_clock;
  enum class AppState { Background, Foreground };

  // How long a loaded app-open ad may still be shown, on the device's wall clock.
  const std::chrono::hours APPOPEN_TIMEOUT{4};
  Clock::time_point appOpenExpireTime{};
  std::shared_ptr<bl::ads::AppOpenAd> appOpenAd;
  std::shared_ptr<bl::ads::BannerView> bannerViewRect;
  std::shared_ptr<bl::ads::BannerView> Right_bannerView;
  std::shared_ptr<bl::ads::BannerView> Left_bannerView;
  std::shared_ptr<bl::ads::InterstitialAd> interstitialAd;
  std::shared_ptr<bl::ads::RewardedAd> rewardedAd;
  std::shared_ptr<bl::ads::RewardedInterstitialAd> rewardedInterstitialAd;

  // Designer-bound.
  bl::EventList OnAdLoadedEvent;
  bl::EventList OnAdFailedToLoadEvent;
  bl::EventList OnAdOpeningEvent;
  bl::EventList OnAdFailedToShowEvent;  // invoked by nothing
  bl::EventList OnUserEarnedRewardEvent;  // invoked by nothing
  bl::EventList OnAdClosedEvent;

  // Designer-set unit ids and banner positions.
  std::string interstitialAd_ID;
  std::string _rewarded_interstitialAd_ID;
  std::string _rewarded_VideoAd_ID;
  std::string rectBannerAd_ID;
  bl::ads::BannerPosition Right_BannerPosition = bl::ads::BannerPosition::TopRight;
  std::string Right_bannerAd_ID;
  bl::ads::BannerPosition Left_BannerPosition = bl::ads::BannerPosition::TopLeft;
  std::string Left_bannerAd_ID;
  std::string appOpenAd_ID;

  // The newest controller of the run.
  static bl::Ref<AdController_Single> instance;
  // Registered and not destroyed: what every caller tests before using it.
  static AdController_Single* live();

  void awake() override;
  void start() override;
  // Counts the install's play time into the store, in whole seconds of game time.
  void update() override;

  // ---- start-up and the inspector ----
  void HandleInitCompleteAction(const bl::ads::StartStatus& initstatus);
  bl::ads::AdRequest CreateAdRequest() const { return {}; }
  void PrintStatus(const std::string& message) const;
  void OpenAdInspector();
  void LoadConsentScene() {}

  // ---- banners ----
  void Right_Request_Banners();
  void Left_Request_Banners();
  void Right_RequestBannerAd();
  void Left_RequestBannerAd();
  void Right_ShowBannerAd();
  void Left_ShowBannerAd();
  void Right_HideBanner();
  void Left_HideBanner();
  void Right_DestroyBannerAd();
  void Left_DestroyBannerAd();
  void RequestRect_BannerAd();
  void Show_Rect_BannerAd();
  void Hide_Rect_BannerAd();

  // ---- full-screen formats ----
  void Request_Interstitials();
  void RequestAndLoadInterstitialAd();
  void ShowInterstitialAd();
  void Request_RewardedAds();
  void RequestAndLoadRewardedAd();
  void ShowRewardedAd();
  // The same for a caller that waits for the video's end: `listenRewarded`
  // hears, when the video closes, the trigger it was shown for and whether it
  // was watched to its end. A video shown by ShowRewardedAd has no trigger.
  void ShowRewardedAdFor(const std::string& trigger);
  static constexpr const char* kSkipLevelTrigger = "SkipLevel";
  void listenRewarded(bl::Component& owner, std::function<void(const RewardedResult&)> fn);
  // Whether ShowRewardedAd would put a video on screen now.
  bool rewardedAdReady() const;
  void RequestAndLoadRewardedInterstitialAd();
  void ShowRewardedInterstitialAd();
  void ShowRewardedInterstitialAd(std::function<void(const bl::ads::Reward&)> rewardCallback);
  void RequestAndLoadAppOpenAd();
  bool IsAppOpenAdAvailable() const;
  void ShowAppOpenAd();
  void DestroyAppOpenAd();
  void OnAppStateChanged(AppState state);

  // Whether a full-screen ad of the registered controller is on screen now
  // (between its opened and closed events); the level's timer waits meanwhile.
  static bool fullScreenAdOnScreen();

 private:
  int fullScreenOpen_ = 0;
  // The install's play time: what the store held at start, counted on from then.
  int playBase_ = 0;
  double playFrom_ = 0;
  int playWritten_ = 0;
  enum class Side { Right, Left };
  std::shared_ptr<bl::ads::BannerView>& viewOf(Side side) { return side == Side::Right ? Right_bannerView : Left_bannerView; }
  void requestBanners(Side side);
  void requestBannerAd(Side side);
  void showBannerAd(Side side);
  // A new view in `field`, the handlers on it, loaded.
  void createBanner(std::shared_ptr<bl::ads::BannerView>& field, const std::string& unitId, bl::ads::AdSize size,
                    bl::ads::BannerPosition position, bool rect, bool guarded);
  friend struct AdHandlers;
  // A shown ad is kept alive until it closes: a newer load may replace its
  // field while it is still on screen, and its close must still be heard.
  void keepShown(std::shared_ptr<bl::ads::FullScreenAd> ad);
  void forgetShown(bl::ads::AdId id);
  void rewardedClosed();
  void rewardedFinished(bool earned);
  // The trigger of the rewarded video on screen, and who waits for its end.
  std::string rewardedTrigger_;
  std::vector<std::pair<bl::Ref<bl::Component>, std::function<void(const RewardedResult&)>>> rewardedListeners_;

  std::vector<std::shared_ptr<bl::ads::FullScreenAd>> onScreen_;
  // The rewarded ad that closes next was watched to its end.
  bool rewardEarned_ = false;
};
