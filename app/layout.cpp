/*
 * Starts a session on a level and runs the one frame that builds it, after which the other
 * functions can read the extents of its objects from their colliders.
 */
#include "app/layout.hpp"

#include <algorithm>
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
        // Seeded with the first box, not with zeros, so that the origin is not drawn in: grounds
        // spanning x 5 to 9 and 8 to 12 give 5 to 12, not 0 to 12.
        if (!out) out = {{a.x, 0, a.z}, {b.x, 0, b.z}};
        out->first = {std::min(out->first.x, a.x), 0, std::min(out->first.z, a.z)};
        out->second = {std::max(out->second.x, b.x), 0, std::max(out->second.z, b.z)};
      }
  }
  return out;
}

}  // namespace bayline
