#pragma once
// The advertising layer the game talks to: initialisation, requests, banner
// views and the four full-screen formats, with their events. Every call goes
// to the engine's AdsServices system, which holds a backend: the simulated
// network (platform/ads/simulated.hpp) unless a front end gives a real
// binding. Game code sees only this header, so a binding replaces the
// network without touching the game.
//
// Events reach the game on the main thread, at the services moment of the
// frame (the tweening moment, after the tweening services), and only once
// AdsSdk::deliverEventsOnMainThread(true) was called: until then they
// are held, in order.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.hpp"

namespace bl::ads {

enum class Format { Banner, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
constexpr int kFormatCount = 5;
// "banner", "interstitial", "rewarded", "rewarded interstitial", "app open".
const char* formatName(Format f);

// Numbered as banner positions are numbered on phones; scenes store the number.
enum class BannerPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5, Center = 6 };
const char* positionName(BannerPosition p);

struct AdSize {
  int width = 0, height = 0;  // density-independent pixels
  static constexpr AdSize banner() { return {320, 50}; }
  static constexpr AdSize rectangle() { return {300, 250}; }
  bool operator==(const AdSize&) const = default;
};

enum class Orientation { Portrait, Landscape };

// A plain request carries nothing; the lists exist so that a binding can pass
// them on once the game wants them.
struct AdRequest {
  std::vector<std::string> keywords;
  std::vector<std::pair<std::string, std::string>> extras;
};

// Codes the network answers with.
enum class ErrorCode : int {
  Internal = 0,
  InvalidRequest = 1,
  NetworkError = 2,
  NoFill = 3,
  AlreadyShown = 10,   // a full-screen ad is shown once
  NotReady = 11,       // destroyed, or never loaded
  AnotherAdShowing = 12,
  InspectorOpen = 13,
  Capped = 14,  // not now: the network's pacing of full-screen ads holds it back
};

struct AdError {
  int code = 0;
  std::string domain;
  std::string message;
  // "code N (DOMAIN): MESSAGE".
  std::string toString() const;
};

// Where an answer came from.
struct AnswerInfo {
  std::string answerId;  // empty when nothing answered
  std::string origin;
};

struct LoadFailure : AdError {
  AnswerInfo answer;
};

enum class ValueCertainty { Unknown, Estimated, Declared, Exact };

// What an impression earned, in millionths of one unit of `currency`.
struct PaidValue {
  std::string currency;
  std::int64_t millionths = 0;
  ValueCertainty certainty = ValueCertainty::Unknown;
};

struct Reward {
  std::string type;
  double amount = 0;
};

struct StartStatus {
  struct Source {
    std::string name;
    bool ready = false;
    std::string description;
  };
  std::vector<Source> sources;
};

// An ordered list of handlers. Invoking calls a copy of the list, so a handler
// may add handlers or drop the last reference to the ad it belongs to.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  void add(Handler h) { handlers_.push_back(std::move(h)); }
  Event& operator+=(Handler h) {
    add(std::move(h));
    return *this;
  }
  void clear() { handlers_.clear(); }
  std::size_t size() const { return handlers_.size(); }
  void invoke(Args... args) const {
    const std::vector<Handler> copy = handlers_;
    for (const Handler& h : copy)
      if (h) h(args...);
  }

 private:
  std::vector<Handler> handlers_;
};

using AdId = std::uint64_t;
class AdsBackend;

// ---- start-up and the inspector ----

struct AdsSdk {
  // Until this is on, every event is held; turning it on lets the held ones out
  // at the next services moment, in the order they happened.
  static void deliverEventsOnMainThread(bool on);
  // `done` runs once the network is ready; loads may start before that.
  static void initialize(std::function<void(const StartStatus&)> done);
  // `done` gets an error when the inspector cannot open, or none once it was
  // opened and the player closed it.
  static void openInspector(std::function<void(const std::optional<AdError>&)> done);
  // How many seconds this install had been played before now, counted by the
  // game and kept in its store; the network counts on from here in game time
  // (a network that paces new installs needs it).
  static void setInstallPlayTime(double seconds);
};

// ---- banners ----

class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  // A view at `position`; it shows itself once loaded unless hidden.
  static std::shared_ptr<BannerView> create(std::string unitId, AdSize size, BannerPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  void loadAd(const AdRequest& request);
  void show();
  void hide();
  // Nothing reaches the handlers afterwards, also from a load under way; the
  // calls above then do nothing.
  void destroy();
  bool destroyed() const { return destroyed_; }

  const std::string& unitId() const { return unitId_; }
  AdSize size() const { return size_; }
  BannerPosition position() const { return position_; }
  AdId id() const { return id_; }
  AnswerInfo answerInfo() const;

  Event<> onLoaded;
  Event<const LoadFailure&> onFailedToLoad;
  Event<> onImpression;
  Event<> onClicked;
  Event<> onOpened;  // full-screen content, after a click
  Event<> onClosed;
  Event<const PaidValue&> onPaid;

 private:
  BannerView(std::string unitId, AdSize size, BannerPosition position);
  std::string unitId_;
  AdSize size_;
  BannerPosition position_;
  AdId id_ = 0;
  bool destroyed_ = false;
  std::weak_ptr<AdsBackend> backend_;
};

// ---- full-screen formats ----

class FullScreenAd {
 public:
  virtual ~FullScreenAd();
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  // Loaded, not shown yet and not destroyed.
  bool canShowAd() const;
  // Releases the ad. One on screen stays there until closed and still reports
  // its close (and its reward); any other gets no further events.
  void destroy();
  bool destroyed() const { return destroyed_; }

