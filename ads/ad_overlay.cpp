/*
 * Copies the simulated network's state onto the overlay's widgets every frame: lateUpdate looks
 * the network up, then draws the banner strips, the inspector and the full-screen card from it.
 * Little is kept between frames, just the id of the ad the card was set up for and the map of
 * strips. The player's presses go the other way, through the ops to the network, and those that
 * close something redraw their page at once instead of waiting for the next frame. With no
 * simulated network the pages are switched off and the strips destroyed.
 */
#include "ads/ad_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ads = bl::ads;

bl::Ref<AdOverlay> AdOverlay::_instance;

namespace {

// Looked up anew on each call, so no pointer is kept between frames. The result is null without
// ads services or without a simulated network, and callers must test it.
ads::SimulatedNetwork* network() {
  auto* services = bl::Engine::current().system<ads::AdsServices>();
  return services ? services->simulated() : nullptr;
}

// Acts on a change alone, so the show methods can call it every frame without switching an object
// that is already right.
void setActive(bl::GameObject* go, bool on) {
  if (go && go->activeSelf() != on) go->setActive(on);
}

void setText(bl::Text* t, const std::string& s) {
  if (t && t->text != s) t->text = s;
}

// Whole seconds left, as a countdown shows them: 2.1 s left reads "3 s".
int secondsLeft(double seconds) { return std::max(0, static_cast<int>(std::ceil(seconds - 1e-6))); }

// A line of 70 characters keeps its first 57, drops the spaces left at the end of those, and gains
// the dots, so the result never exceeds kLineChars.
std::string cut(std::string s) {
  if (s.size() <= AdOverlay::kLineChars) return s;
  s.resize(AdOverlay::kLineChars - 3);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + "...";
}

// The switch has no default, so a compiler that checks enum switches can point out a state added
// later; None leaves it for the grey below.
bl::Color stateColour(ads::AdState s) {
  switch (s) {
    case ads::AdState::Loaded: return {0.16f, 0.62f, 0.3f, 1};
    case ads::AdState::Loading: return {0.85f, 0.55f, 0.08f, 1};
    case ads::AdState::Showing: return {0.15f, 0.45f, 0.85f, 1};
    case ads::AdState::Failed: return {0.82f, 0.22f, 0.2f, 1};
    case ads::AdState::None: break;
  }
  return {0.5f, 0.52f, 0.56f, 1};
}

}  // namespace

// Both numbers are rounded up, so a cap of half a second reads as 1 s, and only a cap of zero or
// less reads "none".
std::string capText(const ads::PacingState& p) {
  const int cap = secondsLeft(p.pacing.fullScreenCapSeconds);
  if (cap == 0) return "Cap: none";
  const int left = secondsLeft(p.capLeft());
  return "Cap: one full-screen ad per " + std::to_string(cap) + " s, " +
         (left > 0 ? "next in " + std::to_string(left) + " s" : "one may show now");
}

std::string graceText(const ads::PacingState& p) {
  const int grace = secondsLeft(p.pacing.newInstallGraceSeconds);
  if (grace == 0) return "New install: no grace";
  const int left = secondsLeft(p.graceLeft());
  return "New install: no interstitial for " + std::to_string(grace) + " s, " +
         (left > 0 ? std::to_string(left) + " s to go" : "over");
}

const char* adCardTitle(ads::Format f) {
  switch (f) {
    case ads::Format::Interstitial: return "Interstitial";
    case ads::Format::Rewarded: return "Rewarded video";
    case ads::Format::RewardedInterstitial: return "Rewarded";
    case ads::Format::AppOpen: return "App open";
    case ads::Format::Banner: return "Banner";
  }
  // Reached only by a value outside the switch. An empty string rather than null, because setText
  // takes a std::string, which cannot be built from null.
  return "";
}

void placeBanner(bl::RectLayout& layout, ads::AdSize size, ads::BannerPosition position) {
  bl::Vec2 at{0.5f, 0.5f};
  switch (position) {
    case ads::BannerPosition::Top: at = {0.5f, 1}; break;
    case ads::BannerPosition::Bottom: at = {0.5f, 0}; break;
    case ads::BannerPosition::TopLeft: at = {0, 1}; break;
    case ads::BannerPosition::TopRight: at = {1, 1}; break;
    case ads::BannerPosition::BottomLeft: at = {0, 0}; break;
    case ads::BannerPosition::BottomRight: at = {1, 0}; break;
    case ads::BannerPosition::Center: break;
  }
  // The same point serves as both anchors and the pivot, so BottomRight puts the strip's own
  // corner (1, 0) on the holder's and a zero offset keeps it flush. With equal anchors sizeDelta
  // is the whole size: 320 by 50 dp becomes 960 by 150 units.
  layout.anchorMin = at;
  layout.anchorMax = at;
  layout.pivot = at;
  layout.anchoredPosition = {0, 0};
  layout.sizeDelta = {static_cast<float>(size.width) * AdOverlay::kUnitsPerDp,
                      static_cast<float>(size.height) * AdOverlay::kUnitsPerDp};
}

