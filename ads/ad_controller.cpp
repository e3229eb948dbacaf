/*
 * Starts the ad network, loads and shows four full-screen formats, and manages three banner views.
 * Full-screen load answers go through AdHandlers::loaded, which logs the outcome, stores the ad in
 * its field and attaches handlers for its events and closing steps. A shown ad is also held in
 * onScreen_ until it closes, fails to show or is pushed out, so a newer load can take over its
 * field meanwhile. A rewarded video's outcome passes from the reward callback through
 * rewardEarned_ to the listeners when the video closes. Callbacks reach the controller through a
 * Ref and do nothing once it is gone.
 */
#include "ads/ad_controller.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

namespace ads = bl::ads;

BL_ENUM(bl::ads::BannerPosition, "Top", "Bottom", "TopLeft", "TopRight", "BottomLeft", "BottomRight", "Center")

bl::Ref<AdController_Single> AdController_Single::instance;

const bl::TypeInfo& AdController_Single::typeInfo() {
  using C = AdController_Single;
  // Built once, on the first call, and shared afterwards. ShowRewardedInterstitialAd is
  // overloaded, so the cast in its entry picks the version without parameters; the one taking a
  // callback is not registered, and neither is ShowRewardedAdFor.
  static const bl::TypeInfo info =
      bl::TypeBuilder<C>("AdController_Single")
          .field("OnAdLoadedEvent", &C::OnAdLoadedEvent)
          .field("OnAdFailedToLoadEvent", &C::OnAdFailedToLoadEvent)
          .field("OnAdOpeningEvent", &C::OnAdOpeningEvent)
          .field("OnAdFailedToShowEvent", &C::OnAdFailedToShowEvent)
          .field("OnUserEarnedRewardEvent", &C::OnUserEarnedRewardEvent)
          .field("OnAdClosedEvent", &C::OnAdClosedEvent)
          .field("interstitialAd_ID", &C::interstitialAd_ID)
          .field("_rewarded_interstitialAd_ID", &C::_rewarded_interstitialAd_ID)
          .field("_rewarded_VideoAd_ID", &C::_rewarded_VideoAd_ID)
          .field("rectBannerAd_ID", &C::rectBannerAd_ID)
          .field("Right_BannerPosition", &C::Right_BannerPosition)
          .field("Right_bannerAd_ID", &C::Right_bannerAd_ID)
          .field("Left_BannerPosition", &C::Left_BannerPosition)
          .field("Left_bannerAd_ID", &C::Left_bannerAd_ID)
          .field("appOpenAd_ID", &C::appOpenAd_ID)
          .op("OpenAdInspector", &C::OpenAdInspector)
          .op("LoadConsentScene", &C::LoadConsentScene)
          .op("Right_Request_Banners", &C::Right_Request_Banners)
          .op("Left_Request_Banners", &C::Left_Request_Banners)
          .op("Right_RequestBannerAd", &C::Right_RequestBannerAd)
          .op("Left_RequestBannerAd", &C::Left_RequestBannerAd)
          .op("Right_ShowBannerAd", &C::Right_ShowBannerAd)
          .op("Left_ShowBannerAd", &C::Left_ShowBannerAd)
          .op("Right_HideBanner", &C::Right_HideBanner)
          .op("Left_HideBanner", &C::Left_HideBanner)
          .op("Right_DestroyBannerAd", &C::Right_DestroyBannerAd)
          .op("Left_DestroyBannerAd", &C::Left_DestroyBannerAd)
          .op("RequestRect_BannerAd", &C::RequestRect_BannerAd)
          .op("Show_Rect_BannerAd", &C::Show_Rect_BannerAd)
          .op("Hide_Rect_BannerAd", &C::Hide_Rect_BannerAd)
          .op("Request_Interstitials", &C::Request_Interstitials)
          .op("RequestAndLoadInterstitialAd", &C::RequestAndLoadInterstitialAd)
          .op("ShowInterstitialAd", &C::ShowInterstitialAd)
          .op("Request_RewardedAds", &C::Request_RewardedAds)
          .op("RequestAndLoadRewardedAd", &C::RequestAndLoadRewardedAd)
          .op("ShowRewardedAd", &C::ShowRewardedAd)
          .op("RequestAndLoadRewardedInterstitialAd", &C::RequestAndLoadRewardedInterstitialAd)
          .op("ShowRewardedInterstitialAd", static_cast<void (C::*)()>(&C::ShowRewardedInterstitialAd))
          .op("RequestAndLoadAppOpenAd", &C::RequestAndLoadAppOpenAd)
          .op("ShowAppOpenAd", &C::ShowAppOpenAd)
          .op("DestroyAppOpenAd", &C::DestroyAppOpenAd)
          .build();
  return info;
}

