#pragma once
// The strip a line renderer is drawn as: one ribbon through the line's points,
// built of cross-sections in order, each shared by the piece before it and the
// piece after it, so the edges run on without a step. Bends get a mitre when
// they are slight and a round outer edge when they are not; the width follows
// the width curve along the line's length.
#include <vector>

#include "platform/core/math.hpp"
#include "platform/render/renderers.hpp"

namespace bl {

struct RibbonSection {
  Vec3 centre;       // where on the line it is taken
  Vec3 left, right;  // the strip's two edges there
  float along = 0;   // 0 at the line's start, 1 at its end, by length
  float half = 0;    // the half width the curve asks for there
};

// The sections of the ribbon through `points`, seen along `normal` (the
// ground's up for a line lying on it, the view direction for one facing the
// camera). The curve's width times `widthScale` is the full width; left is
// the side of cross(direction, normal). Points on top of each other, and
// segments along the normal (no width to show), are passed over. Quads between
// consecutive sections make the ribbon; fewer than two sections: nothing.
std::vector<RibbonSection> lineRibbon(const std::vector<Vec3>& points, const AnimationCurve& width, Vec3 normal,
                                      float widthScale);

// The largest turn, in degrees, that one mitred section takes; sharper bends
// are rounded in steps of at most this.
inline constexpr float kRibbonStepDegrees = 15;

}  // namespace bl
