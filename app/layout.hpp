#pragma once
// What `describe` prints and `solve` plans from: the level built in the
// gameplay scene, read after its first frame.
#include <cstdint>
#include <iosfwd>
#include <optional>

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

// The ground's extent: every collider of the objects tagged "Ground"; none when there are none.
std::optional<std::pair<bl::Vec3, bl::Vec3>> groundBounds();

}  // namespace bayline