namespace {

// What the status log says for each full-screen format.
struct Texts {
  const char* request;
  // A prefix: the load error's message is appended directly, so the text must end with a space.
  const char* failedWithError;
  // Used when the load answers with neither an error nor an ad.
  const char* failed;
  const char* loaded;
  const char* opened;
  const char* closed;
  const char* impression;
  const char* click;
  // Also a prefix, completed with the show error's message.
  const char* failedToShow;
  // Passed to paidLine, which appends currency and value.
  const char* paid;
};

// The texts are matched to the fields of Texts by position alone. All are plain strings, so two
// swapped lines would still compile and log the wrong event.
const Texts kInterstitial{"Requesting Interstitial ad.",
                          "Interstitial ad 1 failed to load with error: ",
                          "Interstitial ad 1 failed to load.",
                          "Interstitial ad 1 loaded.",
                          "Interstitial ad 1 opening.",
                          "Interstitial ad 1 closed.",
                          "Interstitial ad 1 recorded an impression.",
                          "Interstitial ad 1 recorded a click.",
                          "Interstitial ad 1 failed to show with error: ",
                          "Interstitial ad 1 received a paid event."};
const Texts kRewarded{"Requesting Rewarded ad.",
                      "Rewarded ad failed to load with error: ",
                      "Rewarded ad failed to load.",
                      "Rewarded ad loaded.",
                      "Rewarded ad opening.",
                      "Rewarded ad closed.",
                      "Rewarded ad recorded an impression.",
                      "Rewarded ad recorded a click.",
                      "Rewarded ad failed to show with error: ",
                      "Rewarded ad received a paid event."};
const Texts kRewardedInterstitial{"Requesting Rewarded Interstitial ad.",
                                  "Rewarded interstitial ad failed to load with error: ",
                                  "Rewarded interstitial ad failed to load.",
                                  "Rewarded interstitial ad loaded.",
                                  "Rewarded interstitial ad opening.",
                                  "Rewarded interstitial ad closed.",
                                  "Rewarded interstitial ad recorded an impression.",
                                  "Rewarded interstitial ad recorded a click.",
                                  "Rewarded interstitial ad failed to show with error: ",
                                  "Rewarded interstitial ad received a paid event."};
const Texts kAppOpen{"Requesting App Open ad.",
                     "App open ad failed to load with error: ",
                     "App open ad failed to load.",
                     "App Open ad loaded. Please background the app and return.",
                     "App open ad opened.",
                     "App open ad closed.",
                     "App open ad recorded an impression.",
                     "App open ad recorded a click.",
                     "App open ad failed to show with error: ",
                     "App open ad received a paid event."};

// The paid line keeps the format the game has always logged, parenthesis open.
std::string paidLine(const char* what, const ads::PaidValue& value) {
  // The value is written as the raw count of millionths, not converted to whole currency units:
  // 2500 is logged as 2500, not 0.0025.
  return std::string(what) + " (currency: " + value.currency + ", value: " + std::to_string(value.millionths);
}

// A reward amount as plain decimal text: 10, 2.5.
std::string amountText(double amount) {
  char buf[64];
  // %g drops trailing zeros, where std::to_string would give 10.000000. Fifteen significant digits
  // hide binary rounding, so 0.1 + 0.2 prints as 0.3. Amounts from 1e15 up switch to exponent
  // form. The longest result is far shorter than the buffer.
  std::snprintf(buf, sizeof buf, "%.15g", amount);
  return buf;
}

// Load answers and ad events may come after the controller is gone (a newer
// one took over, or the engine is closing): they find it through a Ref.
AdController_Single* alive(const bl::Ref<AdController_Single>& self) {
  // Two tests, because a Ref can still lead to a controller whose destruction has begun; both
  // cases come back as null.
  AdController_Single* c = self.get();
  return c && !c->isDestroying() ? c : nullptr;
}

// Upper limit for onScreen_. An ad whose close or show failure never arrives would otherwise be
// held for the rest of the run; with eight held, the ninth pushes out the oldest.
constexpr std::size_t kKeptOnScreen = 8;

}  // namespace

// The handlers of loads and ad events, with access to the controller's insides.
struct AdHandlers {
  using Self = bl::Ref<AdController_Single>;

