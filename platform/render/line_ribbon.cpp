#include "platform/render/line_ribbon.hpp"

#include <algorithm>
#include <cmath>

namespace bl {

std::vector<RibbonSection> lineRibbon(const std::vector<Vec3>& points, const AnimationCurve& width, Vec3 normal,
                                      float widthScale) {
  normal = normal.normalized();
  std::vector<Vec3> p;
  p.reserve(points.size());
  for (Vec3 q : points) {
    if (!p.empty()) {
      const Vec3 d = q - p.back();
      if (d.sqrLength() < 1e-6f || cross(d, normal).sqrLength() < 1e-8f * d.sqrLength()) continue;
    }
    p.push_back(q);
  }
  std::vector<RibbonSection> out;
  if (p.size() < 2) return out;
  const std::size_t n = p.size();

  // Distance along the line, and each segment's left and length.
  std::vector<float> s(n, 0);
  for (std::size_t i = 1; i < n; ++i) s[i] = s[i - 1] + distance(p[i], p[i - 1]);
  const float total = s.back();
  std::vector<Vec3> side(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) side[i] = cross(p[i + 1] - p[i], normal).normalized();
  auto halfAt = [&](float t) { return std::max(0.0f, width.evaluate(t) * widthScale * 0.5f); };
  auto push = [&](Vec3 c, Vec3 l, Vec3 r, float along, float half) { out.push_back({c, l, r, along, half}); };
  auto straight = [&](Vec3 c, Vec3 left, float along) {
    const float h = halfAt(along);
    push(c, c + left * h, c - left * h, along, h);
  };

  straight(p[0], side[0], 0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float t0 = s[i] / total, t1 = s[i + 1] / total;
    // The curve's own keys inside the segment, so that its width follows
    // the curve there rather than a straight taper between the points.
    for (const Keyframe& k : width.keys)
      if (k.time > t0 && k.time < t1) straight(lerp(p[i], p[i + 1], (k.time - t0) / (t1 - t0)), side[i], k.time);
    if (i + 2 == n) {
      straight(p[i + 1], side[i], 1);
      break;
    }
    // The bend at p[i + 1], from this segment's left `a` to the next one's `b`.
    const Vec3 c = p[i + 1], a = side[i], b = side[i + 1];
    const Vec3 ahead = cross(normal, a);  // this segment's direction, in the plane
    const float turn = std::atan2(dot(b, ahead), dot(b, a));  // > 0: a right turn, the left side outside
    const float h = halfAt(t1);
    const Vec3 mitre = (a + b).normalized();
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(turn) * kRad2Deg / kRibbonStepDegrees - 1e-3f)));
    if (steps == 1) {
      // Slight: one section, its corners as far from both segments' middles.
      const float reach = h / std::max(dot(mitre, b), 0.5f);
      push(c, c + mitre * reach, c - mitre * reach, t1, h);
      continue;
    }
    // Sharp: the outer edge goes round the point at the half width; the
    // inner corner is the mitre's, kept within reach of the shorter segment
    // beside it so that it never pokes out past that segment's far end.
    const float shorter = std::min(s[i + 1] - s[i], s[i + 2] - s[i + 1]);
    const float cosHalf = dot(mitre, b);
    const float innerReach = cosHalf > 1e-4f ? std::min(h / cosHalf, std::sqrt(h * h + shorter * shorter)) : 0.0f;
    const bool outerLeft = turn > 0;
    const Vec3 inner = c + mitre * (outerLeft ? -innerReach : innerReach);
    for (int q = 0; q <= steps; ++q) {
      const float phi = turn * static_cast<float>(q) / static_cast<float>(steps);
      const Vec3 outer = c + (a * std::cos(phi) + ahead * std::sin(phi)) * (outerLeft ? h : -h);
      push(c, outerLeft ? outer : inner, outerLeft ? inner : outer, t1, h);
    }
  }
  return out;
}

}  // namespace bl
