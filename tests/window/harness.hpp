#pragma once
// Plays the window game as a person would: a virtual X display of its own, the
// `bayline play` window on it, and the mouse moved by xdotool. Nothing here
// waits a fixed time for the game: every step waits for something the game
// shows (its window, a line of its log, a value in its store), with generous
// limits, so a slow or busy machine only makes the test slower.
#include <sys/types.h>

#include <functional>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace window {

// Xvfb and xdotool are on the machine.
bool haveTools();

// A virtual X display; the server picks a free number and says when it is ready.
class Display {
 public:
  Display(int width, int height);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
  bool ready() const { return !name_.empty(); }
  const std::string& name() const { return name_; }  // ":N"
  const std::string& error() const { return error_; }
  int height() const { return height_; }

 private:
  pid_t pid_ = -1;
  int height_ = 0;
  std::string name_, error_;
};

// Where the camera of a level puts ground points, from `bayline describe`.
struct Camera {
  float x = 0, y = 0, z = 0, pitch = 0, fov = 60;
  int width = 540, height = 960;
  // Window pixels from the top left.
  std::pair<int, int> windowPoint(float gx, float gz) const;
};
Camera cameraOf(int level);

// The first action of a solution's drags, as ground polylines.
std::vector<std::vector<std::pair<float, float>>> solutionDrags(int level);

// Runs a bayline subcommand and returns what it printed on stdout.
std::string bayline(const std::string& args);
// The store as `bayline prefs list` shows it.
nlohmann::json storeOf(const std::string& prefsFile);

// What the game said of one frame (`bayline play --trace-frames`).
struct Frame {
  long number = 0;  // 0: no frame yet
  double time = 0;  // the game's clock: seconds of its frames, not slowed by a pause
  float x = 0, y = 0;  // the pointer, pixels from the bottom left
  bool held = false;
};

// The window game with its log (every line, through --verbose, and a line for
// each frame, through --trace-frames) in a file. Every wait is for something
// the game shows; the limits in real time only end a wait for a game that hangs.
class Game {
 public:
  Game(const Display& display, std::vector<std::string> args, std::string logFile);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Still running (false once it exited; exitStatus() then says how).
  bool alive();
  // Asks it to stop as a window manager would, and waits; the exit status.
  int stop();

  // Lines of the log that say exactly `text` (without the level).
  int count(const std::string& text) const;
  // Lines that start with `prefix`.
  std::vector<std::string> linesStarting(const std::string& prefix) const;
  std::string tail(std::size_t lines = 30) const;
  // The last frame the game finished.
  Frame lastFrame() const;
  // Waits until `text` has been logged more than `after` times, false (with
  // why()) when it was not within `gameSeconds` of the game's clock, or the
  // game ended or hung.
  bool waitFor(const std::string& text, int after, double gameSeconds = kLong);
  bool waitUntil(const std::function<bool()>& done, double gameSeconds, const std::string& what);
  const std::string& why() const { return why_; }

  // Waits for the window to be on screen.
  bool waitForWindow();

  // The mouse, in window pixels from the top left; each returns once a frame
  // of the game has seen it (false when none did).
  bool move(int x, int y);
  bool down();
  bool up();

  // Holds the mouse on the first car until the game has shown that it sees
  // the press there.
  bool pressOnFirstCar();
  // Draws a path from a car along ground points: presses on its first point,
  // moves at most a ground unit each two frames of the game, waits until the
  // path has reached its bay's end marker, then lets go.
  bool drawPath(const Camera& camera, const std::vector<std::pair<float, float>>& ground, bool firstCar);
  // Waits for `gameSeconds` of the game's own time to pass.
  bool letGameTimePass(double gameSeconds);
  // Waits for `n` more frames.
  bool waitFrames(long n);

  // Waits are measured on the game's clock, so a slow machine only makes
  // them longer; this is longer than anything a player waits for.
  static constexpr double kLong = 60;

 private:
  // Takes in what the game has logged since the last look: its lines (but
  // the frame lines) and its last frame. The log grows by a line a frame and
  // is looked at many times a second, so it is never read twice.
  void refresh() const;
  int xdotool(const std::string& args) const;
  // Waits until a frame shows the pointer at window pixel (x, y), held or not.
  bool waitPointer(int x, int y, bool held, const std::string& what);
  std::string display_;
  int height_ = 0;
  std::string logFile_;
  std::string window_;
  pid_t pid_ = -1;
  int status_ = -1;
  int x_ = 0, y_ = 0;  // where the mouse was last moved
  std::string why_;
  mutable std::streamoff readTo_ = 0;
  mutable std::string partial_;             // a line not yet ended
  mutable std::vector<std::string> lines_;  // every line but the frame lines
  mutable Frame frame_;
};

}  // namespace window