  // Load completion, the same for every full-screen format. `closed` runs the
  // format's own steps when the ad's content closes.
  template <class Ad>
  static void loaded(AdController_Single& c, const Texts& t, std::shared_ptr<Ad> ad,
                     const std::optional<ads::LoadFailure>& error, std::shared_ptr<Ad> AdController_Single::*field,
                     void (*closed)(AdController_Single&), void (*showFailed)(AdController_Single&) = nullptr) {
    // A failed load leaves the field as it was and attaches nothing. No retry is started here, so
    // the next request has to come from elsewhere.
    if (error) {
      c.PrintStatus(t.failedWithError + error->message);
      return;
    }
    if (!ad) {
      c.PrintStatus(t.failed);
      return;
    }
    c.PrintStatus(t.loaded);
    // Replaces whatever the field held. If the earlier ad is still on screen, its entry in
    // onScreen_ keeps it and its handlers alive.
    c.*field = ad;
    subscribe(c, t, *ad, closed, showFailed);
  }

  static void subscribe(AdController_Single& c, const Texts& t, ads::FullScreenAd& ad,
                        void (*closed)(AdController_Single&), void (*showFailed)(AdController_Single&)) {
    // The handlers hold a Ref and the ad's id, not a shared_ptr to the ad: an ad owning a handler
    // that owns the ad would never be freed. The Texts pointer stays valid because the four tables
    // live as long as the program.
    const Self self(&c);
    const ads::AdId id = ad.id();
    const Texts* texts = &t;
    ad.onOpened += [self, texts] {
      if (AdController_Single* a = alive(self)) {
        // Counted before the event is invoked, so a listener that asks fullScreenAdOnScreen()
        // already gets true.
        ++a->fullScreenOpen_;
        a->PrintStatus(texts->opened);
        a->OnAdOpeningEvent.invoke();
      }
    };
    ad.onClosed += [self, texts, id, closed] {
      if (AdController_Single* a = alive(self)) {
        // The floor at zero covers a close that had no matching open; a negative count would hide
        // the next ad that opens from fullScreenAdOnScreen().
        if (a->fullScreenOpen_ > 0) --a->fullScreenOpen_;
        a->PrintStatus(texts->closed);
        // Runs while onScreen_ still holds the ad. These steps call listeners and may start a new
        // load, and a listener may destroy the controller, hence the second alive test before the
        // ad is let go.
        closed(*a);
        // Last: this may free the ad whose handler this is.
        if (alive(self)) a->forgetShown(id);
      }
    };
    ad.onImpression += [self, texts] {
      if (AdController_Single* a = alive(self)) a->PrintStatus(texts->impression);
    };
    ad.onClicked += [self, texts] {
      if (AdController_Single* a = alive(self)) a->PrintStatus(texts->click);
    };
    ad.onFailedToShow += [self, texts, id, showFailed](const ads::AdError& error) {
      if (AdController_Single* a = alive(self)) {
        a->PrintStatus(texts->failedToShow + error.message);
        a->forgetShown(id);
        if (showFailed && alive(self)) showFailed(*a);
      }
    };
    ad.onPaid += [self, texts](const ads::PaidValue& value) {
      if (AdController_Single* a = alive(self)) a->PrintStatus(paidLine(texts->paid, value));
    };
  }

  // The listeners hear of the close first, then the replacement is requested. The guarded request
  // does nothing when a showable ad is already held, for example one that finished loading while
  // this one was on screen.
  static void interstitialClosed(AdController_Single& c) {
    c.OnAdClosedEvent.invoke();
    c.Request_Interstitials();
  }
  static void rewardedClosed(AdController_Single& c) { c.rewardedClosed(); }
  // A rewarded ad that cannot be shown (spent, and its reload failed) would
  // otherwise stay held for the rest of the run, and no video would ever play
  // again: the guarded request loads a new one.
  static void rewardedShowFailed(AdController_Single& c) {
    // No close follows on this path, so the waiting caller is answered here, with earned false.
    c.rewardedFinished(false);
    c.Request_RewardedAds();
  }
  // Closing steps for the app-open and rewarded interstitial formats: listeners are told, but no
  // new ad is requested.
  static void listOnly(AdController_Single& c) { c.OnAdClosedEvent.invoke(); }

