// The browser's device calls. navigator.vibrate plays a pattern that starts
// with a vibration; ours start with a pause, so a 0 ms vibration leads.
#include <emscripten.h>

#include <string>

#include "platform/core/log.hpp"
#include "platform/web/page.hpp"

namespace bl::web {

namespace {

// The browser's own short vibration has no length of its own: a short buzz.
constexpr std::int64_t kShortMs = 50;
// A repeating pattern is written out up to this length (browsers have no
// repeat, and cut a pattern off at about ten seconds anyway).
constexpr std::int64_t kRepeatUpToMs = 10000;
constexpr std::size_t kMostSteps = 128;

// clang-format off
EM_JS(void, js_vibrate, (const double* steps, int count), {
  if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") return;
  const pattern = [];
  for (let i = 0; i < count; ++i) pattern.push(HEAPF64[(steps >> 3) + i]);
  try { navigator.vibrate(pattern.length === 1 ? pattern[0] : pattern); } catch (e) {}
});
EM_JS(int, js_open_tab, (const char* url), {
  try {
    window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return 1;
  } catch (e) { return 0; }
});
// The game's own page: where the game is served, without the query.
EM_JS(int, js_open_own_page, (), {
  try {
    return window.open(location.origin + location.pathname, "_blank", "noopener,noreferrer") !== undefined ? 1 : 0;
  } catch (e) { return 0; }
});
EM_JS(int, js_online, (), { return (typeof navigator === "undefined" || navigator.onLine !== false) ? 1 : 0; });
// clang-format on

void vibrateSteps(const std::vector<double>& steps) { js_vibrate(steps.data(), static_cast<int>(steps.size())); }

}  // namespace

void BrowserDevice::vibrate() { vibrate(kShortMs); }

void BrowserDevice::vibrate(std::int64_t milliseconds) {
  if (milliseconds <= 0) return;
  vibrateSteps({static_cast<double>(milliseconds)});
}

void BrowserDevice::vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
  std::vector<double> steps{0};  // the browser's pattern starts with a vibration
  std::int64_t total = 0;
  auto add = [&](std::int64_t ms) {
    ms = std::max<std::int64_t>(0, ms);
    steps.push_back(static_cast<double>(ms));
    total += ms;
  };
  for (std::int64_t ms : pattern) add(ms);
  if (repeat >= 0 && static_cast<std::size_t>(repeat) < pattern.size()) {
    std::int64_t loop = 0;
    for (std::size_t i = static_cast<std::size_t>(repeat); i < pattern.size(); ++i) loop += std::max<std::int64_t>(0, pattern[i]);
    // The repeated part has to keep its phase: an odd part flips on and off.
    while (loop > 0 && total < kRepeatUpToMs && steps.size() + pattern.size() <= kMostSteps)
      for (std::size_t i = static_cast<std::size_t>(repeat); i < pattern.size(); ++i) add(pattern[i]);
  }
  if (steps.size() > 1) vibrateSteps(steps);
}

void BrowserDevice::cancelVibration() { vibrateSteps({0}); }

bool BrowserDevice::openUrl(const std::string& url) {
  if (!acceptUrl(url)) return false;
  // A browser has no store app: the store's page of the game is its web page
  // (where it is served), and other web addresses open as they are, in a new tab.
  if (url.rfind("market://", 0) == 0) return js_open_own_page() == 1;
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    Log::error("refused to open '" + url + "': a browser opens only http and https addresses");
    return false;
  }
  return js_open_tab(url.c_str()) == 1;
}

Reachability BrowserDevice::reachability() { return js_online() ? Reachability::LocalArea : Reachability::None; }

}  // namespace bl::web
