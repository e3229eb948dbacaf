#include "platform/web/page.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/render/camera.hpp"

namespace bl::web {

namespace {

constexpr const char* kCanvas = "#canvas";

// clang-format off
EM_JS(int, js_query_param, (const char* name, char* out, int capacity), {
  const v = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (v === null) return -1;
  stringToUTF8(v, out, capacity);
  return lengthBytesUTF8(v);
});

// Browsers hide the renderer's name unless asked through this extension.
// Asked of the canvas's own context, once it has one: another context would
// cost as much again to make.
EM_JS(int, js_software_renderer, (), {
  const gl = Module.canvas.getContext("webgl2");
  if (!gl) return 0;
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
  return /SwiftShader|llvmpipe|softpipe|Software/i.test(name) ? 1 : 0;
});

// The page's life on a phone. Sound may start only after a touch, and a
// phone suspends it again whenever it likes (a call, another app): every
// touch, click or key resumes whatever is suspended, for as long as the page
// lives. A hidden page (another tab, the home screen, the screen off) stops
// its frames and its sound, and takes them up again when shown. A lost WebGL
// context stops the frames with a line in the page; when the browser gives
// it back, the page loads again (the progress is in localStorage, written
// at every change), which rebuilds everything drawn from the assets.
EM_JS(void, js_watch_page, (), {
  const contexts = function() {
    const out = [];
    if (typeof AL !== "undefined" && AL.contexts)
      for (const id in AL.contexts) {
        const c = AL.contexts[id];
        if (c && c.audioCtx) out.push(c.audioCtx);
      }
    return out;
  };
  let hidden = false, lost = false;
  const resume = function() {
    if (hidden) return;
    contexts().forEach(function(c) { if (c.state === "suspended" || c.state === "interrupted") c.resume().catch(function() {}); });
  };
  const hide = function() {
    if (hidden) return;
    hidden = true;
    Module.pauseMainLoop();
    contexts().forEach(function(c) { if (c.state === "running") c.suspend().catch(function() {}); });
  };
  const show = function() {
    if (!hidden) return;
    hidden = false;
    if (!lost) Module.resumeMainLoop();
    resume();
  };
  ["touchend", "mousedown", "keydown"].forEach(function(e) { document.addEventListener(e, resume, true); });
  document.addEventListener("visibilitychange", function() { document.visibilityState === "hidden" ? hide() : show(); });
  window.addEventListener("pagehide", hide);
  window.addEventListener("pageshow", function() { if (document.visibilityState !== "hidden") show(); });
  const canvas = Module.canvas;
  canvas.addEventListener("webglcontextlost", function(e) {
    e.preventDefault();  // or the browser never gives the context back
    lost = true;
    Module.pauseMainLoop();
    if (Module.notice) Module.notice("The screen's graphics were lost. Getting them back…");
  }, false);
  canvas.addEventListener("webglcontextrestored", function() { location.reload(); }, false);
});
// Where the canvas is on the page, in CSS pixels (it is the portrait frame,
// centred in a wider window), and how far the device's safe-area insets reach
// into it: only the edges the frame shares with the window can be covered.
// The insets come from a hidden element of the page padded by them.
EM_JS(void, js_canvas_box, (double* out), {
  const r = Module.canvas.getBoundingClientRect();
  const probe = document.getElementById("safe-area");
  const s = probe ? getComputedStyle(probe) : null;
  const inset = function(side) { return s ? parseFloat(s["padding" + side]) || 0 : 0; };
  const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
  const box = [r.left, r.top, r.width, r.height,
               Math.max(0, inset("Top") - r.top), Math.max(0, inset("Right") - (vw - r.right)),
               Math.max(0, inset("Bottom") - (vh - r.bottom)), Math.max(0, inset("Left") - r.left)];
  for (let i = 0; i < box.length; ++i) HEAPF64[(out >> 3) + i] = box[i];
});
// A step of the start-up as a measure in the browser's performance timeline
// (from the mark of the step before), and the loading screen's line.
EM_JS(void, js_startup_step, (const char* name, const char* next), {
  const n = UTF8ToString(name);
  performance.mark("bayline:" + n);
  const before = performance.getEntriesByName("bayline:before " + n, "mark");
  if (before.length) performance.measure("bayline " + n, "bayline:before " + n, "bayline:" + n);
  if (next) {
    performance.mark("bayline:before " + UTF8ToString(next));
    if (Module.stage) Module.stage(UTF8ToString(next));
  }
});
EM_JS(void, js_notice, (const char* text), { if (Module.notice) Module.notice(UTF8ToString(text)); });
EM_JS(void, js_first_frame, (), { if (Module.onFirstFrame) Module.onFirstFrame(); });
EM_JS(void, js_count_frames, (double frames), { Module.baylineFrames = frames; });
// clang-format on

}  // namespace

std::optional<std::string> queryParam(const std::string& name) {
  std::vector<char> buf(256);
  int n = js_query_param(name.c_str(), buf.data(), static_cast<int>(buf.size()));
  if (n < 0) return std::nullopt;
  if (n >= static_cast<int>(buf.size())) {
    buf.resize(static_cast<std::size_t>(n) + 1);
    js_query_param(name.c_str(), buf.data(), static_cast<int>(buf.size()));
  }
  return std::string(buf.data());
}

// The finger (or the mouse) and the events that wait for the next frame.
struct Page::Input {
  PointerSystem* pointer = nullptr;
  PointerQueue queue;
  long finger = -1;  // the touch that is the finger, -1 when none is down
  bool mouseDown = false;
  double scaleX = 1, scaleY = 1;  // canvas pixels per CSS pixel
  double left = 0, top = 0;       // of the canvas in the window, CSS pixels
  int height = 1;                 // of the canvas, in pixels