  // The seven handlers of a banner view.
  static void subscribe(AdController_Single& c, ads::BannerView& view, bool rect, bool guarded,
                        void (AdController_Single::*guardedRequest)()) {
    const Self self(&c);
    view.onLoaded += [self, rect] {
      if (AdController_Single* a = alive(self)) {
        // Full-screen loads only write a status line; banner loads also invoke the designer-bound
        // loaded and failed events.
        a->PrintStatus("Banner ad loaded.");
        a->OnAdLoadedEvent.invoke();
        // The medium rectangle waits out of sight until it is asked for.
        if (rect && alive(self)) a->Hide_Rect_BannerAd();
      }
    };
    view.onFailedToLoad += [self](const ads::LoadFailure& error) {
      if (AdController_Single* a = alive(self)) {
        a->PrintStatus("Banner ad failed to load with error: " + error.message);
        a->OnAdFailedToLoadEvent.invoke();
      }
    };
    view.onImpression += [self] {
      if (AdController_Single* a = alive(self)) a->PrintStatus("Banner ad recorded an impression.");
    };
    view.onClicked += [self] {
      if (AdController_Single* a = alive(self)) a->PrintStatus("Banner ad recorded a click.");
    };
    // Banner openings do not touch fullScreenOpen_, so fullScreenAdOnScreen() stays false for them
    // and the level's timer is not held up.
    view.onOpened += [self] {
      if (AdController_Single* a = alive(self)) {
        a->PrintStatus("Banner ad opening.");
        a->OnAdOpeningEvent.invoke();
      }
    };
    view.onClosed += [self, guarded, guardedRequest] {
      if (AdController_Single* a = alive(self)) {
        a->PrintStatus("Banner ad closed.");
        a->OnAdClosedEvent.invoke();
        // Tested again because a listener of OnAdClosedEvent may have destroyed the controller.
        // The rectangle is created with guarded false and skips this step.
        if (guarded && alive(self)) (a->*guardedRequest)();
      }
    };
    view.onPaid += [self](const ads::PaidValue& value) {
      if (AdController_Single* a = alive(self)) a->PrintStatus(paidLine("Banner ad received a paid event.", value));
    };
  }
};

// Null both before the first awake and while the registered controller is being destroyed, so
// callers need only one test.
AdController_Single* AdController_Single::live() { return alive(instance); }

// ---- creation and start-up ----

void AdController_Single::awake() {
  // The newest controller wins; the older component goes, its object stays.
  if (AdController_Single* older = live(); older && older != this) bl::destroy(*older);
  // Set only after the older controller was looked up through the same variable; the other way
  // round, live() would return this one and the older would stay.
  instance = this;
  StaticVariables::forgetAdsFirstCall();
  bl::dontDestroyOnLoad(gameObject());
}

void AdController_Single::start() {
  // Events must come on the main thread before anything is asked of the network.
  ads::AdsSdk::deliverEventsOnMainThread(true);
  // Network start-up answers later through this Ref. The requests further down do not wait for
  // that answer.
  const bl::Ref<AdController_Single> self(this);
  ads::AdsSdk::initialize([self](const ads::StartStatus& status) {
    if (AdController_Single* c = alive(self)) c->HandleInitCompleteAction(status);
  });
  // The network paces full-screen ads by how long this install has been played.
  playBase_ = std::max(0, StaticVariables::_iPlaySeconds());
  // Equal to the base, so update() writes nothing until a full second has been played. A negative
  // stored time was already raised to zero above.
  playWritten_ = playBase_;
  playFrom_ = bl::Engine::current().time();
  ads::AdsSdk::setInstallPlayTime(playBase_);
  // The first request of each format except the rewarded interstitial, which is loaded only when
  // someone asks for it.
  RequestAndLoadAppOpenAd();
  Right_Request_Banners();
  Left_Request_Banners();
  RequestRect_BannerAd();
  Request_RewardedAds();
  Request_Interstitials();
}

void AdController_Single::update() {
  // One store write a second at most; a run cut short loses less than one.
  const double played = bl::Engine::current().time() - playFrom_;
  // The total is recomputed from the start values on each frame, so no rounding error builds up.
  // With a base of 100, a start at 12.0 and a clock of 15.7, played is 3.7, cut to 3, and the
  // total is 103. The minimum is taken while the value is still a double, because converting one
  // beyond int's range is undefined.
  const int whole = saturatingAdd(playBase_, static_cast<int>(std::min<double>(played, INT_MAX)), 0);
  if (whole == playWritten_) return;
  playWritten_ = whole;
  StaticVariables::_iPlaySeconds(whole);
}

