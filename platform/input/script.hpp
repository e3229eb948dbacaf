#pragma once
// Scripted pointer input for the headless runner and tests:
//   {"actions": [{"at": 0.5, "press": [X, Y]}, {"at": 0.6, "move": [X, Y]},
//                {"at": 0.7, "release": true},
//                {"at": 1.0, "drag": {"ground": [[X, Z], ...], "seconds": 0.8}},
//                {"at": 3.0, "tap": "RetryButton"}]}
// Screen positions are pixels from the bottom left. A drag presses at its first
// ground point (world x, z on the ground plane y = 0), moves along the polyline
// at an even speed over the given seconds, as seen through the main camera at
// each frame, and releases at its end. A tap presses at the centre of the
// interface element of that name, found when the tap is due, and releases in
// the next frame; actions due meanwhile wait for the release.
//
// Limits: a file of at most 4 MiB nesting at most 32 deep, at most 10000
// actions, 10000 points in a drag, "at" and drag seconds from 0 to 86400,
// coordinates from -100000 to 100000, names of 1 to 256 characters. At most 20
// errors are listed, then one line says how many more there were.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/assets.hpp"
#include "platform/core/math.hpp"

namespace bl {

class PointerSystem;

class InputScript {
 public:
  struct Action {
    enum class Kind { Press, Move, Release, Drag, Tap };
    Kind kind = Kind::Release;
    double at = 0;
    Vec2 screen{};
    std::vector<Vec3> ground;  // drag polyline on the ground
    double seconds = 0;
    std::string element;     // what a tap presses
    std::size_t index = 0;   // its place in the file, for messages
  };

  // Finds the interface element a tap names, among the active ones, when the
  // tap is due: true with the centre of its rectangle in screen pixels; false
  // with the names of every active element (in any order, repeats allowed).
  // The script knows no interface itself: its owner gives it this.
  using Resolver = std::function<bool(const std::string& name, Vec2& centre, std::vector<std::string>& names)>;
  void setResolver(Resolver resolver) { resolver_ = std::move(resolver); }

  // Parses a script; on errors returns false, appends them and keeps no actions.
  static bool parse(const std::string& text, const std::string& file, InputScript& out,
                    std::vector<LoadError>& errors);
  static bool load(const std::string& file, InputScript& out, std::vector<LoadError>& errors);

  // Feeds every event due by `now` (seconds since the run began).
  void feed(PointerSystem& pointer, double now);
  // Seconds from the start of the run until its last action is done (a
  // drag's end), 0 for no actions.
  double endsAt() const;
  // Actions that could not be carried out (a tap on a name no active element
  // has), each logged as an error naming the file and the action.
  std::size_t failures() const { return failures_; }
  // What the last action that could not be carried out was, as its log line says it.
  const std::string& lastFailure() const { return lastFailure_; }

 private:
  void tap(PointerSystem& pointer, const Action& a);
  std::vector<Action> actions_;
  std::size_t next_ = 0;
  const Action* drag_ = nullptr;  // the drag under way
  bool releaseTap_ = false;       // a tap pressed in the previous frame
  std::string lastFailure_;
  std::size_t failures_ = 0;
  std::string file_;
  Resolver resolver_;
};

// The point a fraction `f` (0..1) along a polyline, by length.
Vec3 alongPolyline(const std::vector<Vec3>& points, float f);

}  // namespace bl