const bl::TypeInfo& AdOverlay::typeInfo() {
  static const bl::TypeInfo info =
      bl::TypeBuilder<AdOverlay>("AdOverlay")
          .field("card", &AdOverlay::card).required()
          .field("formatTitle", &AdOverlay::formatTitle).required()
          .field("countdown", &AdOverlay::countdown).required()
          .field("progress", &AdOverlay::progress)
          .field("closeButton", &AdOverlay::closeButton).required()
          .field("confirm", &AdOverlay::confirm).required()
          .field("bannerHolder", &AdOverlay::bannerHolder).required()
          .needs<bl::RectLayout>()
          .field("bannerTemplate", &AdOverlay::bannerTemplate).required()
          .needs<bl::RectLayout>()
          .field("rectTemplate", &AdOverlay::rectTemplate).required()
          .needs<bl::RectLayout>()
          .field("inspector", &AdOverlay::inspector).required()
          .field("formatStates", &AdOverlay::formatStates)
          .field("formatDetails", &AdOverlay::formatDetails)
          .field("capLine", &AdOverlay::capLine)
          .field("graceLine", &AdOverlay::graceLine)
          .field("eventRows", &AdOverlay::eventRows)
          .check([](AdOverlay& o, bl::Validation& v) {
            if (!o.getComponent<bl::Canvas>()) v.fail("", "an AdOverlay needs a Canvas on its object, to stand over every page");
            auto rows = [&](std::size_t n, const char* name) {
              if (n != ads::kFormatCount)
                v.fail(name, "expected one row per format (" + std::to_string(ads::kFormatCount) + "), not " +
                                 std::to_string(n));
            };
            // showInspector fills these lists by index, so a short one would silently leave
            // formats out. eventRows needs no such check: its length just sets how many events are
            // listed.
            rows(o.formatStates.size(), "formatStates");
            rows(o.formatDetails.size(), "formatDetails");
          })
          .op("CloseAd", &AdOverlay::CloseAd)
          .op("KeepWatching", &AdOverlay::KeepWatching)
          .op("CloseAnyway", &AdOverlay::CloseAnyway)
          .op("AdTapped", &AdOverlay::AdTapped)
          .op("CloseInspector", &AdOverlay::CloseInspector)
          .build();
  return info;
}

// Pages left active in the scene are hidden here; a surplus copy returns before it touches its
// own.
void AdOverlay::awake() {
  if (!bl::keepOnlyInstance(_instance, this)) return;
  setActive(card.get(), false);
  setActive(inspector.get(), false);
}

void AdOverlay::lateUpdate() {
  if (_instance.get() != this) return;  // a later copy, on its way out
  // After the services moment: what the network decided this frame (a load
  // answered, an ad closed by the run's policy) shows in this frame's picture.
  ads::SimulatedNetwork* net = network();
  // Each of the three takes a null network too, and must then clear its own part of the picture.
  showBanners(net);
  showInspector(net);
  showCard(net);
}

void AdOverlay::showCard(ads::SimulatedNetwork* net) {
  const std::optional<ads::ShowingAd> ad = net ? net->showing() : std::nullopt;
  if (!ad) {
    setActive(confirm.get(), false);
    setActive(card.get(), false);
    // Without this, an ad shown again under the same id would skip the setup below and the card
    // would stay hidden.
    cardFor_ = 0;
    return;
  }
  // Done once per ad. Hiding the question on every frame would close it right after CloseAd had
  // opened it.
  if (cardFor_ != ad->id) {
    cardFor_ = ad->id;
    setText(formatTitle.get(), adCardTitle(ad->format));
    setActive(confirm.get(), false);
    setActive(card.get(), true);
  }
  const bool ended = ad->watchedToEnd();
  if (progress) {
    progress->filled = true;
    // An ad without a length counts as full, which avoids dividing by zero; 12 s watched of 30 s
    // fills 0.4.
    progress->fillAmount = ad->length > 0 ? static_cast<float>(std::min(1.0, ad->secondsWatched / ad->length)) : 1;
  }
  std::string line;
  // A rewarded ad keeps its close button throughout, since CloseAd asks before a reward is lost.
  bool closable = true;
  if (ad->rewarded) {
    line = ended ? "Reward earned: close to collect it" : "Reward in " + std::to_string(secondsLeft(ad->countdown())) + " s";
    // Nothing is at stake any more.
    if (ended) setActive(confirm.get(), false);
  } else {
    // An ad shorter than kCloseDelay need only run its own length: one of 2 s can be closed after
    // 2 s. At 1.5 s into a 30 s ad the wait is 1.5 and the line reads "Close in 2 s". The small
    // tolerance matches the one in secondsLeft, so the button appears just as the count runs out.
    const double wait = std::min(kCloseDelay, ad->length) - ad->secondsWatched;
    closable = wait <= 1e-6;
    line = !closable ? "Close in " + std::to_string(secondsLeft(wait)) + " s"
           : ended   ? "Thanks for watching"
                     : "Ad ends in " + std::to_string(secondsLeft(ad->countdown())) + " s";
  }
  setText(countdown.get(), line);
  setActive(closeButton.get(), closable);
}