// Only logs; the status content is ignored and no loading depends on it.
void AdController_Single::HandleInitCompleteAction(const ads::StartStatus&) {
  bl::Log::info("Initialization complete.");
}

void AdController_Single::PrintStatus(const std::string& message) const { bl::Log::info(message); }

void AdController_Single::OpenAdInspector() {
  PrintStatus("Opening Ad inspector.");
  const bl::Ref<AdController_Single> self(this);
  // The callback brings an error only if the inspector failed; an empty optional is the success
  // case.
  ads::AdsSdk::openInspector([self](const std::optional<ads::AdError>& error) {
    AdController_Single* c = alive(self);
    if (!c) return;
    if (error)
      c->PrintStatus("Ad inspector failed to open with error: " + error->toString());
    else
      c->PrintStatus("Ad inspector opened successfully.");
  });
}

// ---- banners ----

void AdController_Single::createBanner(std::shared_ptr<ads::BannerView>& field, const std::string& unitId,
                                       ads::AdSize size, ads::BannerPosition position, bool rect, bool guarded) {
  PrintStatus("Requesting Banner ad.");
  // The old view is destroyed explicitly before the field lets go of it, so asking again replaces
  // a banner instead of adding one.
  if (field) field->destroy();
  field = ads::BannerView::create(unitId, size, position);
  // The side is recognised by the address of the field, so callers must pass the member itself, as
  // viewOf() does by returning a reference. For the rectangle this picks the left request, which
  // is never called because guarded is false.
  void (AdController_Single::*again)() = &field == &Right_bannerView ? &AdController_Single::Right_Request_Banners
                                                                     : &AdController_Single::Left_Request_Banners;
  // Handlers go on before loadAd, so even an answer that comes at once is heard.
  AdHandlers::subscribe(*this, *field, rect, guarded, again);
  field->loadAd(CreateAdRequest());
}

void AdController_Single::requestBanners(Side side) {
  // The guarded form: it acts only with a network and an empty field. A view that was hidden or
  // destroyed still fills the field and stops the request.
  if (!bl::Device::networkReachable() || viewOf(side)) return;
  bl::Log::error(side == Side::Right ? "Request_Banner" : "Left_Request_Banner1");
  requestBannerAd(side);
}

// The unconditional form: it tests neither the network nor the field, and createBanner replaces
// any view already there.
void AdController_Single::requestBannerAd(Side side) {
  createBanner(viewOf(side), side == Side::Right ? Right_bannerAd_ID : Left_bannerAd_ID, ads::AdSize::banner(),
               side == Side::Right ? Right_BannerPosition : Left_BannerPosition, false, true);
}

void AdController_Single::showBannerAd(Side side) {
  if (!bl::Device::networkReachable()) return;
  // Bound by reference to the field itself, so no extra ownership is taken just to show the view.
  if (std::shared_ptr<ads::BannerView>& view = viewOf(side)) {
    bl::Log::error(side == Side::Right ? "bannerView_1" : "bannerView");
    view->show();
  } else {
    bl::Log::error("loadbanner");
    // With no view yet there is nothing to show, so this call only starts a load. No second show()
    // follows when the banner arrives.
    requestBanners(side);
  }
}

// The public names fix the side and pass on to the shared routines. The _Request_Banners pair is
// guarded; the _RequestBannerAd pair replaces the view each time.
void AdController_Single::Right_Request_Banners() { requestBanners(Side::Right); }
void AdController_Single::Left_Request_Banners() { requestBanners(Side::Left); }
void AdController_Single::Right_RequestBannerAd() { requestBannerAd(Side::Right); }
void AdController_Single::Left_RequestBannerAd() { requestBannerAd(Side::Left); }
void AdController_Single::Right_ShowBannerAd() { showBannerAd(Side::Right); }
void AdController_Single::Left_ShowBannerAd() { showBannerAd(Side::Left); }
// Hiding keeps the view in its field, so a later show reuses it without another load.
void AdController_Single::Right_HideBanner() {
  if (Right_bannerView) Right_bannerView->hide();
}
void AdController_Single::Left_HideBanner() {
  if (Left_bannerView) Left_bannerView->hide();
}
// The field keeps the destroyed view: only an unconditional request makes a new one.
void AdController_Single::Right_DestroyBannerAd() {
  if (Right_bannerView) Right_bannerView->destroy();
}
void AdController_Single::Left_DestroyBannerAd() {
  if (Left_bannerView) Left_bannerView->destroy();
}