  // CSS pixels from the window's top left to canvas pixels from the canvas's
  // bottom left.
  Vec2 screen(long x, long y) const {
    return {static_cast<float>((static_cast<double>(x) - left) * scaleX),
            static_cast<float>(height) - static_cast<float>((static_cast<double>(y) - top) * scaleY)};
  }
  void deliver() {
    if (pointer) queue.deliverFrame(*pointer);
  }

  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* in = static_cast<Input*>(user);
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      const Vec2 at = in->screen(t.clientX, t.clientY);
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        if (in->finger < 0 && !in->mouseDown) {
          in->finger = t.identifier;
          in->queue.press(at);
        }
      } else if (t.identifier == in->finger) {
        if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
          in->queue.move(at);
        } else {  // end or cancel
          in->queue.move(at);
          in->queue.release(at);
          in->finger = -1;
        }
      }
    }
    return EM_TRUE;  // no scrolling, no zoom, no mouse events made up from the touch
  }

  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto* in = static_cast<Input*>(user);
    const Vec2 at = in->screen(e->clientX, e->clientY);
    switch (type) {
      case EMSCRIPTEN_EVENT_MOUSEDOWN:
        if (e->button != 0 || in->finger >= 0 || in->mouseDown) return EM_FALSE;
        in->mouseDown = true;
        in->queue.press(at);
        return EM_TRUE;
      case EMSCRIPTEN_EVENT_MOUSEUP:
        if (e->button != 0 || !in->mouseDown) return EM_FALSE;
        in->mouseDown = false;
        in->queue.move(at);
        in->queue.release(at);
        return EM_TRUE;
      default:
        if (in->finger < 0) in->queue.move(at);
        return EM_FALSE;
    }
  }
};

void notice(const std::string& text) { js_notice(text.c_str()); }

Page::Page() : input_(std::make_unique<Input>()) {
  EmscriptenWebGLContextAttributes attr;
  emscripten_webgl_init_context_attributes(&attr);
  attr.majorVersion = 2;
  attr.minorVersion = 0;
  attr.alpha = EM_FALSE;
  attr.depth = EM_TRUE;
  attr.stencil = EM_TRUE;
  attr.antialias = EM_FALSE;  // the renderer smooths edges itself
  attr.premultipliedAlpha = EM_FALSE;
  attr.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(kCanvas, &attr);
  if (ctx > 0 && emscripten_webgl_make_context_current(ctx) == EMSCRIPTEN_RESULT_SUCCESS) context_ = static_cast<int>(ctx);
  // A software rasteriser pays for every sample: the renderer then smooths
  // only the path lines' edges, as on the desktop (an explicit choice still wins).
  if (context_ > 0 && js_software_renderer()) setenv("BAYLINE_AA", "edges", 0);
}

