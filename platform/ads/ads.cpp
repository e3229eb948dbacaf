/*
 * Passes ad calls to the backend held by the current engine and hands back ad objects bound to it.
 * Start-up calls and new loads look the backend up at the moment of the call, while a banner or
 * full-screen ad keeps a weak reference and an id for the one that made it. The full-screen
 * formats share one loading path, which builds the ad when the answer arrives, and one showing
 * path. Where no backend can be reached, calls do nothing or return an empty answer. The engine's
 * holder starts with a simulated network and can be given another backend.
 */
#include "platform/ads/ads.hpp"

#include "platform/ads/simulated.hpp"

namespace bl::ads {

namespace {

// Read when an engine's holder builds its simulated network, so a mode set before there is an
// engine still takes effect.
Mode g_defaultMode = Mode::Fill;

// The current engine's backend; none outside an engine or without the system.
std::shared_ptr<AdsBackend> currentBackend() {
  Engine* e = Engine::currentOrNull();
  AdsServices* s = e ? e->system<AdsServices>() : nullptr;
  return s ? s->backendPtr() : nullptr;
}

// A full-screen load through the current backend; the ad object is made when
// the answer reaches the main thread, so a freed backend leaves nothing behind.
template <class Ad, class Make>
void loadThrough(Format format, const std::string& unitId, const AdRequest& request, Orientation orientation,
                 LoadCallback<Ad> done, Make make) {
  std::shared_ptr<AdsBackend> backend = currentBackend();
  // With no backend the request ends here and `done` is not called; the same goes for an answer
  // that outlives its backend.
  if (!backend) return;
  // The callback may wait in the backend until the answer comes; a strong reference in it would
  // keep the backend alive through its own pending load.
  std::weak_ptr<AdsBackend> weak = backend;
  backend->loadFullScreen(
      format, unitId, request, orientation,
      [weak, format, unitId, done = std::move(done), make](const std::optional<AdsBackend::Loaded>& loaded,
                                                           const std::optional<LoadFailure>& error) {
        std::shared_ptr<Ad> ad;
        if (loaded) {
          std::shared_ptr<AdsBackend> b = weak.lock();
          if (!b) return;
          ad = make(format, unitId, loaded->id, weak);
          // The backend learns of the object before the caller does, so a `done` that shows the ad
          // at once finds it already attached.
          b->attach(loaded->id, ad);
        }
        // After a failed load `ad` is still null here, and `done` gets it together with the error.
        if (done) done(ad, error);
      });
}

}  // namespace

const char* formatName(Format f) {
  switch (f) {
    case Format::Banner: return "banner";
    case Format::Interstitial: return "interstitial";
    case Format::Rewarded: return "rewarded";
    case Format::RewardedInterstitial: return "rewarded interstitial";
    case Format::AppOpen: return "app open";
  }
  // Reached only by a value outside the enumeration. The switch has no default, which lets a
  // compiler warn when a new format lacks a name.
  return "?";
}

const char* positionName(BannerPosition p) {
  switch (p) {
    case BannerPosition::Top: return "top";
    case BannerPosition::Bottom: return "bottom";
    case BannerPosition::TopLeft: return "top-left";
    case BannerPosition::TopRight: return "top-right";
    case BannerPosition::BottomLeft: return "bottom-left";
    case BannerPosition::BottomRight: return "bottom-right";
    case BannerPosition::Center: return "centre";
  }
  return "?";
}

// Code 3, domain "net" and message "no ad" give "code 3 (net): no ad".
std::string AdError::toString() const {
  return "code " + std::to_string(code) + " (" + domain + "): " + message;
}

// ---- start-up ----

void AdsSdk::deliverEventsOnMainThread(bool on) {
  if (auto b = currentBackend()) b->setEventsOnMainThread(on);
}
void AdsSdk::initialize(std::function<void(const StartStatus&)> done) {
  if (auto b = currentBackend()) b->initialize(std::move(done));
}
void AdsSdk::openInspector(std::function<void(const std::optional<AdError>&)> done) {
  if (auto b = currentBackend()) b->openInspector(std::move(done));
}
void AdsSdk::setInstallPlayTime(double seconds) {
  if (auto b = currentBackend()) b->setInstallPlayTime(seconds);
}

// ---- banners ----

BannerView::BannerView(std::string unitId, AdSize size, BannerPosition position)
    : unitId_(std::move(unitId)), size_(size), position_(position) {}

std::shared_ptr<BannerView> BannerView::create(std::string unitId, AdSize size, BannerPosition position) {
  std::shared_ptr<BannerView> view(new BannerView(std::move(unitId), size, position));
  // The view is built first because the backend is handed it when the banner is created. Without a
  // backend the caller still gets a view, whose calls then do nothing.
  if (std::shared_ptr<AdsBackend> b = currentBackend()) {
    view->backend_ = b;
    view->id_ = b->createBanner(view);
  }
  return view;
}

// Runs after an explicit destroy() too, so the backend can get both calls for one id, destroy
// first and release second.
BannerView::~BannerView() {
  if (auto b = backend_.lock()) b->release(id_);
}

void BannerView::loadAd(const AdRequest& request) {
  if (destroyed_) return;
  if (auto b = backend_.lock()) b->loadBanner(id_, request);
}
void BannerView::show() {
  if (destroyed_) return;
  if (auto b = backend_.lock()) b->setBannerVisible(id_, true);
}
void BannerView::hide() {
  if (destroyed_) return;
  if (auto b = backend_.lock()) b->setBannerVisible(id_, false);
}
// The flag is set before the backend is called, so a second call, even one made from inside the
// first, returns at once. Loading, showing and hiding are ignored from then on.
void BannerView::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (auto b = backend_.lock()) b->destroy(id_);
}
AnswerInfo BannerView::answerInfo() const {
  auto b = backend_.lock();
  return b ? b->answerInfo(id_) : AnswerInfo{};
}