// The position is fixed here, unlike the two side banners, whose positions are set in the
// designer. The first flag makes the view hide itself on each load; the second turns off the
// request on close.
void AdController_Single::RequestRect_BannerAd() {
  createBanner(bannerViewRect, rectBannerAd_ID, ads::AdSize::rectangle(), ads::BannerPosition::BottomLeft, true,
               false);
}
void AdController_Single::Show_Rect_BannerAd() {
  if (bannerViewRect) bannerViewRect->show();
}
void AdController_Single::Hide_Rect_BannerAd() {
  if (bannerViewRect) bannerViewRect->hide();
}

// ---- showing and keeping what is on screen ----

void AdController_Single::keepShown(std::shared_ptr<ads::FullScreenAd> ad) {
  // Compared by pointer, so showing the same ad again takes no second place in the list.
  for (auto& kept : onScreen_)
    if (kept == ad) return;
  // The list is in order of showing, so the front is the oldest. Pushing it out drops only this
  // reference; the format's field may still hold the ad.
  if (onScreen_.size() >= kKeptOnScreen) onScreen_.erase(onScreen_.begin());
  onScreen_.push_back(std::move(ad));
}

void AdController_Single::forgetShown(ads::AdId id) {
  // Moved out first: dropping the last reference runs the ad's destructor.
  std::vector<std::shared_ptr<ads::FullScreenAd>> gone;
  for (auto it = onScreen_.begin(); it != onScreen_.end();)
    if ((*it)->id() == id) {
      // The references in `gone` are released on return, when the loop is over. An ad's destructor
      // therefore cannot disturb the iteration or see a half-changed list.
      gone.push_back(std::move(*it));
      it = onScreen_.erase(it);
    } else {
      ++it;
    }
}

// ---- interstitial ----

void AdController_Single::Request_Interstitials() {
  // Looks at the held ad only, not at loads still under way. Offline, nothing is requested and
  // nothing is queued for later.
  if (!bl::Device::networkReachable()) return;
  if (interstitialAd && interstitialAd->canShowAd()) return;
  bl::Log::error("Request_Interstitials1");
  RequestAndLoadInterstitialAd();
}

void AdController_Single::RequestAndLoadInterstitialAd() {
  PrintStatus(kInterstitial.request);
  // The field keeps the destroyed ad until a new one loads.
  if (interstitialAd) interstitialAd->destroy();
  const bl::Ref<AdController_Single> self(this);
  // The answer may come long after this call returns, so the callback finds the controller through
  // the Ref. If the load fails, the field keeps what it had.
  ads::InterstitialAd::load(interstitialAd_ID, CreateAdRequest(),
                            [self](std::shared_ptr<ads::InterstitialAd> ad, const std::optional<ads::LoadFailure>& e) {
                              if (AdController_Single* c = alive(self))
                                AdHandlers::loaded(*c, kInterstitial, std::move(ad), e,
                                                   &AdController_Single::interstitialAd, &AdHandlers::interstitialClosed);
                            });
}

void AdController_Single::ShowInterstitialAd() {
  if (!bl::Device::networkReachable()) return;
  if (interstitialAd && interstitialAd->canShowAd()) {
    // Kept before show(), so a failure reported from inside the call already finds the ad in
    // onScreen_ and removes it. Added afterwards, it would stay there with no event left to clear
    // it.
    keepShown(interstitialAd);
    interstitialAd->show();
    return;
  }
  bl::Log::error("loadinter");
  // Nothing is shown by this call: it only starts a load, and the caller has to ask again once
  // that is done.
  Request_Interstitials();
}

// ---- rewarded ----

void AdController_Single::Request_RewardedAds() {
  // No network test here, unlike the interstitial request; offline, the load is still attempted
  // and its failure arrives as a load answer.
  if (rewardedAd && rewardedAd->canShowAd()) return;
  bl::Log::error("Request_rewardedAd");
  RequestAndLoadRewardedAd();
}

// The held ad is neither destroyed nor cleared; it stays in the field until a successful load
// replaces it.
void AdController_Single::RequestAndLoadRewardedAd() {
  PrintStatus(kRewarded.request);
  const bl::Ref<AdController_Single> self(this);
  ads::RewardedAd::load(_rewarded_VideoAd_ID, CreateAdRequest(),
                        [self](std::shared_ptr<ads::RewardedAd> ad, const std::optional<ads::LoadFailure>& e) {
                          if (AdController_Single* c = alive(self))
                            AdHandlers::loaded(*c, kRewarded, std::move(ad), e, &AdController_Single::rewardedAd,
                                               &AdHandlers::rewardedClosed, &AdHandlers::rewardedShowFailed);
                        });
}

