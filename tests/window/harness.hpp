#pragma once
// Plays the window game as a person would: a virtual X display of its own, the
// `bayline play` window on it, and the mouse moved by xdotool. Nothing here
// waits a fixed time for the game: every step waits for something the game
// shows (its window, a line of its log, a value in its store), with generous
// limits, so a slow or busy machine only makes the test slower.
#include <sys/types.h>

#include <functional>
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

 private:
  pid_t pid_ = -1;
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

// The window game with its log (every line, through --verbose) in a file.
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
  // Waits until `text` has been logged more than `after` times, at most
  // `seconds` of real time; false (with why()) when it was not, or the game ended.
  bool waitFor(const std::string& text, int after, double seconds);
  bool waitUntil(const std::function<bool()>& done, double seconds, const std::string& what);
  const std::string& why() const { return why_; }

  // Waits for the window to be on screen.
  bool waitForWindow(double seconds);

  // The mouse, in window pixels from the top left.
  void move(int x, int y);
  void down();
  void up();

  // The time a frame takes, as last measured (seconds of real time).
  double frameSeconds = 0.2;
  // Holds the mouse on the first car until the game has shown, frame by frame,
  // that it sees the press there; measures the frame time on the way.
  bool pressOnFirstCar(int x, int y);
  // Draws a path from a car along ground points: presses on its first point,
  // moves at most `step` ground units a frame or two apart, waits until the
  // path has reached its bay's end marker, then lets go.
  bool drawPath(const Camera& camera, const std::vector<std::pair<float, float>>& ground, bool firstCar);
  // Waits for about `gameSeconds` of the game's own time to pass (frames are
  // at most 0.1 s of game time each).
  void letGameTimePass(double gameSeconds);

 private:
  std::string read() const;
  int xdotool(const std::string& args) const;
  std::string display_;
  std::string logFile_;
  std::string window_;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string why_;
};

}  // namespace window