// ---- full-screen formats ----

FullScreenAd::FullScreenAd(Format format, std::string unitId, AdId id, std::weak_ptr<AdsBackend> backend)
    : format_(format), unitId_(std::move(unitId)), id_(id), backend_(std::move(backend)) {}

FullScreenAd::~FullScreenAd() {
  if (auto b = backend_.lock()) b->release(id_);
}

bool FullScreenAd::canShowAd() const {
  if (destroyed_) return false;
  auto b = backend_.lock();
  return b && b->canShow(id_);
}

void FullScreenAd::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (auto b = backend_.lock()) b->destroy(id_);
}

AnswerInfo FullScreenAd::answerInfo() const {
  auto b = backend_.lock();
  return b ? b->answerInfo(id_) : AnswerInfo{};
}

Reward FullScreenAd::rewardOfAd(const FullScreenAd& ad) {
  auto b = ad.backend_.lock();
  return b ? b->reward(ad.id_) : Reward{};
}

// The show() of each format ends here; those without a reward pass a null callback.
void FullScreenAd::showWith(std::function<void(const Reward&)> onReward) {
  if (auto b = backend_.lock()) b->show(id_, std::move(onReward));
}

void InterstitialAd::load(const std::string& unitId, const AdRequest& request, LoadCallback<InterstitialAd> done) {
  // Portrait is fixed here, as for both rewarded formats; app-open ads let the caller choose. The
  // lambda gives the shared path the concrete type to build.
  loadThrough<InterstitialAd>(Format::Interstitial, unitId, request, Orientation::Portrait, std::move(done),
                              [](Format f, const std::string& u, AdId id, std::weak_ptr<AdsBackend> b) {
                                return std::shared_ptr<InterstitialAd>(new InterstitialAd(f, u, id, std::move(b)));
                              });
}
void InterstitialAd::show() { showWith(nullptr); }

void RewardedAd::load(const std::string& unitId, const AdRequest& request, LoadCallback<RewardedAd> done) {
  loadThrough<RewardedAd>(Format::Rewarded, unitId, request, Orientation::Portrait, std::move(done),
                          [](Format f, const std::string& u, AdId id, std::weak_ptr<AdsBackend> b) {
                            return std::shared_ptr<RewardedAd>(new RewardedAd(f, u, id, std::move(b)));
                          });
}
void RewardedAd::show(std::function<void(const Reward&)> earned) { showWith(std::move(earned)); }
Reward RewardedAd::reward() const { return rewardOfAd(*this); }

