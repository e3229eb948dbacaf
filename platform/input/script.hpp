#pragma once
// Scripted pointer input for the headless runner and tests:
//   {"actions": [{"at": 0.5, "press": [X, Y]}, {"at": 0.6, "move": [X, Y]},
//                {"at": 0.7, "release": true},
//                {"at": 1.0, "drag": {"ground": [[X, Z], ...], "seconds": 0.8}}]}
// Screen positions are pixels from the bottom left. A drag presses at its first
// ground point (world x, z on the ground plane y = 0), moves along the polyline
// at an even speed over the given seconds, as seen through the main camera at
// each frame, and releases at its end.
//
// Limits: a file of at most 4 MiB nesting at most 32 deep, at most 10000
// actions, 10000 points in a drag, "at" and drag seconds from 0 to 86400,
// coordinates from -100000 to 100000. At most 20 errors are listed, then one
// line says how many more there were.
#include <string>
#include <vector>

#include "platform/core/assets.hpp"
#include "platform/core/math.hpp"

namespace bl {

class PointerSystem;

class InputScript {
 public:
  struct Action {
    enum class Kind { Press, Move, Release, Drag };
    Kind kind = Kind::Release;
    double at = 0;
    Vec2 screen{};
    std::vector<Vec3> ground;  // drag polyline on the ground
    double seconds = 0;
  };

  // Parses a script; on errors returns false, appends them and keeps no actions.
  static bool parse(const std::string& text, const std::string& file, InputScript& out,
                    std::vector<LoadError>& errors);
  static bool load(const std::string& file, InputScript& out, std::vector<LoadError>& errors);

  // Feeds every event due by `now` (seconds since the run began).
  void feed(PointerSystem& pointer, double now);

 private:
  std::vector<Action> actions_;
  std::size_t next_ = 0;
  const Action* drag_ = nullptr;  // the drag under way
};

// The point a fraction `f` (0..1) along a polyline, by length.
Vec3 alongPolyline(const std::vector<Vec3>& points, float f);

}  // namespace bl
