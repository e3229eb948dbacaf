// `bayline play`: the game in a resizable portrait window, the mouse as the finger.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <csignal>
#include <string>

#include "app/gfx/gfx.hpp"
#include "app/gfx/window_hints.hpp"
#include "app/session.hpp"
#include "app/store.hpp"
#include "platform/ads/simulated.hpp"
#include "platform/audio/audio.hpp"
#include "platform/audio/listener.hpp"
#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "platform/input/pointer.hpp"
#include "platform/render/camera.hpp"
#include "platform/core/shared_library.hpp"
#include "platform/render/gl_api.hpp"
#include "platform/render/gl_renderer.hpp"
#include "progress/static_variables.hpp"

namespace bayline {

namespace {
#define BL_GLFW_FUNCTIONS(X)                                                                                        \
  X(glfwInit) X(glfwTerminate) X(glfwWindowHint) X(glfwCreateWindow) X(glfwDestroyWindow) X(glfwMakeContextCurrent) \
  X(glfwSwapInterval) X(glfwGetProcAddress) X(glfwGetWindowSize) X(glfwGetFramebufferSize)                         \
  X(glfwSetWindowUserPointer) X(glfwGetWindowUserPointer) X(glfwSetCursorPosCallback)                               \
  X(glfwSetMouseButtonCallback) X(glfwGetTime) X(glfwWindowShouldClose) X(glfwPollEvents) X(glfwSwapBuffers)

// GLFW, opened when the window is: nothing else of the executable maps it.
struct GlfwFunctions {
#define BL_GLFW_MEMBER(f) decltype(&::f) f = nullptr;
  BL_GLFW_FUNCTIONS(BL_GLFW_MEMBER)
#undef BL_GLFW_MEMBER
} g_glfw;

// Whether the library and every function were found.
bool openGlfw() {
  void* lib = bl::openLibrary({"libglfw.so.3", "libglfw.so"});
  if (!lib) return false;
#define BL_GLFW_LOAD(f) \
  if (!(g_glfw.f = reinterpret_cast<decltype(g_glfw.f)>(bl::librarySymbol(lib, #f)))) return false;
  BL_GLFW_FUNCTIONS(BL_GLFW_LOAD)
#undef BL_GLFW_LOAD
  return true;
}
#define BL_GLFW_THROUGH(f) BL_CALL_THROUGH(g_glfw, f);
BL_GLFW_FUNCTIONS(BL_GLFW_THROUGH)
#undef BL_GLFW_THROUGH

// Asked to stop (SIGTERM, SIGINT): the window closes as if its close button was pressed.
volatile std::sig_atomic_t g_stop = 0;
void askToStop(int) { g_stop = 1; }

// A long stall (a dragged window, a debugger) must not make the game leap ahead.
constexpr double kLongestFrame = 0.1;

// The mouse: its last place and the events that wait for the next frame.
struct Mouse {
  bl::PointerSystem* pointer = nullptr;
  double x = 0, y = 0;
  bl::PointerQueue queue;

  // Window coordinates to framebuffer pixels from the bottom left.
  bl::Vec2 screen(GLFWwindow* w) const {
    int ww, wh, fw, fh;
    glfwGetWindowSize(w, &ww, &wh);
    glfwGetFramebufferSize(w, &fw, &fh);
    float sx = ww > 0 ? static_cast<float>(fw) / static_cast<float>(ww) : 1;
    float sy = wh > 0 ? static_cast<float>(fh) / static_cast<float>(wh) : 1;
    return {static_cast<float>(x) * sx, static_cast<float>(fh) - static_cast<float>(y) * sy};
  }
  void deliverFrame() { queue.deliverFrame(*pointer); }
};
}  // namespace

int playWindow(const PlayOptions& o) {
  const auto started = std::chrono::steady_clock::now();
  if (!(o.quitAfter >= 0) || o.quitAfter > 24 * 3600) {
    std::cerr << "bayline play: --quit-after must be between 0 and 86400, not " << o.quitAfter << "\n";
    return 2;
  }
  if (int code = checkLevelOption("play", o.level, std::cerr)) return code;
  if (!openGlfw()) {
    std::cerr << "bayline play: cannot open a window: GLFW (libglfw.so.3) is not installed\n";
    return 1;
  }
  if (!glfwInit()) {
    std::cerr << "bayline play: cannot open a window (is there a display?)\n";
    return 1;
  }
  askForGameWindow([](int hint, int value) { glfwWindowHint(hint, value); });
  GLFWwindow* window = glfwCreateWindow(o.width, o.height, "Bayline", nullptr, nullptr);
  if (!window) {
    std::cerr << "bayline play: cannot make an OpenGL 3.3 window\n";
    glfwTerminate();
    return 1;
  }
  glfwMakeContextCurrent(window);
  if (const std::string missing = bl::loadGlFunctions(g_glfw.glfwGetProcAddress); !missing.empty()) {
    std::cerr << "bayline play: the OpenGL driver has no " << missing << "\n";
    glfwDestroyWindow(window);
    glfwTerminate();
    return 1;
  }
  glfwSwapInterval(1);
  bl::Log::setCapture(false);
  // The game's own chatter stays quiet; what the store says about its file
  // (progress that cannot be saved, a damaged file kept aside) is shown.
  // (--verbose shows every line, for scripts that follow the game.)
  if (!o.verbose) bl::Log::setEchoFilter([](bl::LogLevel, std::string_view text) { return bl::isStoreLogLine(text); });
  bl::Log::setEcho(true);
  auto msSince = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(); };
  const double windowMs = msSince();

  int code = 0;
  {
    Session session(openGameStore(o.store));
    // Like the app, from the splash; a chosen level goes straight to it. A
    // scene outside the game (the terrain, the gallery) opens on its own,
    // without the ads the game's scenes start with.
    const std::string scene = !o.scene.empty() ? o.scene : o.level ? "gameplay" : "";
    const bool loaded = session.start({scene, o.level, 0, o.scene.empty() || o.scene == "gameplay"});
    for (auto& e : session.errors()) std::cerr << e.format() << "\n";
    const double loadedMs = msSince();
    if (!loaded) {
      code = 1;
    } else {
      bl::Engine& engine = session.engine();
      engine.addSystem(std::make_unique<bl::GlRenderer>());
      engine.system<bl::DeviceServices>()->setBackend(std::make_unique<bl::DesktopDevice>());
      // The player closes a full-screen ad (the overlay's close button); it is not closed for them.
      if (auto* net = engine.system<bl::ads::AdsServices>()->simulated()) net->setShowPolicy({false, {}});
      // The sound card, when there is one; without it the game plays silently.
      engine.system<bl::AudioSystem>()->setBackend(bl::openDeviceAudio());
      bl::AudioListener::setVolume(StaticVariables::_fSoundStatus());
      Mouse mouse;
      mouse.pointer = engine.system<bl::PointerSystem>();
      glfwSetWindowUserPointer(window, &mouse);
      glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
        auto* m = static_cast<Mouse*>(glfwGetWindowUserPointer(w));
        m->x = x;
        m->y = y;
        m->queue.move(m->screen(w));
      });
      glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
        if (button != GLFW_MOUSE_BUTTON_LEFT) return;
        auto* m = static_cast<Mouse*>(glfwGetWindowUserPointer(w));
        if (action == GLFW_PRESS)
          m->queue.press(m->screen(w));
        else if (action == GLFW_RELEASE)
          m->queue.release(m->screen(w));
      });
      double last = glfwGetTime();
      const double opened = last;
      double firstFrameMs = -1, frameSum = 0;
      long frames = 0;
      std::signal(SIGTERM, askToStop);
      std::signal(SIGINT, askToStop);
      while (!glfwWindowShouldClose(window) && !g_stop) {
        if (o.quitAfter > 0 && glfwGetTime() - opened >= o.quitAfter) break;
        glfwPollEvents();
        mouse.deliverFrame();
        int fw, fh;
        glfwGetFramebufferSize(window, &fw, &fh);
        bl::Screen::setSize(std::max(fw, 1), std::max(fh, 1));
        double now = glfwGetTime();
        double dt = std::clamp(now - last, 0.0, kLongestFrame);
        last = now;
        session.tick(dt);
        glfwSwapBuffers(window);
        if (o.traceFrames) {
          const bl::PointerState& seen = mouse.pointer->raw();
          std::fprintf(stderr, "[frame] %ld %.4f %.1f %.1f %s\n", frames + 1, engine.realTime(), seen.position.x,
                       seen.position.y, seen.held ? "held" : "up");
        }
        const double after = glfwGetTime();
        if (firstFrameMs < 0)
          firstFrameMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        else
          frameSum += after - now;
        ++frames;
      }
      // The game has told the player in its notice; the shell hears it too.
      if (!session.saveProgress()) {
        std::cerr << "bayline play: " << session.storeError() << "\n";
        code = 1;
      }
      if (o.stats) {
        std::cout << "{\"window_ms\": " << windowMs << ", \"scene_loaded_ms\": " << loadedMs
                  << ", \"first_frame_ms\": " << firstFrameMs << ", \"frames\": " << frames
                  << ", \"mean_frame_ms\": " << (frames > 1 ? frameSum * 1000 / static_cast<double>(frames - 1) : 0)
                  << "}\n";
      }
    }
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  return code;
}

}  // namespace bayline