void RewardedInterstitialAd::load(const std::string& unitId, const AdRequest& request,
                                  LoadCallback<RewardedInterstitialAd> done) {
  loadThrough<RewardedInterstitialAd>(
      Format::RewardedInterstitial, unitId, request, Orientation::Portrait, std::move(done),
      [](Format f, const std::string& u, AdId id, std::weak_ptr<AdsBackend> b) {
        return std::shared_ptr<RewardedInterstitialAd>(new RewardedInterstitialAd(f, u, id, std::move(b)));
      });
}
void RewardedInterstitialAd::show(std::function<void(const Reward&)> earned) { showWith(std::move(earned)); }
Reward RewardedInterstitialAd::reward() const { return rewardOfAd(*this); }

void AppOpenAd::load(const std::string& unitId, Orientation orientation, const AdRequest& request,
                     LoadCallback<AppOpenAd> done) {
  loadThrough<AppOpenAd>(Format::AppOpen, unitId, request, orientation, std::move(done),
                         [](Format f, const std::string& u, AdId id, std::weak_ptr<AdsBackend> b) {
                           return std::shared_ptr<AppOpenAd>(new AppOpenAd(f, u, id, std::move(b)));
                         });
}
void AppOpenAd::show() { showWith(nullptr); }

// ---- the engine's holder ----

AdsServices::AdsServices(Engine& engine) {
  auto sim = std::make_shared<SimulatedNetwork>(engine, g_defaultMode);
  // The plain pointer is taken before the move, which leaves `sim` empty.
  simulated_ = sim.get();
  backend_ = std::move(sim);
}

AdsServices::~AdsServices() = default;

void AdsServices::setBackend(std::shared_ptr<AdsBackend> backend) {
  // Refusing null keeps backend_ set from construction on, which updateTweens() relies on: it
  // calls through it unchecked.
  if (!backend) return;
  // Ads made by the old backend hold it weakly, so they fall silent if this was its last owner.
  backend_ = std::move(backend);
  // Null for a backend of another kind, which setMode() then leaves alone.
  simulated_ = dynamic_cast<SimulatedNetwork*>(backend_.get());
}

void AdsServices::updateTweens(float) { backend_->pump(); }

// ---- modes ----

const char* modeName(Mode m) {
  switch (m) {
    case Mode::Fill: return "fill";
    case Mode::NoFill: return "nofill";
    case Mode::Slow: return "slow";
    case Mode::Flaky: return "flaky";
    case Mode::Off: return "off";
  }
  return "?";
}

std::optional<Mode> parseMode(std::string_view name) {
  // Names are compared with modeName() letter for letter, so "Fill" is not recognised. A new mode
  // must join this list as well, or its name cannot be parsed.
  for (Mode m : {Mode::Fill, Mode::NoFill, Mode::Slow, Mode::Flaky, Mode::Off})
    if (name == modeName(m)) return m;
  return std::nullopt;
}

// Written out by hand for the error text below, so it has to be kept in step with modeName().
std::string modeNames() { return "fill, nofill, slow, flaky or off"; }

// Changes the default for engines made later as well as the current engine's simulated network, if
// it has one.
void setMode(Mode mode) {
  g_defaultMode = mode;
  Engine* e = Engine::currentOrNull();
  AdsServices* s = e ? e->system<AdsServices>() : nullptr;
  if (s && s->simulated()) s->simulated()->setMode(mode);
}

// An unknown name leaves the mode as it was and, where `why` is given, fills in the reason; on
// success `why` is not touched.
bool setMode(std::string_view name, std::string* why) {
  const std::optional<Mode> mode = parseMode(name);
  if (!mode) {
    if (why) *why = "unknown ads mode '" + std::string(name) + "': expected " + modeNames();
    return false;
  }
  setMode(*mode);
  return true;
}

Mode defaultMode() { return g_defaultMode; }

}  // namespace bl::ads
