#pragma once
// What `describe` prints and `solve` plans from: the level built in the
// gameplay scene, read after its first frame.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "app/session.hpp"
#include "platform/core/gameobject.hpp"
#include "platform/core/math.hpp"

namespace bayline {

// The tags of the bays' end markers, car 1's first.
inline constexpr const char* kEndMarkerTags[] = {"Car1Endpos", "Car2Endpos", "Car3Endpos", "Car4Endpos"};

// Starts `session` on `level` and runs the first frame, which builds it; on
// failure the data's errors go to `err`.
bool buildLevel(Session& session, int level, std::uint64_t seed, std::ostream& err);

// The box of an object's first collider, in world units; without one, its
// position with no size (and false).
bool boundsOf(const bl::GameObject& go, bl::Vec3& lo, bl::Vec3& hi);

// A point on the ground seen from above: world x and z.
struct P2 {
  double x = 0, z = 0;
};
inline P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.z + b.z}; }
inline P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.z - b.z}; }
inline P2 operator*(P2 a, double k) { return {a.x * k, a.z * k}; }
inline double dot(P2 a, P2 b) { return a.x * b.x + a.z * b.z; }
inline double cross(P2 a, P2 b) { return a.x * b.z - a.z * b.x; }
double len(P2 a);

// A way over the ground, corner to corner.
using Path = std::vector<P2>;
double pathLength(const Path& p);

// A box on the ground, its sides along x and z.
struct Rect {
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  Rect grown(double m) const { return {x0 - m, z0 - m, x1 + m, z1 + m}; }
  bool contains(P2 p) const { return p.x > x0 && p.x < x1 && p.z > z0 && p.z < z1; }
  P2 centre() const { return {(x0 + x1) / 2, (z0 + z1) / 2}; }
};

// The ground box of an object's first collider (boundsOf seen from above).
Rect groundRect(const bl::GameObject& go);

// Whether the segment a-b passes through the open rectangle r.
bool crosses(P2 a, P2 b, const Rect& r);

// The ground's extent: every collider of the objects tagged "Ground"; none when there are none.
std::optional<std::pair<bl::Vec3, bl::Vec3>> groundBounds();

}  // namespace bayline
