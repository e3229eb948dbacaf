#pragma once
// The browser page, for the web build only: a WebGL 2 context on the page's
// canvas, the canvas kept at its CSS size times the device pixel ratio, the
// first finger (or the mouse) fed to the pointer, and a frame callback in place
// of the window's blocking loop. Also the page's address, the browser's
// storage and its device calls (vibrate, new tabs, online state).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/device.hpp"
#include "platform/input/pointer.hpp"
#include "platform/prefs/prefs.hpp"

namespace bl::web {

// The value of `name` in the page address's query (?level=3 gives "3"), or
// nothing when the address has no such parameter.
std::optional<std::string> queryParam(const std::string& name);

// A line of text over the game in the page (empty clears it), for what the
// player must know when the game cannot draw.
void notice(const std::string& text);

class Page {
 public:
  // Makes a WebGL 2 context on the canvas current; ok() says whether it worked.
  Page();
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  bool ok() const { return context_ > 0; }

  // Touches (the first finger down is the finger until it lifts) and the left
  // mouse button go to `pointer` from now on, in order, one press or release
  // a frame, as in the window.
  void attachPointer(PointerSystem* pointer);
  // Sizes the canvas to its box at the device's pixel ratio times the
  // resolution scale, the Screen to the canvas and its safe insets to the part
  // of the device's that covers the canvas, then hands the queued touches of
  // this frame to the pointer.
  void beginFrame();
  // The canvas's pixels against the device's, per side (0.1 to 1; 1 at
  // first): below 1 the browser stretches a smaller picture over the box,
  // which costs a renderer that fills pixels in software far less.
  void setResolutionScale(float scale);
  float resolutionScale() const { return scale_; }
  // The box at the device's pixel ratio, whatever the scale: what scale 1 draws.
  int fullWidth() const { return fullW_; }
  int fullHeight() const { return fullH_; }
  // A part of the start-up, run in an animation frame of its own (again in
  // the next, until done, for work done in slices); Failed stops the page
  // there (the step has said why).
  enum class Step { Done, Again, Failed };
  struct StartStep {
    const char* name;  // for the loading screen and the performance timeline
    std::function<Step()> run;
  };
  // Calls `frame` with the real seconds since the last call once per
  // animation frame, until it returns false. Returns at once: the browser
  // calls back. The start-up steps come first, one an animation frame, each
  // measured in the browser's timeline as "bayline NAME" and named on the
  // loading screen. Module.baylineFrames counts the frames; the page's
  // Module.onFirstFrame is called once the first one is drawn (the loading
  // screen goes). Sound waits for a touch (browsers require it) and resumes at
  // any later touch after a suspension; a hidden page pauses frames and sound.
  void run(std::vector<StartStep> startup, std::function<bool(double)> frame);

 private:
  struct Input;
  int context_ = 0;
  float scale_ = 1;
  int fullW_ = 1, fullH_ = 1;
  std::unique_ptr<Input> input_;
  std::vector<StartStep> startup_;
  std::size_t nextStep_ = 0;
  std::function<bool(double)> frame_;
  double last_ = -1;
  long long frames_ = 0;
  static void tick(void* self);
};

// The progress in the browser's localStorage, under one entry that holds every
// key with its type. Each change is written before the call returns. An entry
// that cannot be read as ours (damaged, or another program's data under the
// name) is kept beside it under a new name with one error line in the log, and
// the store starts from defaults. While the browser refuses writes (storage
// full or turned off) changes live in memory, one error line says so, and the
// next change tries again.
std::unique_ptr<PrefBackend> openBrowserPrefs(const std::string& entry = "bayline.prefs");

// The browser: navigator.vibrate where the browser has it, http and https
// addresses in a new tab, reachability from navigator.onLine.
class BrowserDevice : public DeviceBackend {
 public:
  void vibrate() override;
  void vibrate(std::int64_t milliseconds) override;
  void vibrate(const std::vector<std::int64_t>& pattern, int repeat) override;
  void cancelVibration() override;
  bool openUrl(const std::string& url) override;
  Reachability reachability() override;
};

}  // namespace bl::web