void AdOverlay::showBanners(ads::SimulatedNetwork* net) {
  std::vector<ads::BannerState> drawn;
  if (net)
    for (const ads::BannerState& b : net->banners())
      if (b.drawn()) drawn.push_back(b);
  // Strips of banners no longer drawn go; a strip destroyed from outside is forgotten.
  for (auto it = strips_.begin(); it != strips_.end();) {
    // A strip destroyed from outside while its banner is still drawn loses its entry here, and the
    // second loop makes it anew.
    const bool keep = it->second && std::any_of(drawn.begin(), drawn.end(), [&](const ads::BannerState& b) { return b.id == it->first; });
    if (!keep) {
      if (it->second) bl::destroy(*it->second);
      it = strips_.erase(it);
    } else {
      ++it;
    }
  }
  // Comes after the clean-up, so old strips go even when there is no holder for new ones.
  if (!bannerHolder) return;
  for (const ads::BannerState& b : drawn) {
    // What is left in the map is a living strip of a drawn banner, so finding the id is enough.
    if (strips_.count(b.id)) continue;
    const bool rect = b.size.height > ads::AdSize::banner().height;
    bl::GameObject* templ = rect ? rectTemplate.get() : bannerTemplate.get();
    if (!templ) continue;
    bl::GameObject& s = bl::instantiate(*templ, &bannerHolder->transform());
    if (auto* layout = s.getComponent<bl::RectLayout>()) placeBanner(*layout, b.size, b.position);
    if (auto* tap = s.getComponent<AdBannerStrip>()) tap->id = b.id;
    // Switched on last, when the strip is already placed and knows which banner a tap belongs to.
    s.setActive(true);
    strips_[b.id] = &s;
  }
}

// Uses find rather than the index operator, which would add an empty entry for an unknown id.
bl::GameObject* AdOverlay::strip(ads::AdId id) const {
  auto it = strips_.find(id);
  return it == strips_.end() ? nullptr : it->second.get();
}

void AdOverlay::showInspector(ads::SimulatedNetwork* net) {
  const bool open = net && net->inspectorOpen();
  setActive(inspector.get(), open);
  if (!open) return;
  const std::vector<ads::FormatState> states = net->formatStates();
  for (std::size_t i = 0; i < states.size(); ++i) {
    const ads::FormatState& f = states[i];
    if (i < formatStates.size() && formatStates[i]) {
      setText(formatStates[i].get(), ads::stateName(f.state));
      formatStates[i]->color = stateColour(f.state);
    }
    if (i < formatDetails.size() && formatDetails[i]) {
      // A failure's message takes the place of the unit; a format with neither gets an empty line,
      // which also clears what the row said before.
      std::string detail = f.state == ads::AdState::Failed ? f.message
                           : f.unitId.empty()              ? std::string()
                                                           : "unit " + f.unitId;
      setText(formatDetails[i].get(), cut(detail));
    }
  }
  const ads::PacingState pacing = net->pacingState();
  setText(capLine.get(), cut(capText(pacing)));
  setText(graceLine.get(), cut(graceText(pacing)));
  const auto& events = net->recentEvents();
  for (std::size_t i = 0; i < eventRows.size(); ++i) {
    if (!eventRows[i]) continue;
    std::string line;
    if (i < events.size()) {
      // The last record is the newest. With 5 events row 0 takes index 4, row 4 takes index 0, and
      // row 5 is blanked.
      const ads::EventRecord& e = events[events.size() - 1 - i];
      char at[32];
      std::snprintf(at, sizeof at, "%.1f s", e.time);
      line = cut(std::string(at) + "  " + ads::formatName(e.format) + ": " + e.text);
    }
    setText(eventRows[i].get(), line);
  }
}

void AdOverlay::CloseAd() {
  ads::SimulatedNetwork* net = network();
  const std::optional<ads::ShowingAd> ad = net ? net->showing() : std::nullopt;
  if (!ad) return;
  // The ad stays on screen behind the question; once it has been watched to the end, the same
  // button closes it directly.
  if (ad->rewarded && !ad->watchedToEnd()) {
    setActive(confirm.get(), true);
    return;
  }
  net->closeShowing();
  showCard(net);
}

void AdOverlay::KeepWatching() { setActive(confirm.get(), false); }

// The answer to the question, so it closes without the check that CloseAd makes.
void AdOverlay::CloseAnyway() {
  ads::SimulatedNetwork* net = network();
  if (!net) return;
  net->closeShowing();
  showCard(net);
}

void AdOverlay::AdTapped() {
  if (ads::SimulatedNetwork* net = network()) net->clickShowing();
}

void AdOverlay::CloseInspector() {
  ads::SimulatedNetwork* net = network();
  if (!net) return;
  net->closeInspector();
  showInspector(net);
}

const bl::TypeInfo& AdBannerStrip::typeInfo() {
  static const bl::TypeInfo info =
      bl::TypeBuilder<AdBannerStrip>("AdBannerStrip").op("Tapped", &AdBannerStrip::Tapped).build();
  return info;
}

void AdBannerStrip::Tapped() {
  if (ads::SimulatedNetwork* net = network()) net->clickBanner(id);
}
