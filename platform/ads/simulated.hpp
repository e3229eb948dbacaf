#pragma once
// The simulated ads network: the backend of every run until a real binding
// exists. Answers come after a latency in game seconds, decided when the
// request is made (the flaky mode draws from the engine's shared generator,
// so a seed repeats a run); they reach the game at the services moment of
// the frame, held while the main-thread option is off.
//
// A full-screen ad, once shown, stays on screen until the game closes it
// (the window's overlay page: closeShowing) or the show policy does
// (headless runs: at the end of the ad, or earlier when asked). A rewarded ad
// grants its reward only when it was watched to its end.
//
// A banner records an impression (and its paid event) once for each ad it
// loads, when that ad is first on screen: after the game has heard of the
// load, so that one its loaded handler hides records nothing until shown.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/ads.hpp"

namespace bl::ads {

// Latencies in game seconds.
constexpr double kFillSeconds = 0.5;     // fill and nofill
constexpr double kSlowSeconds = 4.0;     // slow
constexpr double kOfflineSeconds = 0.1;  // no connection: the answer comes at once
constexpr double kInitSeconds = 0.1;
constexpr double kFlakyShortest = 0.2, kFlakyLongest = 3.0;
constexpr double kInspectorSeconds = 1.0;  // headless: the inspector closes by itself
// Out of 100 flaky requests, about this many fill; the rest fail with no fill,
// a network error or an internal error, in that order of likeness.
constexpr int kFlakyFillPercent = 60;
// Kept for the inspector page.
constexpr std::size_t kRecentEvents = 50;
// Held while the main-thread option is off; beyond it the oldest are dropped.
constexpr std::size_t kHeldLimit = 4096;

// How the network paces full-screen ads, as networks are configured for the
// game, in seconds of play (game time): at most one interstitial or app-open
// ad per cap, and no interstitial before a new install has been played for
// the grace. A rewarded video the player asked for is never held back. A
// request held back is answered like a no fill: the ad fails to show, with
// ErrorCode::Capped, and stays loaded for a later show.
constexpr double kFullScreenCapSeconds = 90;
constexpr double kNewInstallGraceSeconds = 300;
struct Pacing {
  double fullScreenCapSeconds = kFullScreenCapSeconds;  // 0: no cap
  double newInstallGraceSeconds = kNewInstallGraceSeconds;  // 0: no grace
};
// Whether showing an ad of `f` counts against the cap (interstitial, app open).
bool countsAgainstCap(Format f);
// Why an ad of `f` may not show now; none when it may. `sinceLastFullScreen`
// is none when no interstitial or app-open ad has shown in this run.
struct Hold {
  double waitSeconds = 0;  // until it may
  std::string why;         // "one full-screen ad per 90 s of play: ..."
};
std::optional<Hold> holdBack(const Pacing& pacing, Format f, std::optional<double> sinceLastFullScreen,
                             double installPlaySeconds);
// What the inspector says of the pacing now.
struct PacingState {
  Pacing pacing;
  std::optional<double> sinceLastFullScreen;
  double installPlaySeconds = 0;
  // Seconds until an interstitial or app-open ad may show again; 0 when one may now.
  double capLeft() const;
  // Seconds of play until the new-install grace ends; 0 when it is over.
  double graceLeft() const;
};

// How long each full-screen format plays, in seconds.
double adSeconds(Format f);
// What one impression of the format earns: "USD", estimated.
PaidValue paidValue(Format f);
// What a rewarded format grants.
Reward rewardOf(Format f);

enum class AdState { None, Loading, Loaded, Showing, Failed };
// "none", "loading", "loaded", "showing", "failed".
const char* stateName(AdState s);

// One row of the inspector per format: the latest thing that happened to an ad of it.
struct FormatState {
  Format format = Format::Banner;
  AdState state = AdState::None;
  std::string unitId;
  std::string message;  // the error of a failed load
};

struct EventRecord {
  double time = 0;  // game seconds
  Format format = Format::Banner;
  std::string unitId;
  std::string text;  // "load requested", "loaded", "failed to load: ...", "opened", "paid USD 25000", ...
};

// A banner view as the renderer or an overlay draws it: a strip of `size`
// at `position` while loaded && visible && !destroyed.
struct BannerState {
  AdId id = 0;
  std::string unitId;
  AdSize size;
  BannerPosition position = BannerPosition::Bottom;
  bool loading = false;
  bool loaded = false;
  bool visible = true;  // shown unless hidden
  bool destroyed = false;
  std::string error;  // of the last failed load
  bool drawn() const { return loaded && visible && !destroyed; }
};

// The full-screen ad on screen, for the overlay page.
struct ShowingAd {
  AdId id = 0;
  Format format = Format::Interstitial;
  std::string unitId;
  double secondsWatched = 0;
  double length = 0;
  bool rewarded = false;
  double countdown() const { return secondsWatched < length ? length - secondsWatched : 0; }
  bool watchedToEnd() const { return secondsWatched + 1e-6 >= length; }
};

// Who closes a shown ad. In the window the overlay page does (autoClose off);
// headless, the network closes it after `closeAfter` seconds, or at its end
// when none is given (so rewards are earned). The same policy closes the
// inspector after kInspectorSeconds.
struct ShowPolicy {
  bool autoClose = true;
  std::optional<double> closeAfter;
};

class SimulatedNetwork : public AdsBackend {
 public:
  explicit SimulatedNetwork(Engine& engine, Mode mode = defaultMode());
  ~SimulatedNetwork() override;

