// The browser front end: the game on a page, driving the same Session as the
// window by the page's frame callback. The address chooses:
//   ?level=N    straight to level N (otherwise the splash, as the app starts)
//   ?fixed=1    every frame advances 1/60 s of game time (as `bayline shot` and
//               `run` do), for pictures and tests that must repeat
//   ?frames=N   stop after N frames, the last one left on the canvas
//   ?verbose=1  every line of the game's log on the console
//   ?scale=S    the canvas at S (0.1 to 1) of the device's pixels per side, or
//               "auto": chosen from the frames' times. Without it the canvas
//               keeps under 1.5 million pixels, and outside ?fixed=1 the frames'
//               times choose below that.
#include <emscripten.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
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
#include "platform/render/camera.hpp"
#include "platform/render/gl_renderer.hpp"
#include "platform/render/resolution_scale.hpp"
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

// The canvas's resolution scale, for scripts that watch the page.
EM_JS(void, js_resolution_scale, (double scale), { Module.baylineScale = scale; });

struct Game {
  bl::web::Page page;
  std::unique_ptr<bayline::Session> session;
  bl::GlRenderer* renderer = nullptr;
  bool fixed = false;
  long long frameLimit = 0, frames = 0;
  // The canvas's resolution scale: a fixed one from the address, or the control's.
  std::optional<float> scale;
  bool autoScale = false;
  bl::ResolutionScaleControl control;
  int fullW = 0, fullH = 0;

  // Before the frame is drawn: the scale for it, from the last frame's seconds.
  void chooseScale(double seconds) {
    float s = 1;
    if (scale) {
      s = *scale;
    } else {
      if (page.fullWidth() != fullW || page.fullHeight() != fullH) {
        fullW = page.fullWidth();
        fullH = page.fullHeight();
        control.setScreen(fullW, fullH);
      }
      s = autoScale ? control.frame(seconds) : control.scale();
    }
    if (s != page.resolutionScale() || frames == 0) {
      page.setResolutionScale(s);
      js_resolution_scale(s);
    }
  }
};

// ?scale=: a number from 0.1 to 1, or "auto"; anything else is said and ignored.
void readScale(Game& game) {
  const std::optional<std::string> text = bl::web::queryParam("scale");
  game.autoScale = !game.fixed;
  if (!text) return;
  if (*text == "auto") {
    game.autoScale = true;
    return;
  }
  char* end = nullptr;
  const float v = std::strtof(text->c_str(), &end);
  if (text->empty() || end != text->c_str() + text->size() || !(v >= 0.1f && v <= 1)) {
    std::cerr << "bayline: ?scale= takes a number from 0.1 to 1 or auto, not '" << *text << "'; ignored\n";
    return;
  }
  game.scale = v;
}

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
  const std::optional<long long> levelAsked = numberParam("level");

  readScale(*game);

  // The start-up in steps, each in an animation frame of its own under the
  // loading screen, so that no one of them holds the page for long.
  using Step = bl::web::Page::Step;
  std::vector<bl::web::Page::StartStep> startup;
  startup.push_back({"store", [game] {
                       // The scene is laid out for the screen it starts on.
                       game->page.beginFrame();
                       game->session = std::make_unique<bayline::Session>(bl::web::openBrowserPrefs());
                       return Step::Done;
                     }});
  // Checking the level reads the levels: a step's work, not the script's.
  auto level = std::make_shared<std::optional<int>>();
  startup.push_back({"level", [levelAsked, level] {
                       if (levelAsked) {
                         std::ostringstream why;
                         const bool fits = *levelAsked >= 1 && *levelAsked <= 100000;
                         if (fits && bayline::checkLevelOption("web", static_cast<int>(*levelAsked), why) == 0)
                           *level = static_cast<int>(*levelAsked);
                         else
                           std::cerr << (fits ? why.str() : "bayline web: ?level= is out of range\n")
                                     << "bayline: starting at the splash\n";
                       }
                       return Step::Done;
                     }});
  startup.push_back({"scene", [game, level] {
                       // Like the app, from the splash; a chosen level goes straight to it.
                       if (game->session->start({*level ? "gameplay" : "", *level, 0, true})) return Step::Done;
                       for (auto& e : game->session->errors()) std::cerr << e.format() << "\n";
                       return Step::Failed;
                     }});
  startup.push_back({"renderer", [game] {
                       bl::Engine& engine = game->session->engine();
                       auto renderer = std::make_unique<bl::GlRenderer>();
                       game->renderer = renderer.get();
                       engine.addSystem(std::move(renderer));
                       return Step::Done;
                     }});
  startup.push_back({"devices", [game] {
                       bl::Engine& engine = game->session->engine();
                       engine.system<bl::DeviceServices>()->setBackend(std::make_unique<bl::web::BrowserDevice>());
                       // The player closes a full-screen ad (the overlay's close button); it is not closed for them.
                       if (auto* net = engine.system<bl::ads::AdsServices>()->simulated()) net->setShowPolicy({false, {}});
                       engine.system<bl::AudioSystem>()->setBackend(bl::openDeviceAudio());
                       bl::AudioListener::setVolume(StaticVariables::_fSoundStatus());
                       game->page.attachPointer(engine.system<bl::PointerSystem>());
                       return Step::Done;
                     }});

  // What the first frame shows, painted in slices of a frame's time.
  startup.push_back({"paint", [game] { return game->renderer->paintShown(12) ? Step::Done : Step::Again; }});

  game->page.run(std::move(startup), [game](double seconds) {
    // The scale from the box the last frame measured (a new size is followed a frame later).
    game->chooseScale(seconds);
    game->page.beginFrame();
    game->session->tick(game->fixed ? 1.0 / 60 : std::clamp(seconds, 0.0, kLongestFrame));
    ++game->frames;
    return game->frameLimit == 0 || game->frames < game->frameLimit;
  });
  return 0;
}
