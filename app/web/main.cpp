// The browser front end: the game on a page, driving the same Session as the
// window by the page's frame callback. The address chooses:
//   ?level=N    straight to level N (otherwise the splash, as the app starts)
//   ?fixed=1    every frame advances 1/60 s of game time (as `bayline shot` and
//               `run` do), for pictures and tests that must repeat
//   ?frames=N   stop after N frames, the last one left on the canvas
//   ?verbose=1  every line of the game's log on the console
#include <algorithm>
#include <charconv>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/commands.hpp"
#include "app/session.hpp"
#include "platform/ads/simulated.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/listener.hpp"
#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/web/page.hpp"
#include "progress/static_variables.hpp"

namespace {

// As in the window: a long stall (a tab in the background) must not make the game leap ahead.
constexpr double kLongestFrame = 0.1;

// A whole number in decimal digits from the address, or nothing (with one line
// on the console) when the parameter is there but holds something else.
std::optional<long long> numberParam(const char* name) {
  const std::optional<std::string> text = bl::web::queryParam(name);
  if (!text) return std::nullopt;
  long long v = 0;
  const char* end = text->data() + text->size();
  auto r = std::from_chars(text->data(), end, v);
  if (text->empty() || r.ec != std::errc() || r.ptr != end) {
    std::cerr << "bayline: ?" << name << "= takes a whole number, not '" << *text << "'; ignored\n";
    return std::nullopt;
  }
  return v;
}

struct Game {
  bl::web::Page page;
  std::unique_ptr<bayline::Session> session;
  bool fixed = false;
  long long frameLimit = 0, frames = 0;
};

}  // namespace

int main() {
  // The page's files are preloaded into /assets.
  bayline::useAssetDir("/assets");
  bl::Log::setCapture(false);
  const bool verbose = bl::web::queryParam("verbose").value_or("0") == "1";
  if (!verbose) bl::Log::setEchoFilter([](bl::LogLevel, std::string_view text) { return bl::isStoreLogLine(text); });
  bl::Log::setEcho(true);

  // Lives as long as the page: the browser calls back after main returns.
  auto* game = new Game;
  if (!game->page.ok()) {
    std::cerr << "bayline: this browser gives the page no WebGL 2\n";
    bl::web::notice("Bayline needs WebGL 2, which this browser does not give the page.");
    return 1;
  }
  game->fixed = bl::web::queryParam("fixed").value_or("0") == "1";
  game->frameLimit = std::max(0LL, numberParam("frames").value_or(0));
  std::optional<int> level;
  if (std::optional<long long> n = numberParam("level")) {
    std::ostringstream why;
    const bool fits = *n >= 1 && *n <= 100000;
    if (fits && bayline::checkLevelOption("web", static_cast<int>(*n), why) == 0)
      level = static_cast<int>(*n);
    else
      std::cerr << (fits ? why.str() : "bayline web: ?level= is out of range\n") << "bayline: starting at the splash\n";
  }

  // The scene is laid out for the screen it starts on.
  game->page.beginFrame();
  game->session = std::make_unique<bayline::Session>(bl::web::openBrowserPrefs());
  bayline::Session& session = *game->session;
  // Like the app, from the splash; a chosen level goes straight to it.
  if (!session.start({level ? "gameplay" : "", level, 0, true})) {
    for (auto& e : session.errors()) std::cerr << e.format() << "\n";
    return 1;
  }
  bl::Engine& engine = session.engine();
  engine.addSystem(std::make_unique<bl::GlRenderer>());
  engine.system<bl::DeviceServices>()->setBackend(std::make_unique<bl::web::BrowserDevice>());
  // The player closes a full-screen ad (the overlay's close button); it is not closed for them.
  if (auto* net = engine.system<bl::ads::AdsServices>()->simulated()) net->setShowPolicy({false, {}});
  engine.system<bl::AudioSystem>()->setBackend(bl::openDeviceAudio());
  bl::AudioListener::setVolume(StaticVariables::_fSoundStatus());
  game->page.attachPointer(engine.system<bl::PointerSystem>());

  game->page.run([game](double seconds) {
    game->page.beginFrame();
    game->session->tick(game->fixed ? 1.0 / 60 : std::clamp(seconds, 0.0, kLongestFrame));
    ++game->frames;
    return game->frameLimit == 0 || game->frames < game->frameLimit;
  });
  return 0;
}