  void setMode(Mode mode);
  Mode mode() const { return mode_; }
  // False in the off mode or when the device reports no connection.
  bool reachable() const;
  void setShowPolicy(ShowPolicy policy) { policy_ = policy; }
  const ShowPolicy& showPolicy() const { return policy_; }
  bool eventsOnMainThread() const { return mainThread_; }
  // Answers and events waiting for the main-thread option.
  std::size_t heldEvents() const { return outbox_.size(); }

  // ---- the overlay's hooks ----
  // The ad on screen, with the seconds watched so far; none when nothing shows.
  std::optional<ShowingAd> showing() const;
  // The player closed the ad on screen; a rewarded one watched to its end earns its reward.
  void closeShowing();
  // The player tapped the ad on screen.
  void clickShowing();
  // The player tapped a drawn banner: it reports the click, then opens and closes its page.
  void clickBanner(AdId id);
  std::vector<BannerState> banners() const;

  // ---- pacing of full-screen ads ----
  void setPacing(Pacing pacing) { pacing_ = pacing; }
  const Pacing& pacing() const { return pacing_; }
  // Seconds this install has been played: what the game last told, counted on
  // in game time; counted from the network's start when the game never told.
  double installPlaySeconds() const;
  PacingState pacingState() const;

  // ---- the inspector page ----
  std::vector<FormatState> formatStates() const;
  const std::deque<EventRecord>& recentEvents() const { return recent_; }
  bool inspectorOpen() const { return inspectorOpen_; }
  void closeInspector();

  // ---- AdsBackend ----
  void setEventsOnMainThread(bool on) override { mainThread_ = on; }
  void initialize(std::function<void(const StartStatus&)> done) override;
  void openInspector(std::function<void(const std::optional<AdError>&)> done) override;
  void setInstallPlayTime(double seconds) override;
  AdId createBanner(const std::weak_ptr<BannerView>& view) override;
  void loadBanner(AdId id, const AdRequest& request) override;
  void setBannerVisible(AdId id, bool visible) override;
  void loadFullScreen(Format format, const std::string& unitId, const AdRequest& request,
                      Orientation orientation, FullScreenDone done) override;
  void attach(AdId id, const std::weak_ptr<FullScreenAd>& ad) override;
  bool canShow(AdId id) const override;
  void show(AdId id, std::function<void(const Reward&)> onReward) override;
  Reward reward(AdId id) const override;
  AnswerInfo answerInfo(AdId id) const override;
  void destroy(AdId id) override;
  void release(AdId id) override;
  void pump() override;

 private:
  struct Record {
    Format format = Format::Banner;
    std::string unitId;
    AdSize size;
    BannerPosition position = BannerPosition::Bottom;
    bool loading = false, loaded = false, visible = true, impressed = false;
    bool shown = false, destroyed = false;
    std::string error;
    AnswerInfo answer;
    std::weak_ptr<BannerView> banner;
    std::weak_ptr<FullScreenAd> ad;
  };
  struct Outcome {
    bool fill = false;
    double latency = 0;
    LoadFailure error;
  };
  struct Timed {
    double due;
    std::uint64_t seq;
    std::function<void()> work;
  };
  struct Showing {
    ShowingAd info;
    double since = 0;
    std::function<void(const Reward&)> onReward;
  };

  double now() const;
  Outcome decide(const std::string& unitId);
  void after(double seconds, std::function<void()> work);
  void post(std::function<void()> event);
  void note(Format format, const std::string& unitId, std::string text);
  void setState(Format format, AdState state, const std::string& unitId, std::string message = {});
  // Events for an ad object that still lives (and, unless `evenIfDestroyed`, is not destroyed).
  void toBanner(AdId id, std::function<void(BannerView&)> event);
  // The same at once, for events that come out where the network is already delivering.
  void toBannerNow(AdId id, const std::function<void(BannerView&)>& event);
  void toAd(AdId id, std::function<void(FullScreenAd&)> event, bool evenIfDestroyed = false);
  // A loaded banner on screen that has not been counted yet records its
  // impression and paid event; `now` when the network is delivering already.
  void bannerImpression(AdId id, Record& r, bool now);
  void applyReachability();

  Engine& engine_;
  Mode mode_;
  ShowPolicy policy_;
  bool mainThread_ = false;
  bool droppedHeld_ = false;
  AdId nextId_ = 1;
  std::uint64_t seq_ = 0;
  std::map<AdId, Record> ads_;
  std::vector<Timed> timed_;  // a heap: earliest due first, then in the order asked
  std::deque<std::function<void()>> outbox_;
  std::optional<Showing> showing_;
  FormatState formats_[kFormatCount];
  std::deque<EventRecord> recent_;
  bool inspectorOpen_ = false;
  double inspectorSince_ = 0;
  std::function<void(const std::optional<AdError>&)> inspectorDone_;
  Pacing pacing_;
  std::optional<double> lastFullScreenAt_;  // game time of the last interstitial or app-open ad shown
  double installPlayBase_ = 0, installPlayFrom_ = 0;
};

}  // namespace bl::ads