// The empty trigger still reaches the listeners, which can tell from it that no particular caller
// asked.
void AdController_Single::ShowRewardedAd() { ShowRewardedAdFor(""); }

// The two early returns call no listener, so a caller that must have an answer should test
// rewardedAdReady() first. Past them, the answer comes when the video closes or fails to show.
void AdController_Single::ShowRewardedAdFor(const std::string& trigger) {
  if (!bl::Device::networkReachable()) return;
  if (!rewardedAd) {
    bl::Log::error("Rewarded ad is not ready yet.");
    Request_RewardedAds();
    return;
  }
  // Shown whether or not it can still be: the network answers for a spent ad.
  keepShown(rewardedAd);
  // Set before show(), so a failure reported at once is answered with this trigger and not with an
  // earlier one.
  rewardedTrigger_ = trigger;
  const bl::Ref<AdController_Single> self(this);
  rewardedAd->show([self](const ads::Reward& reward) {
    AdController_Single* c = alive(self);
    if (!c) return;
    c->PrintStatus("Rewarded ad granted a reward: " + amountText(reward.amount));
    // Each granted reward adds a fixed 150 units; the amount sent by the network only goes into
    // the log.
    StaticVariables::_iRewardUnits(saturatingAdd(StaticVariables::_iRewardUnits(), 150, 0));
    // Only remembered here. Listeners are told in rewardedClosed(), so the reward has to arrive
    // before the close to count for this video.
    c->rewardEarned_ = true;
  });
}

bool AdController_Single::rewardedAdReady() const {
  // Stricter than ShowRewardedAdFor, which passes a held ad to the network even when canShowAd()
  // is false.
  return bl::Device::networkReachable() && rewardedAd && rewardedAd->canShowAd();
}

void AdController_Single::rewardedClosed() {
  // Copied and cleared before anything else runs, so a video started by a listener begins with no
  // reward to its name. The replacement is requested last, after listeners have had their answer.
  const bool earned = rewardEarned_;
  rewardEarned_ = false;
  rewardedFinished(earned);
  OnAdClosedEvent.invoke();
  Request_RewardedAds();
}

void AdController_Single::rewardedFinished(bool earned) {
  // Each video answers the caller that asked for it, and no other.
  const RewardedResult result{std::move(rewardedTrigger_), earned};
  // A moved-from string has no guaranteed content, so it is emptied explicitly. This happens
  // before the listeners run, because one of them may start a video and set a new trigger.
  rewardedTrigger_.clear();
  // Iterates over a copy: a listener may call listenRewarded, and growing the vector inside the
  // loop would invalidate its iterators.
  const auto listeners = rewardedListeners_;
  for (const auto& [owner, fn] : listeners)
    if (owner && !owner->isDestroying()) fn(result);
  // Drops entries whose owner is gone. An owner still being destroyed was skipped above, but its
  // entry goes only once its Ref is empty.
  rewardedListeners_.erase(std::remove_if(rewardedListeners_.begin(), rewardedListeners_.end(),
                                          [](const auto& l) { return !l.first; }),
                           rewardedListeners_.end());
}

void AdController_Single::listenRewarded(bl::Component& owner, std::function<void(const RewardedResult&)> fn) {
  // The listeners of unloaded scenes go first: every level adds one.
  rewardedListeners_.erase(std::remove_if(rewardedListeners_.begin(), rewardedListeners_.end(),
                                          [](const auto& l) { return !l.first; }),
                           rewardedListeners_.end());
  // A registration lasts as long as its owner and is not used up by one result. Duplicates are not
  // filtered, so an owner that registers twice is called twice.
  rewardedListeners_.emplace_back(bl::Ref<bl::Component>(&owner), std::move(fn));
}

// ---- rewarded interstitial ----

void AdController_Single::RequestAndLoadRewardedInterstitialAd() {
  // Tests neither the network nor the held ad, which stays in its field until a successful load
  // replaces it.
  PrintStatus(kRewardedInterstitial.request);
  const bl::Ref<AdController_Single> self(this);
  ads::RewardedInterstitialAd::load(
      _rewarded_interstitialAd_ID, CreateAdRequest(),
      [self](std::shared_ptr<ads::RewardedInterstitialAd> ad, const std::optional<ads::LoadFailure>& e) {
        if (AdController_Single* c = alive(self))
          AdHandlers::loaded(*c, kRewardedInterstitial, std::move(ad), e, &AdController_Single::rewardedInterstitialAd,
                             &AdHandlers::listOnly);
      });
}

