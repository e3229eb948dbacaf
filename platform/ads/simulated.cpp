/*
 * Plays the part of an ad network without contacting one: requests are answered by fixed rules, or
 * by random draws in flaky mode, after a delay on the engine's clock. A request puts its answer on
 * a heap of timed work. pump() runs what is due, which updates the record kept for each ad id and
 * posts events to an outbox, then empties that outbox into the game's handlers. Records hold weak
 * references, so an event whose ad object is gone is dropped. One full-screen ad at a time is on
 * screen, and pacing rules can refuse it.
 */
#include "platform/ads/simulated.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/log.hpp"
#include "platform/device/device.hpp"

namespace bl::ads {

namespace {

// Tolerance in seconds for comparing times built from added-up frame steps, so that a deadline
// missed only by rounding counts as reached.
constexpr double kSlack = 1e-6;
const char* const kDomain = "simulated network";
const char* const kSource = "Simulated network";

// E is AdError or a type derived from it. A LoadFailure made here keeps its answer info empty,
// since nothing answered.
template <class E>
E networkError(ErrorCode code, std::string message) {
  E e;
  e.code = static_cast<int>(code);
  e.domain = kDomain;
  e.message = std::move(message);
  return e;
}

LoadFailure loadError(ErrorCode code, std::string message) { return networkError<LoadFailure>(code, std::move(message)); }
AdError showError(ErrorCode code, std::string message) { return networkError<AdError>(code, std::move(message)); }

// The heap of timed work keeps the earliest (then the first asked) on top.
struct Later {
  template <class T>
  bool operator()(const T& a, const T& b) const {
    // The standard heap functions keep the greatest element in front, so the test is reversed:
    // work due at 2.0 ranks below work due at 1.0. With equal due times the lower sequence number
    // comes out first.
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
} const later;

bool isRewarded(Format f) { return f == Format::Rewarded || f == Format::RewardedInterstitial; }

// std::to_string writes six decimals, so 10 becomes "10.000000", loses its zeros to give "10." and
// then its point to give "10"; 2.5 gives "2.5". The point stops the trimming, so zeros before it
// survive.
std::string amountText(double amount) {
  std::string s = std::to_string(amount);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

// Running time of a full-screen ad. show() copies it into the ad's info, and pump() closes the ad
// after that long unless the policy sets another time.
double adSeconds(Format f) {
  switch (f) {
    case Format::Rewarded:
    case Format::RewardedInterstitial: return 10;
    case Format::Interstitial:
    case Format::AppOpen: return 5;
    case Format::Banner: return 0;
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can point
  // out a format added later.
  return 0;
}

// Amounts are in millionths of a dollar: 25000 for an interstitial is 0.025 USD.
PaidValue paidValue(Format f) {
  std::int64_t micros = 0;
  switch (f) {
    case Format::Banner: micros = 1200; break;
    case Format::Interstitial: micros = 25000; break;
    case Format::Rewarded: micros = 40000; break;
    case Format::RewardedInterstitial: micros = 30000; break;
    case Format::AppOpen: micros = 15000; break;
  }
  return {"USD", micros, ValueCertainty::Estimated};
}

// Formats that grant nothing give an empty type and an amount of 0.
Reward rewardOf(Format f) {
  if (f == Format::Rewarded) return {"coins", 10};
  if (f == Format::RewardedInterstitial) return {"coins", 5};
  return {};
}

// Used on both sides of the cap: holdBack() asks it whether an ad must wait, show() whether an ad
// starts a new wait. Rewarded formats therefore neither wait for the cap nor restart it.
bool countsAgainstCap(Format f) { return f == Format::Interstitial || f == Format::AppOpen; }

namespace {
// Whole seconds as the log and the inspector show them.
std::string secondsText(double s, bool up) {
  // Time still to wait is rounded up and time already passed is rounded down, so 12.3 seconds
  // reads "13 s" to go but "12 s" played. The slack keeps 30.0000001 from being shown as 31, and
  // negative times show as 0.
  const double whole = up ? std::ceil(s - kSlack) : std::floor(s + kSlack);
  return std::to_string(static_cast<long long>(std::max(0.0, whole))) + " s";
}
}  // namespace

// Empty result means the ad may show now. The two rules are tested separately, and an interstitial
// can fall under both. With a 60-second grace, 50 seconds played, a 30-second cap and the last ad
// 5 seconds ago, the waits are 10 and 25, so the cap's 25 and its text are returned.
std::optional<Hold> holdBack(const Pacing& pacing, Format f, std::optional<double> sinceLastFullScreen,
                             double installPlaySeconds) {
  std::optional<Hold> hold;
  if (f == Format::Interstitial && installPlaySeconds + kSlack < pacing.newInstallGraceSeconds) {
    const double left = pacing.newInstallGraceSeconds - installPlaySeconds;
    hold = Hold{left, "no interstitial in a new install's first " + secondsText(pacing.newInstallGraceSeconds, true) +
                          " of play: " + secondsText(installPlaySeconds, false) + " played, " +
                          secondsText(left, true) + " to go"};
  }
  // With no earlier full-screen ad there is nothing to measure from, so the cap does not apply.
  if (countsAgainstCap(f) && sinceLastFullScreen && *sinceLastFullScreen + kSlack < pacing.fullScreenCapSeconds) {
    const double left = pacing.fullScreenCapSeconds - *sinceLastFullScreen;
    // The longer wait is the one that says when it may show.
    if (!hold || left > hold->waitSeconds)
      hold = Hold{left, "one full-screen ad per " + secondsText(pacing.fullScreenCapSeconds, true) +
                            " of play: the last showed " + secondsText(*sinceLastFullScreen, false) +
                            " ago, the next may in " + secondsText(left, true)};
  }
  return hold;
}

// Zero both when nothing has been shown yet and when the cap has run out.
double PacingState::capLeft() const {
  if (!sinceLastFullScreen) return 0;
  return std::max(0.0, pacing.fullScreenCapSeconds - *sinceLastFullScreen);
}

double PacingState::graceLeft() const { return std::max(0.0, pacing.newInstallGraceSeconds - installPlaySeconds); }

const char* stateName(AdState s) {
  switch (s) {
    case AdState::None: return "none";
    case AdState::Loading: return "loading";
    case AdState::Loaded: return "loaded";
    case AdState::Showing: return "showing";
    case AdState::Failed: return "failed";
  }
  return "?";
}

SimulatedNetwork::SimulatedNetwork(Engine& engine, Mode mode) : engine_(engine), mode_(mode) {
  // Each slot's index equals its format's enum value; setState() and destroy() rely on that when
  // they index by cast.
  for (int i = 0; i < kFormatCount; ++i) formats_[i].format = static_cast<Format>(i);
  applyReachability();
}

SimulatedNetwork::~SimulatedNetwork() = default;

void SimulatedNetwork::setMode(Mode mode) {
  mode_ = mode;
  applyReachability();
}

// Must follow each change of mode_, so that the device's simulated connection agrees with it: Off
// forces no connection, and the other modes pass no forced value.
void SimulatedNetwork::applyReachability() {
  if (auto* d = engine_.system<DeviceServices>())
    d->setSimulatedReachability(mode_ == Mode::Off ? std::optional<Reachability>(Reachability::None) : std::nullopt);
}

// Off answers without asking the device, so it also works in an engine that has no device
// services. In the other modes a missing device system counts as connected.
bool SimulatedNetwork::reachable() const {
  if (mode_ == Mode::Off) return false;
  auto* d = engine_.system<DeviceServices>();
  return !d || d->reachability() != Reachability::None;
}

// Deadlines, pacing, watch time and the inspector all use this one clock, so their times can be
// compared.
double SimulatedNetwork::now() const { return engine_.time(); }

// Settles the answer when the load is asked for; the caller delivers it after the latency.
// Changing the mode or losing the connection later does not alter a load under way. The connection
// is checked first, then the unit id, then the mode, so an empty id offline reports a network
// error.
SimulatedNetwork::Outcome SimulatedNetwork::decide(const std::string& unitId) {
  if (!reachable())
    return {false, kOfflineSeconds, loadError(ErrorCode::NetworkError, "Network error: the device has no connection.")};
  if (unitId.empty())
    return {false, kFillSeconds, loadError(ErrorCode::InvalidRequest, "Invalid request: the ad unit id is empty.")};
  const LoadFailure noFill = loadError(ErrorCode::NoFill, "No fill: the network has no ad for this request.");
  switch (mode_) {
    case Mode::Fill: return {true, kFillSeconds, {}};
    case Mode::Slow: return {true, kSlowSeconds, {}};
    case Mode::NoFill: return {false, kFillSeconds, noFill};
    case Mode::Flaky: {
      Random& r = engine_.random();
      // Rolls below the fill percentage succeed, the rest up to 84 get no fill, 85 to 94 time out
      // and higher ones are internal errors. Both draws are made before branching, so each flaky
      // answer uses one range and one value from the engine's shared random source.
      const int roll = r.range(0, 100);
      // Spreads the delay linearly between the two limits: a draw of 0.5 lands halfway.
      const double latency = kFlakyShortest + (kFlakyLongest - kFlakyShortest) * r.value();
      if (roll < kFlakyFillPercent) return {true, latency, {}};
      if (roll < 85) return {false, latency, noFill};
      if (roll < 95)
        return {false, latency, loadError(ErrorCode::NetworkError, "Network error: the request timed out.")};
      return {false, latency, loadError(ErrorCode::Internal, "Internal error: the network answered with nonsense.")};
    }
    // Off was already answered by the connection check above; leaving the switch gives the same
    // offline failure.
    case Mode::Off: break;
  }
  return {false, kOfflineSeconds, loadError(ErrorCode::NetworkError, "Network error: the device has no connection.")};
}

// The work never runs inside this call, even with no delay: it waits for pump(). The sequence
// number keeps work with the same due time in the order it was asked for.
void SimulatedNetwork::after(double seconds, std::function<void()> work) {
  timed_.push_back({now() + seconds, seq_++, std::move(work)});
  std::push_heap(timed_.begin(), timed_.end(), later);
}

void SimulatedNetwork::post(std::function<void()> event) {
  // Bounds the memory used while events are held. At the limit each new event pushes out the
  // oldest, and the error is logged once until pump() next gets to deliver.
  if (outbox_.size() >= kHeldLimit) {
    outbox_.pop_front();
    if (!droppedHeld_)
      Log::error("ads: more than " + std::to_string(kHeldLimit) +
                 " events held for the main thread (is the main-thread option on?); dropping the oldest");
    droppedHeld_ = true;
  }
  outbox_.push_back(std::move(event));
}

void SimulatedNetwork::note(Format format, const std::string& unitId, std::string text) {
  // Keeps the history at a fixed length by dropping the oldest entry.
  if (recent_.size() >= kRecentEvents) recent_.pop_front();
  recent_.push_back({now(), format, unitId, std::move(text)});
}

// There is one state for each format, not for each ad, so the latest change from any unit of that
// format replaces what was there, message included.
void SimulatedNetwork::setState(Format format, AdState state, const std::string& unitId, std::string message) {
  FormatState& f = formats_[static_cast<int>(format)];
  f.state = state;
  f.unitId = unitId;
  f.message = std::move(message);
}

// The record is looked up on delivery, not on posting, so a banner destroyed in between hears
// nothing.
void SimulatedNetwork::toBanner(AdId id, std::function<void(BannerView&)> event) {
  post([this, id, event = std::move(event)] { toBannerNow(id, event); });
}

void SimulatedNetwork::toBannerNow(AdId id, const std::function<void(BannerView&)>& event) {
  auto it = ads_.find(id);
  if (it == ads_.end() || it->second.destroyed) return;
  // The locked pointer keeps the view alive while its handlers run, even if one of them drops the
  // game's last reference.
  if (std::shared_ptr<BannerView> view = it->second.banner.lock()) event(*view);
}

// evenIfDestroyed lets an ad on screen report its close and reward after destroy(), and lets a
// destroyed ad report a refused show. The record and the ad object must still exist when the event
// is delivered.
void SimulatedNetwork::toAd(AdId id, std::function<void(FullScreenAd&)> event, bool evenIfDestroyed) {
  post([this, id, event = std::move(event), evenIfDestroyed] {
    auto it = ads_.find(id);
    if (it == ads_.end() || (it->second.destroyed && !evenIfDestroyed)) return;
    if (std::shared_ptr<FullScreenAd> ad = it->second.ad.lock()) event(*ad);
  });
}

// ---- start-up and the inspector ----

void SimulatedNetwork::initialize(std::function<void(const StartStatus&)> done) {
  after(kInitSeconds, [this, done = std::move(done)] {
    StartStatus status;
    // The connection is read when the start-up delay ends, not when it was asked for. Without one
    // the callback still runs, with the source marked not ready.
    const bool up = reachable();
    status.sources.push_back({kSource, up, up ? "ready" : "no connection"});
    post([done, status] {
      if (done) done(status);
    });
  });
}

void SimulatedNetwork::openInspector(std::function<void(const std::optional<AdError>&)> done) {
  // Only the second caller gets the error; the callback of the inspector already open is left in
  // place.
  if (inspectorOpen_) {
    post([done] {
      if (done) done(showError(ErrorCode::InspectorOpen, "The ad inspector is already open."));
    });
    return;
  }
  if (!reachable()) {
    after(kOfflineSeconds, [this, done = std::move(done)] {
      post([done] {
        if (done) done(showError(ErrorCode::NetworkError, "Network error: the inspector needs a connection."));
      });
    });
    return;
  }
  inspectorOpen_ = true;
  inspectorSince_ = now();
  // Kept until closeInspector(), because success is reported when the inspector closes and not
  // when it opens.
  inspectorDone_ = std::move(done);
}

void SimulatedNetwork::setInstallPlayTime(double seconds) {
  // Stores a base and the moment it was valid. A base of 100 set at engine time 5 reads as 120 at
  // time 25. A negative count is taken as 0.
  installPlayBase_ = std::max(0.0, seconds);
  installPlayFrom_ = now();
}

double SimulatedNetwork::installPlaySeconds() const { return installPlayBase_ + (now() - installPlayFrom_); }

PacingState SimulatedNetwork::pacingState() const {
  PacingState p;
  p.pacing = pacing_;
  // Left empty until a capped format has shown, which tells holdBack() that there is no cap to
  // wait for.
  if (lastFullScreenAt_) p.sinceLastFullScreen = now() - *lastFullScreenAt_;
  p.installPlaySeconds = installPlaySeconds();
  return p;
}

void SimulatedNetwork::closeInspector() {
  if (!inspectorOpen_) return;
  inspectorOpen_ = false;
  post([done = std::move(inspectorDone_)] {
    if (done) done(std::nullopt);
  });
  // A moved-from std::function has an unspecified content, so it is emptied explicitly.
  inspectorDone_ = nullptr;
}

// ---- banners ----

AdId SimulatedNetwork::createBanner(const std::weak_ptr<BannerView>& view) {
  const AdId id = nextId_++;
  Record r;
  r.format = Format::Banner;
  // Unit id, size and position are copied, so later steps need not lock the view to read them.
  if (auto v = view.lock()) {
    r.unitId = v->unitId();
    r.size = v->size();
    r.position = v->position();
  }
  r.banner = view;
  ads_[id] = std::move(r);
  return id;
}

void SimulatedNetwork::loadBanner(AdId id, const AdRequest&) {
  auto it = ads_.find(id);
  if (it == ads_.end() || it->second.destroyed) return;
  Record& r = it->second;
  r.loading = true;
  note(Format::Banner, r.unitId, "load requested");
  setState(Format::Banner, AdState::Loading, r.unitId);
  const Outcome o = decide(r.unitId);
  // Captures the id and not the record, because the banner may be destroyed or released before the
  // answer is due; it is then looked up afresh and the answer dropped.
  after(o.latency, [this, id, o] {
    auto found = ads_.find(id);
    if (found == ads_.end() || found->second.destroyed) return;
    Record& b = found->second;
    b.loading = false;
    if (o.fill) {
      b.loaded = true;
      // Each loaded ad earns its own impression, so a reload has to clear the mark left by the one
      // before.
      b.impressed = false;
      b.error.clear();
      // The sequence number has moved on for any load asked for after this answer, so a later
      // reload of the same banner gets a different answer id.
      b.answer = {"sim-" + std::to_string(id) + "-" + std::to_string(seq_), kSource};
      note(Format::Banner, b.unitId, "loaded");
      setState(Format::Banner, AdState::Loaded, b.unitId);
      toBanner(id, [](BannerView& v) { v.onLoaded.invoke(); });
      // Counted once the game has heard of the load: a banner its loaded
      // handler hides at once was never on screen.
      post([this, id] {
        // The loaded handler ran just before this and may have released the banner, so the record
        // has to be found again.
        auto seen = ads_.find(id);
        if (seen != ads_.end()) bannerImpression(id, seen->second, true);
      });
    } else {
      b.loaded = false;
      b.error = o.error.message;
      note(Format::Banner, b.unitId, "failed to load: " + o.error.message);
      setState(Format::Banner, AdState::Failed, b.unitId, o.error.message);
      const LoadFailure error = o.error;
      toBanner(id, [error](BannerView& v) { v.onFailedToLoad.invoke(error); });
    }
  });
}

// With now set, the caller is already inside event delivery and the handlers run at once;
// otherwise the events are posted for pump(). The parameter hides the now() method here.
void SimulatedNetwork::bannerImpression(AdId id, Record& r, bool now) {
  // Only what is on screen is paid for, once for each ad that loads.
  if (r.impressed || !r.loaded || !r.visible || r.destroyed) return;
  // Set before any handler runs, so a handler that calls show() on the banner cannot cause a
  // second impression.
  r.impressed = true;
  const PaidValue value = paidValue(Format::Banner);
  note(Format::Banner, r.unitId, "impression");
  note(Format::Banner, r.unitId, "paid " + value.currency + " " + std::to_string(value.millionths));
  const std::function<void(BannerView&)> impression = [](BannerView& v) { v.onImpression.invoke(); };
  const std::function<void(BannerView&)> paid = [value](BannerView& v) { v.onPaid.invoke(value); };
  if (now) {
    // A handler may release the banner and with it the record behind r, so from here on only the
    // id and the copied value are used.
    toBannerNow(id, impression);
    toBannerNow(id, paid);
  } else {
    toBanner(id, impression);
    toBanner(id, paid);
  }
}

void SimulatedNetwork::setBannerVisible(AdId id, bool visible) {
  auto it = ads_.find(id);
  if (it == ads_.end() || it->second.destroyed) return;
  Record& r = it->second;
  if (r.visible != visible) note(Format::Banner, r.unitId, visible ? "shown" : "hidden");
  r.visible = visible;
  // Pays for a banner that loaded while hidden. If nothing is loaded yet this does nothing, and
  // the impression is counted when the load arrives.
  if (visible) bannerImpression(id, r, false);
}

void SimulatedNetwork::clickBanner(AdId id) {
  auto it = ads_.find(id);
  if (it == ads_.end()) return;
  Record& r = it->second;
  if (r.format != Format::Banner || !r.loaded || !r.visible || r.destroyed) return;
  note(Format::Banner, r.unitId, "clicked");
  // The three events are posted together, so a click opens and closes its content in order without
  // taking any engine time.
  toBanner(id, [](BannerView& v) { v.onClicked.invoke(); });
  toBanner(id, [](BannerView& v) { v.onOpened.invoke(); });
  toBanner(id, [](BannerView& v) { v.onClosed.invoke(); });
}

std::vector<BannerState> SimulatedNetwork::banners() const {
  std::vector<BannerState> out;
  // Destroyed banners are listed too, until release() erases them.
  for (const auto& [id, r] : ads_)
    if (r.format == Format::Banner)
      out.push_back({id, r.unitId, r.size, r.position, r.loading, r.loaded, r.visible, r.destroyed, r.error});
  return out;
}

// ---- full-screen formats ----

void SimulatedNetwork::loadFullScreen(Format format, const std::string& unitId, const AdRequest&, Orientation,
                                      FullScreenDone done) {
  note(format, unitId, "load requested");
  setState(format, AdState::Loading, unitId);
  const Outcome o = decide(unitId);
  after(o.latency, [this, format, unitId, o, done = std::move(done)] {
    if (!o.fill) {
      note(format, unitId, "failed to load: " + o.error.message);
      setState(format, AdState::Failed, unitId, o.error.message);
      const LoadFailure error = o.error;
      // A failed load makes no record and uses up no id.
      post([done, error] { done(std::nullopt, error); });
      return;
    }
    // The ad first exists when its load is filled, so there is no id to destroy while the load is
    // under way.
    const AdId id = nextId_++;
    Record r;
    r.format = format;
    r.unitId = unitId;
    r.loaded = true;
    r.answer = {"sim-" + std::to_string(id), kSource};
    const Loaded loaded{id, r.answer};
    // The record is stored before the callback is posted, so the receiver can attach and show the
    // ad straight away.
    ads_[id] = std::move(r);
    note(format, unitId, "loaded");
    setState(format, AdState::Loaded, unitId);
    post([done, loaded] { done(loaded, std::nullopt); });
  });
}

void SimulatedNetwork::attach(AdId id, const std::weak_ptr<FullScreenAd>& ad) {
  auto it = ads_.find(id);
  // Until this link is made, events for the ad find no object and are dropped.
  if (it != ads_.end()) it->second.ad = ad;
}

bool SimulatedNetwork::canShow(AdId id) const {
  auto it = ads_.find(id);
  // Looks only at the ad itself. Pacing or another ad on screen can still make show() refuse after
  // this returned true.
  return it != ads_.end() && it->second.loaded && !it->second.shown && !it->second.destroyed;
}

// Each refusal is reported through onFailedToShow, except for an unknown id, which returns
// silently. The ad's own state is tested before the screen and the pacing, so an ad already shown
// reports that and not a cap.
void SimulatedNetwork::show(AdId id, std::function<void(const Reward&)> onReward) {
  auto it = ads_.find(id);
  if (it == ads_.end()) return;
  Record& r = it->second;
  std::optional<AdError> refused;
  if (r.destroyed)
    refused = showError(ErrorCode::NotReady, "The ad was destroyed.");
  else if (r.shown)
    refused = showError(ErrorCode::AlreadyShown, "The ad has already been shown.");
  else if (showing_)
    refused = showError(ErrorCode::AnotherAdShowing, "Another ad is on screen.");
  else if (const PacingState p = pacingState();
           std::optional<Hold> hold = holdBack(pacing_, r.format, p.sinceLastFullScreen, p.installPlaySeconds)) {
    // Not now: the game goes on as after a no fill, and the ad stays loaded.
    Log::info(std::string("ads: ") + formatName(r.format) + " capped: " + hold->why);
    // The ad is not marked as shown, so the same ad can be tried again once the wait is over.
    refused = showError(ErrorCode::Capped, "Capped: " + hold->why);
  }
  if (refused) {
    note(r.format, r.unitId, "failed to show: " + refused->message);
    const AdError error = *refused;
    // Delivered even to a destroyed ad, as that is one of the refusals reported here.
    toAd(id, [error](FullScreenAd& ad) { ad.onFailedToShow.invoke(error); }, true);
    return;
  }
  r.shown = true;
  // The cap runs from the opening, not the close: with a 30-second cap, an interstitial closed
  // after 5 seconds leaves 25 to wait.
  if (countsAgainstCap(r.format)) lastFullScreenAt_ = now();
  Showing s;
  s.info.id = id;
  s.info.format = r.format;
  s.info.unitId = r.unitId;
  s.info.length = adSeconds(r.format);
  s.info.rewarded = isRewarded(r.format);
  s.since = now();
  // Kept with the ad on screen, because closeShowing() decides whether the reward was earned.
  s.onReward = std::move(onReward);
  showing_ = std::move(s);
  const PaidValue value = paidValue(r.format);
  note(r.format, r.unitId, "opened");
  note(r.format, r.unitId, "impression");
  note(r.format, r.unitId, "paid " + value.currency + " " + std::to_string(value.millionths));
  setState(r.format, AdState::Showing, r.unitId);
  // Opened, impression and paid arrive in this order, and still arrive if the game destroys the ad
  // before they are delivered.
  toAd(id, [](FullScreenAd& ad) { ad.onOpened.invoke(); }, true);
  toAd(id, [](FullScreenAd& ad) { ad.onImpression.invoke(); }, true);
  toAd(id, [value](FullScreenAd& ad) { ad.onPaid.invoke(value); }, true);
}

std::optional<ShowingAd> SimulatedNetwork::showing() const {
  if (!showing_) return std::nullopt;
  ShowingAd info = showing_->info;
  // Worked out at each call from the opening time; the stored info does not carry a running count.
  info.secondsWatched = std::max(0.0, now() - showing_->since);
  return info;
}

void SimulatedNetwork::closeShowing() {
  if (!showing_) return;
  // Taken before the reset below, since the time watched is worked out from showing_.
  const ShowingAd info = *showing();
  std::function<void(const Reward&)> onReward = std::move(showing_->onReward);
  showing_.reset();
  // The reward is posted ahead of the close, so a close handler can already tell whether it was
  // earned.
  if (info.rewarded && info.watchedToEnd()) {
    const Reward reward = rewardOf(info.format);
    note(info.format, info.unitId, "earned reward " + amountText(reward.amount) + " " + reward.type);
    if (onReward)
      toAd(info.id, [onReward, reward](FullScreenAd&) { onReward(reward); }, true);
  }
  note(info.format, info.unitId, info.watchedToEnd() ? "closed" : "closed early");
  setState(info.format, AdState::None, info.unitId);
  toAd(info.id, [](FullScreenAd& ad) { ad.onClosed.invoke(); }, true);
}

void SimulatedNetwork::clickShowing() {
  if (!showing_) return;
  note(showing_->info.format, showing_->info.unitId, "clicked");
  // Only reports the click; the ad stays on screen and its time runs on.
  toAd(showing_->info.id, [](FullScreenAd& ad) { ad.onClicked.invoke(); }, true);
}

Reward SimulatedNetwork::reward(AdId id) const {
  auto it = ads_.find(id);
  // Depends only on the format, so it can be read before the ad is shown. An unknown id gives an
  // empty reward.
  return it == ads_.end() ? Reward{} : rewardOf(it->second.format);
}

AnswerInfo SimulatedNetwork::answerInfo(AdId id) const {
  auto it = ads_.find(id);
  return it == ads_.end() ? AnswerInfo{} : it->second.answer;
}

void SimulatedNetwork::destroy(AdId id) {
  auto it = ads_.find(id);
  if (it == ads_.end() || it->second.destroyed) return;
  Record& r = it->second;
  // The record is only marked, not erased, because an ad on screen still needs it to deliver its
  // close and reward.
  r.destroyed = true;
  r.loading = false;
  note(r.format, r.unitId, "destroyed");
  const FormatState& f = formats_[static_cast<int>(r.format)];
  const bool onScreen = showing_ && showing_->info.id == id;
  // The format's state may describe another unit, or an ad still on screen, so it is cleared only
  // when neither is the case.
  if (!onScreen && f.unitId == r.unitId && (f.state == AdState::Loaded || f.state == AdState::Loading))
    setState(r.format, AdState::None, r.unitId);
}

void SimulatedNetwork::release(AdId id) {
  // Destroying first writes the history entry and clears the format's state while the record still
  // exists. Events still waiting for this id then find no record and are dropped.
  destroy(id);
  ads_.erase(id);
}

std::vector<FormatState> SimulatedNetwork::formatStates() const {
  return std::vector<FormatState>(std::begin(formats_), std::end(formats_));
}

// ---- the services moment ----

void SimulatedNetwork::pump() {
  // The steps run in this order so that an answer falling due now, or an ad closing now, can reach
  // the game in this same call.
  const double t = now();
  // The network's side first: answers that are due, in the order they fell due.
  while (!timed_.empty() && timed_.front().due <= t + kSlack) {
    std::pop_heap(timed_.begin(), timed_.end(), later);
    // pop_heap moves the earliest entry to the back. It is taken out before it runs, so the heap
    // is whole again if the work adds more.
    std::function<void()> work = std::move(timed_.back().work);
    timed_.pop_back();
    work();
  }
  if (showing_ && policy_.autoClose) {
    // A policy time replaces the ad's own length. Without one, an interstitial opened at 10 closes
    // at 15.
    const double closeAt = policy_.closeAfter ? *policy_.closeAfter : showing_->info.length;
    if (t - showing_->since + kSlack >= closeAt) closeShowing();
  }
  if (inspectorOpen_ && policy_.autoClose && t - inspectorSince_ + kSlack >= kInspectorSeconds) closeInspector();
  // Answers and closes above go on while delivery is off; their events pile up in the outbox up to
  // its limit.
  if (!mainThread_) return;
  // Only what was posted before this moment: events that handlers cause come
  // out at the next one, so no handler can keep the moment going.
  std::deque<std::function<void()>> batch;
  batch.swap(outbox_);
  // Lets the next overflow be logged again.
  droppedHeld_ = false;
  while (!batch.empty()) {
    if (!mainThread_) {
      // A handler turned the option off: the rest waits, ahead of anything newer.
      outbox_.insert(outbox_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
      return;
    }
    // Taken off the batch before it runs, so if its handler turns delivery off, only events not
    // yet delivered go back to the outbox.
    std::function<void()> event = std::move(batch.front());
    batch.pop_front();
    event();
  }
}

}  // namespace bl::ads
