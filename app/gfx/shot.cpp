// `bayline shot`: renders the frame reached after some seconds (with scripted
// input) to a PNG, without any display, on EGL's surfaceless platform.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <stb/stb_image_write.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/gfx/gfx.hpp"
#include "app/session.hpp"
#include "app/store.hpp"
#include "platform/core/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/input/script.hpp"
#include "platform/core/shared_library.hpp"
#include "platform/render/gl_api.hpp"
#include "platform/render/gl_renderer.hpp"

namespace bayline {

namespace {

#define BL_EGL_FUNCTIONS(X)                                                                                   \
  X(eglGetProcAddress) X(eglInitialize) X(eglTerminate) X(eglBindAPI) X(eglChooseConfig) X(eglCreateContext) \
  X(eglDestroyContext) X(eglMakeCurrent)

// EGL, opened when a picture is made: nothing else of the executable maps it.
struct EglFunctions {
#define BL_EGL_MEMBER(f) decltype(&::f) f = nullptr;
  BL_EGL_FUNCTIONS(BL_EGL_MEMBER)
#undef BL_EGL_MEMBER
} g_egl;

// Whether the library and every function were found.
bool openEgl() {
  void* lib = bl::openLibrary({"libEGL.so.1", "libEGL.so"});
  if (!lib) return false;
#define BL_EGL_LOAD(f) \
  if (!(g_egl.f = reinterpret_cast<decltype(g_egl.f)>(bl::librarySymbol(lib, #f)))) return false;
  BL_EGL_FUNCTIONS(BL_EGL_LOAD)
#undef BL_EGL_LOAD
  return true;
}
#define BL_EGL_THROUGH(f) BL_CALL_THROUGH(g_egl, f);
BL_EGL_FUNCTIONS(BL_EGL_THROUGH)
#undef BL_EGL_THROUGH

// A GL 3.3 core context with no window, and a framebuffer to draw into.
class Offscreen {
 public:
  Offscreen(int w, int h) {
    if (!openEgl()) return;
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    display_ = getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
    eglBindAPI(EGL_OPENGL_API);
    const EGLint cfgAttr[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig cfg = nullptr;
    EGLint n = 0;
    eglChooseConfig(display_, cfgAttr, &cfg, 1, &n);
    const EGLint ctxAttr[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, n ? cfg : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctxAttr);
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return;
    if (!bl::loadGlFunctions(g_egl.eglGetProcAddress).empty()) return;
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(2, rb_);
    glBindRenderbuffer(GL_RENDERBUFFER, rb_[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb_[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, rb_[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb_[1]);
    ok_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~Offscreen() {
    if (fbo_) {
      glDeleteRenderbuffers(2, rb_);
      glDeleteFramebuffers(1, &fbo_);
    }
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
  }
  bool ok() const { return ok_; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint fbo_ = 0, rb_[2] = {0, 0};
  bool ok_ = false;
};

// Why a PNG cannot be written at `path`, or nothing when it can: checked
// before rendering, so that a typo in the path costs no render.
std::string unwritable(const std::string& path) {
  if (path.empty()) return "no file name";
  namespace fs = std::filesystem;
  // With an error code the filesystem calls return false on failure instead of throwing.
  std::error_code ec;
  const fs::path file(path);
  if (fs::is_directory(file, ec)) return "this is a folder";
  // An existing file needs write permission of its own; the folder is examined just for a file
  // still to be created.
  if (fs::exists(file, ec)) return ::access(path.c_str(), W_OK) == 0 ? "" : "the file is not writable";
  // A bare name such as shot.png has no parent path, so the current folder is tested.
  const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (!fs::exists(dir, ec)) return "the folder '" + dir.string() + "' does not exist";
  if (!fs::is_directory(dir, ec)) {
    // Built in steps: g++ 12 at -O3 warns falsely about "'" + string.
    std::string why = "'";
    why += dir.string();
    return why + "' is not a folder";
  }
  if (::access(dir.c_str(), W_OK) != 0) return "the folder '" + dir.string() + "' is not writable";
  return "";
}

// Writes every byte to `path` and closes it, checking each step: a full disk
// (or /dev/full) fails here rather than leaving an empty picture behind.
// Empty when it worked, otherwise the system's words.
std::string writeAll(const std::string& path, const std::vector<unsigned char>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return std::strerror(e);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::strerror(errno);
  return "";
}

void collect(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

int takeShot(const ShotOptions& o) {
  if (o.width < 16 || o.height < 16 || o.width > 8192 || o.height > 8192) {
    std::cerr << "bayline shot: --size must be between 16x16 and 8192x8192, not " << o.width << "x" << o.height
              << "\n";
    return 2;
  }
  if (!(o.seconds >= 0) || o.seconds > 3600) {
    std::cerr << "bayline shot: --seconds must be between 0 and 3600, not " << o.seconds << "\n";
    return 2;
  }
  if (std::string why = unwritable(o.out); !why.empty()) {
    std::cerr << "bayline shot: cannot write '" << o.out << "': " << why << "\n";
    return 2;
  }
  if (int code = checkLevelOption("shot", o.level, std::cerr)) return code;
  bl::InputScript script;
  if (!o.inputFile.empty()) {
    std::vector<bl::LoadError> errors;
    if (!bl::InputScript::load(o.inputFile, script, errors)) {
      for (auto& e : errors) std::cerr << e.format() << "\n";
      return 2;
    }
  }
  Offscreen gl(o.width, o.height);
  if (!gl.ok()) {
    std::cerr << "bayline shot: no offscreen OpenGL 3.3 context (EGL surfaceless on Mesa is needed)\n";
    return 1;
  }
  bl::Log::setCapture(false);
  bl::Screen::setSize(o.width, o.height);
  std::string storeError;
  std::unique_ptr<bl::PrefBackend> store = openStore({o.prefsFile, o.prefsFile.empty()}, StoreUse::Play, storeError);
  if (!store) {
    std::cerr << "bayline shot: " << storeError << "\n";
    return 1;
  }
  Session session(std::move(store));
  if (!session.start({o.scene, o.level, o.seed, !o.ads.empty()})) {
    for (auto& e : session.errors()) std::cerr << e.format() << "\n";
    return 1;
  }
  session.follow(std::move(script));
  bl::Engine& engine = session.engine();
  const auto frames = std::max<long long>(1, std::llround(o.seconds * 60));
  std::vector<double> renderMs;
  for (long long f = 0; f < frames; ++f) {
    // Drawing every frame only when asked for figures: the state does not depend on it.
    const bool draw = o.stats || f == frames - 1;
    if (draw && !engine.system<bl::GlRenderer>()) engine.addSystem(std::make_unique<bl::GlRenderer>());
    auto t0 = std::chrono::steady_clock::now();
    session.tick(1.0 / 60);
    if (draw) {
      glFinish();
      renderMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  std::vector<unsigned char> pixels(static_cast<std::size_t>(o.width) * static_cast<std::size_t>(o.height) * 4);
  glReadPixels(0, 0, o.width, o.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  stbi_flip_vertically_on_write(1);
  std::vector<unsigned char> png;
  std::string why = stbi_write_png_to_func(&collect, &png, o.width, o.height, 4, pixels.data(), o.width * 4)
                        ? writeAll(o.out, png)
                        : "the picture could not be encoded";
  if (!why.empty()) {
    // Half a picture is no picture: a partial file does not stay behind.
    std::error_code ec;
    if (std::filesystem::is_regular_file(o.out, ec)) std::filesystem::remove(o.out, ec);
    std::cerr << "bayline shot: cannot write " << o.out << ": " << why << "\n";
    return 1;
  }
  if (o.stats) {
    double sum = 0, worst = 0;
    for (double ms : renderMs) {
      sum += ms;
      worst = std::max(worst, ms);
    }
    nlohmann::ordered_json s;
    s["frames"] = renderMs.size();
    s["size"] = {o.width, o.height};
    s["mean_frame_ms"] = sum / static_cast<double>(renderMs.size());
    s["max_frame_ms"] = worst;
    // The first frame apart (it loads what the scene draws), and the worst of the rest.
    s["first_frame_ms"] = renderMs.front();
    s["worst_later_frame_ms"] = renderMs.size() > 1 ? *std::max_element(renderMs.begin() + 1, renderMs.end()) : 0.0;
    s["renderer"] = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (auto* renderer = engine.system<bl::GlRenderer>()) s["anti_aliasing"] = renderer->antiAliasing();
    std::cout << s.dump(2) << "\n";
  }
  // The picture is written all the same, to show where the script went wrong.
  int code = 0;
  if (session.scriptFailures() > 0) {
    std::cerr << "bayline shot: " << session.lastScriptFailure() << "\n";
    if (session.scriptFailures() > 1)
      std::cerr << "bayline shot: " << session.scriptFailures() << " input script actions could not be carried out\n";
    code = 1;
  }
  // And when the progress it played did not reach its store.
  if (!session.saveProgress()) {
    std::cerr << "bayline shot: " << session.storeError() << "\n";
    code = 1;
  }
  return code;
}

}  // namespace bayline