Page::~Page() {
  if (context_ > 0) emscripten_webgl_destroy_context(context_);
}

void Page::attachPointer(PointerSystem* pointer) {
  input_->pointer = pointer;
  Input* in = input_.get();
  emscripten_set_touchstart_callback(kCanvas, in, EM_TRUE, &Input::onTouch);
  emscripten_set_touchmove_callback(kCanvas, in, EM_TRUE, &Input::onTouch);
  emscripten_set_touchend_callback(kCanvas, in, EM_TRUE, &Input::onTouch);
  emscripten_set_touchcancel_callback(kCanvas, in, EM_TRUE, &Input::onTouch);
  emscripten_set_mousedown_callback(kCanvas, in, EM_TRUE, &Input::onMouse);
  // Moves and the release anywhere on the page, so that a drag that leaves the canvas still ends.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, in, EM_TRUE, &Input::onMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, in, EM_TRUE, &Input::onMouse);
}

void Page::beginFrame() {
  double box[8] = {};
  js_canvas_box(box);
  const double cssW = box[2], cssH = box[3];
  const double ratio = emscripten_get_device_pixel_ratio();
  fullW_ = std::max(1, static_cast<int>(std::lround(cssW * ratio)));
  fullH_ = std::max(1, static_cast<int>(std::lround(cssH * ratio)));
  const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio * scale_)));
  const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio * scale_)));
  int cw = 0, ch = 0;
  emscripten_get_canvas_element_size(kCanvas, &cw, &ch);
  if (cw != w || ch != h) emscripten_set_canvas_element_size(kCanvas, w, h);
  Screen::setSize(w, h);
  input_->scaleX = cssW > 0 ? w / cssW : 1;
  input_->scaleY = cssH > 0 ? h / cssH : 1;
  input_->left = box[0];
  input_->top = box[1];
  input_->height = h;
  const auto px = [](double css, double k) { return static_cast<int>(std::lround(css * k)); };
  Screen::setSafeInsets({px(box[4], input_->scaleY), px(box[5], input_->scaleX), px(box[6], input_->scaleY), px(box[7], input_->scaleX)});
  input_->deliver();
}

void Page::setResolutionScale(float scale) { scale_ = std::clamp(scale, 0.1f, 1.0f); }

void Page::run(std::vector<StartStep> startup, std::function<bool(double)> frame) {
  startup_ = std::move(startup);
  frame_ = std::move(frame);
  js_watch_page();
  if (!startup_.empty()) js_startup_step("", startup_.front().name);
  emscripten_set_main_loop_arg(&Page::tick, this, 0, 0);
}

void Page::tick(void* self) {
  auto* page = static_cast<Page*>(self);
  if (page->nextStep_ < page->startup_.size()) {
    // One step an animation frame: the browser paints the loading screen and
    // takes input between them, rather than waiting for the whole start-up.
    const StartStep& step = page->startup_[page->nextStep_];
    const Step result = step.run();
    if (result == Step::Again) return;
    ++page->nextStep_;
    const bool more = result == Step::Done && page->nextStep_ < page->startup_.size();
    js_startup_step(step.name, more ? page->startup_[page->nextStep_].name : nullptr);
    if (result == Step::Failed) emscripten_cancel_main_loop();
    return;
  }
  const double now = emscripten_get_now() / 1000.0;
  const double dt = page->last_ < 0 ? 0 : now - page->last_;
  page->last_ = now;
  const bool more = page->frame_(dt);
  // The frames drawn so far, for scripts that watch the page.
  js_count_frames(static_cast<double>(++page->frames_));
  if (page->frames_ == 1) js_first_frame();
  if (!more) emscripten_cancel_main_loop();
}

}  // namespace bl::web
