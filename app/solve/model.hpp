#pragma once
// What the solver knows of a level and how it expects the game to take a
// drawing: the layout read from the built scene (boxes on the ground, and each
// car's touch area as the camera shows it), the path the game keeps of a
// drag, and how a car drives that path (its speed and its lagging turn).
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/layout.hpp"
#include "platform/core/math.hpp"

namespace bayline::solve {

// A convex polygon in screen pixels, counter-clockwise.
using Hull = std::vector<P2>;
bool inside(const Hull& h, P2 p);

// The main camera as it stands when the drags are drawn.
struct View {
  bl::Vec3 at{};
  bl::Quat rotation{};
  double tanHalf = 1, aspect = 1, centreY = 0;
  double width = 540, height = 960;
  P2 toScreen(bl::Vec3 world) const;
  P2 toScreen(P2 ground) const { return toScreen(bl::Vec3{static_cast<float>(ground.x), 0, static_cast<float>(ground.z)}); }
};

struct CarInfo {
  std::string tag;
  P2 start;
  double heading = 0;  // radians; 0 faces +z, a quarter turn faces +x
  double width = 2, length = 4;
  Rect box;
  double speed = 40, turnTime = 0.25;  // its drive: units a second, and the time a turn toward a point takes
  Hull touch;    // where a finger picks the car up
  Hull marker;   // where its drawing ends (its bay's end marker)
  bool hasBay = false;
  P2 markerAt;   // the end marker's centre
  P2 beyond;     // a point past the marker, away from the bay: the drag ends there
  P2 entrance;   // in front of the bay, on the side away from the marker
};

struct Layout {
  std::vector<CarInfo> cars;
  std::vector<Rect> obstacles;
  std::vector<std::pair<std::string, Rect>> bays;  // each with its marker
  Rect ground;
  View view;
};

// The layout of a level built in a session of its own, after the frames
// before the first drag.
bool readLayout(int level, std::uint64_t seed, double firstDrag, Layout& out, std::ostream& err);

// The point `s` units along a path (its ends beyond it).
P2 along(const Path& p, double s);

// How long the solver's finger takes over a drag.
double dragSeconds(const Path& drag);

// What the game keeps of one car's drag: the ground points under the finger
// at each frame once it has left the car, up to its end marker. Refused when
// the finger comes back over its own car (which starts the path again), or
// passes over another car (which takes the finger), or never reaches the
// end marker.
struct Drawn {
  bool ok = false;
  const char* why = "";
  Path points;
};
Drawn drawnPath(const Layout& L, std::size_t car, const Path& drag);

// Where a car is, and which way it faces, at each frame of its drive from the
// release; it rests at its last point after.
struct Drive {
  std::vector<P2> at;
  std::vector<double> heading;
  P2 half;  // half its width (x) and half its length (z)
};
Drive driveOf(const CarInfo& car, const Path& points);
Drive standing(const CarInfo& car);

// Whether a car's box, grown by `gap` on every side, lies across a rectangle
// at any frame of its drive.
bool crossesRect(const Drive& d, const Rect& r, double gap);
// The first frame at which two drives, started together, come within `gap`
// of each other; -1 if they never do.
long firstMeeting(const Drive& a, const Drive& b, double gap);

}  // namespace bayline::solve