// Unlike the overload with a callback, this one does not load a successor; the caller has to
// request it.
void AdController_Single::ShowRewardedInterstitialAd() {
  if (!rewardedInterstitialAd) {
    PrintStatus("Rewarded interstitial ad is not ready yet.");
    return;
  }
  keepShown(rewardedInterstitialAd);
  const bl::Ref<AdController_Single> self(this);
  rewardedInterstitialAd->show([self](const ads::Reward& reward) {
    if (AdController_Single* c = alive(self))
      c->PrintStatus("Rewarded interstitial granded a reward: " + amountText(reward.amount));
  });
}

void AdController_Single::ShowRewardedInterstitialAd(std::function<void(const ads::Reward&)> rewardCallback) {
  if (!rewardedInterstitialAd) {
    PrintStatus("Rewarded interstitial ad is not ready yet.");
    return;
  }
  keepShown(rewardedInterstitialAd);
  const bl::Ref<AdController_Single> self(this);
  // The callback is moved into the handler, so it outlives this call. It runs when the reward is
  // granted, not when the ad closes.
  rewardedInterstitialAd->show([self, rewardCallback = std::move(rewardCallback)](const ads::Reward& reward) {
    AdController_Single* c = alive(self);
    if (!c) return;
    c->PrintStatus("Rewarded interstitial granted a reward: " + amountText(reward.amount));
    // Calling an empty std::function throws, so a caller may pass none and still get the status
    // line.
    if (rewardCallback) rewardCallback(reward);
  });
  // The next one loads at once, while this one is still on screen.
  RequestAndLoadRewardedInterstitialAd();
}

// ---- app-open ----

void AdController_Single::RequestAndLoadAppOpenAd() {
  PrintStatus(kAppOpen.request);
  // The old ad goes before the load starts, so IsAppOpenAdAvailable() is false until the new one
  // arrives, and stays false if the load fails.
  DestroyAppOpenAd();
  const bl::Ref<AdController_Single> self(this);
  ads::AppOpenAd::load(appOpenAd_ID, ads::Orientation::Portrait, CreateAdRequest(),
                       [self](std::shared_ptr<ads::AppOpenAd> ad, const std::optional<ads::LoadFailure>& e) {
                         AdController_Single* c = alive(self);
                         if (!c) return;
                         // Must come before the next statement, which moves `ad` away and leaves
                         // it null. Only a successful load renews the limit: an ad loaded at 10:00
                         // may be shown until just before 14:00.
                         if (ad && !e) c->appOpenExpireTime = bl::Device::localTime() + c->APPOPEN_TIMEOUT;
                         AdHandlers::loaded(*c, kAppOpen, std::move(ad), e, &AdController_Single::appOpenAd,
                                            &AdHandlers::listOnly);
                       });
}

bool AdController_Single::IsAppOpenAdAvailable() const {
  // Expiry follows the device's wall clock, so changing that clock shortens or extends the four
  // hours. At the exact limit the ad already counts as expired.
  return appOpenAd && appOpenAd->canShowAd() && bl::Device::localTime() < appOpenExpireTime;
}

void AdController_Single::ShowAppOpenAd() {
  // When none is available the call simply ends; it does not request one, unlike the interstitial
  // and rewarded shows.
  if (!IsAppOpenAdAvailable()) return;
  keepShown(appOpenAd);
  appOpenAd->show();
}

void AdController_Single::DestroyAppOpenAd() {
  if (!appOpenAd) return;
  appOpenAd->destroy();
  // Cleared as well as destroyed, whereas an interstitial stays in its field after being
  // destroyed.
  appOpenAd = nullptr;
}

void AdController_Single::OnAppStateChanged(AppState state) {
  // Only logs the change; returning to the foreground shows no app-open ad from here.
  bl::Log::info(std::string("App State is ") + (state == AppState::Background ? "Background" : "Foreground"));
}

bool AdController_Single::fullScreenAdOnScreen() {
  // Read directly from the instance and not through live(), so a controller already being
  // destroyed still reports its open ad as long as the Ref leads to it.
  const AdController_Single* c = instance.get();
  return c && c->fullScreenOpen_ > 0;
}
