/*
 * Builds a level inside a session and measures it as flat geometry on the world's x and z axes.
 * buildLevel comes first, because boundsOf and groundBounds read colliders of objects in the
 * running scene. groundRect drops the height from boundsOf, and crosses tests path segments
 * against such rectangles.
 */
#include "app/layout.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/core/engine.hpp"
#include "platform/physics/physics.hpp"

namespace bayline {

bool buildLevel(Session& session, int level, std::uint64_t seed, std::ostream& err) {
  if (!session.start({"gameplay", level, seed})) {
    for (auto& e : session.errors()) err << e.format() << "\n";
    return false;
  }
  session.tick(1.0 / 60);  // the level is built before the first frame
  return true;
}

double len(P2 a) { return std::sqrt(a.x * a.x + a.z * a.z); }

double pathLength(const Path& p) {
  double l = 0;
  for (std::size_t k = 1; k < p.size(); ++k) l += len(p[k] - p[k - 1]);
  return l;
}

Rect groundRect(const bl::GameObject& go) {
  bl::Vec3 lo, hi;
  boundsOf(go, lo, hi);
  return {lo.x, lo.z, hi.x, hi.z};
}

// A slab test, after the cheap look at the segment's own box.
bool crosses(P2 a, P2 b, const Rect& r) {
  if (std::max(a.x, b.x) <= r.x0 || std::min(a.x, b.x) >= r.x1 || std::max(a.z, b.z) <= r.z0 ||
      std::min(a.z, b.z) >= r.z1)
    return false;
  double t0 = 0, t1 = 1;
  const double d[2] = {b.x - a.x, b.z - a.z}, o[2] = {a.x, a.z};
  const double lo[2] = {r.x0, r.z0}, hi[2] = {r.x1, r.z1};
  for (int k = 0; k < 2; ++k) {
    // A segment parallel to these two sides has no entry or exit to divide for, so it must lie
    // strictly between them.
    if (std::abs(d[k]) < 1e-12) {
      if (o[k] <= lo[k] || o[k] >= hi[k]) return false;
      continue;
    }
    double u = (lo[k] - o[k]) / d[k], v = (hi[k] - o[k]) / d[k];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    // From (0,1) to (4,1) against x 1..3, z 0..2, x leaves t in 0.25..0.75 and z is parallel, so
    // it crosses. Touching only a corner makes t0 equal t1, which does not count.
    if (t0 >= t1) return false;
  }
  return true;
}

bool boundsOf(const bl::GameObject& go, bl::Vec3& lo, bl::Vec3& hi) {
  for (auto* c : go.getComponents<bl::Collider>())
    if (c->bounds(lo, hi)) return true;
  lo = hi = go.transform().position();
  return false;
}

std::optional<std::pair<bl::Vec3, bl::Vec3>> groundBounds() {
  std::optional<std::pair<bl::Vec3, bl::Vec3>> out;
  for (bl::GameObject* g : bl::findAllWithTag("Ground")) {
    bl::Vec3 a, b;
    for (auto* c : g->getComponents<bl::Collider>())
      if (c->bounds(a, b)) {
        // Seeding from the first box keeps the origin from stretching the extent.
        if (!out) out = {{a.x, 0, a.z}, {b.x, 0, b.z}};
        out->first = {std::min(out->first.x, a.x), 0, std::min(out->first.z, a.z)};
        out->second = {std::max(out->second.x, b.x), 0, std::max(out->second.z, b.z)};
      }
  }
  return out;
}

}  // namespace bayline