  Format format() const { return format_; }
  const std::string& unitId() const { return unitId_; }
  AdId id() const { return id_; }
  AnswerInfo answerInfo() const;

  Event<> onOpened;  // full-screen content opened
  Event<> onClosed;  // full-screen content closed
  Event<const AdError&> onFailedToShow;
  Event<const PaidValue&> onPaid;
  Event<> onImpression;
  Event<> onClicked;

 protected:
  FullScreenAd(Format format, std::string unitId, AdId id, std::weak_ptr<AdsBackend> backend);
  void showWith(std::function<void(const Reward&)> onReward);
  static Reward rewardOfAd(const FullScreenAd& ad);

 private:
  Format format_;
  std::string unitId_;
  AdId id_;
  bool destroyed_ = false;
  std::weak_ptr<AdsBackend> backend_;
};

// What a load hands back: the ad, or an error, or (from some networks) neither.
template <class Ad>
using LoadCallback = std::function<void(std::shared_ptr<Ad> ad, const std::optional<LoadFailure>& error)>;

class InterstitialAd : public FullScreenAd {
 public:
  static void load(const std::string& unitId, const AdRequest& request, LoadCallback<InterstitialAd> done);
  void show();

 private:
  using FullScreenAd::FullScreenAd;
};

class RewardedAd : public FullScreenAd {
 public:
  static void load(const std::string& unitId, const AdRequest& request, LoadCallback<RewardedAd> done);
  // `earned` runs once, before the close, when the ad was watched to its end.
  void show(std::function<void(const Reward&)> earned);
  // The reward it grants.
  Reward reward() const;

 private:
  using FullScreenAd::FullScreenAd;
};

class RewardedInterstitialAd : public FullScreenAd {
 public:
  static void load(const std::string& unitId, const AdRequest& request,
                   LoadCallback<RewardedInterstitialAd> done);
  void show(std::function<void(const Reward&)> earned);
  Reward reward() const;

 private:
  using FullScreenAd::FullScreenAd;
};

class AppOpenAd : public FullScreenAd {
 public:
  static void load(const std::string& unitId, Orientation orientation, const AdRequest& request,
                   LoadCallback<AppOpenAd> done);
  void show();

 private:
  using FullScreenAd::FullScreenAd;
};

// ---- the backend ----

// What a network binding provides. Everything runs on the main thread; pump()
// is called once a frame at the services moment and is where events reach
// the game (a binding fed from other threads drains its queue there).
class AdsBackend {
 public:
  virtual ~AdsBackend() = default;

  virtual void setEventsOnMainThread(bool on) = 0;
  virtual void initialize(std::function<void(const StartStatus&)> done) = 0;
  virtual void openInspector(std::function<void(const std::optional<AdError>&)> done) = 0;
  // A binding whose network keeps its own count of an install's play may ignore this.
  virtual void setInstallPlayTime(double /*seconds*/) {}

  // Banners: events go to `view` for as long as it lives and is not destroyed.
  virtual AdId createBanner(const std::weak_ptr<BannerView>& view) = 0;
  virtual void loadBanner(AdId id, const AdRequest& request) = 0;
  virtual void setBannerVisible(AdId id, bool visible) = 0;

  // A full-screen load; `done` gets the new ad's id and answer, or an error.
  struct Loaded {
    AdId id = 0;
    AnswerInfo answer;
  };
  using FullScreenDone = std::function<void(const std::optional<Loaded>&, const std::optional<LoadFailure>&)>;
  virtual void loadFullScreen(Format format, const std::string& unitId, const AdRequest& request,
                              Orientation orientation, FullScreenDone done) = 0;
  // Events of a loaded full-screen ad go to `ad` while it lives.
  virtual void attach(AdId id, const std::weak_ptr<FullScreenAd>& ad) = 0;
  virtual bool canShow(AdId id) const = 0;
  virtual void show(AdId id, std::function<void(const Reward&)> onReward) = 0;
  virtual Reward reward(AdId id) const = 0;

  virtual AnswerInfo answerInfo(AdId id) const = 0;
  // Destroy: banners and full-screen ads alike (see FullScreenAd::destroy).
  virtual void destroy(AdId id) = 0;
  // The object is gone: forget what is kept for it.
  virtual void release(AdId id) = 0;

  virtual void pump() = 0;
};

class SimulatedNetwork;

// The engine's holder of the backend: the simulated network until a front end
// gives a real binding.
class AdsServices : public EngineSystem {
 public:
  explicit AdsServices(Engine& engine);
  ~AdsServices() override;
  void setBackend(std::shared_ptr<AdsBackend> backend);
  AdsBackend& backend() { return *backend_; }
  const std::shared_ptr<AdsBackend>& backendPtr() const { return backend_; }
  // The simulated network, or null under another backend.
  SimulatedNetwork* simulated() const { return simulated_; }
  void updateTweens(float dt) override;

 private:
  std::shared_ptr<AdsBackend> backend_;
  SimulatedNetwork* simulated_ = nullptr;
};

// ---- how the simulated network behaves in a run ----

enum class Mode { Fill, NoFill, Slow, Flaky, Off };
// "fill", "nofill", "slow", "flaky", "off".
const char* modeName(Mode m);
std::optional<Mode> parseMode(std::string_view name);
// "fill, nofill, slow, flaky or off".
std::string modeNames();
// The mode for this run: engines made from now on start in it, and the current
// engine's simulated network switches at once. False for an unknown name, with
// "unknown ads mode 'X': expected fill, nofill, slow, flaky or off" in `why`.
bool setMode(std::string_view name, std::string* why = nullptr);
void setMode(Mode mode);
// The mode new engines start in (fill until setMode).
Mode defaultMode();

}  // namespace bl::ads
