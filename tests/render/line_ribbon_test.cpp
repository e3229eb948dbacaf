// The strip a line is drawn as: one ribbon whose edges run on through every
// bend, at the width the curve asks for along the line's length.
#include "platform/render/line_ribbon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using bl::Vec3;

struct Case {
  const char* name;
  std::vector<Vec3> points;
  std::vector<bl::Keyframe> curve;  // full widths along the line, as the game sets them
  Vec3 normal = Vec3::up();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr float kScale = 0.3f;  // the renderer's share of the curve's width

std::vector<Vec3> arc(Vec3 centre, float radius, float fromDeg, float toDeg, int n) {
  std::vector<Vec3> out;
  for (int i = 0; i <= n; ++i) {
    const float a = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / static_cast<float>(n)) * bl::kDeg2Rad;
    out.push_back(centre + Vec3{std::cos(a), 0, std::sin(a)} * radius);
  }
  return out;
}

std::vector<Vec3> zigzag(int n, float step, float swing) {
  std::vector<Vec3> out;
  for (int i = 0; i < n; ++i) out.push_back({i % 2 ? swing : 0.0f, 0, step * static_cast<float>(i)});
  return out;
}

// Distance from q to the segment a-b.
float toSegment(Vec3 q, Vec3 a, Vec3 b) {
  const Vec3 d = b - a;
  const float t = std::clamp(dot(q - a, d) / d.sqrLength(), 0.0f, 1.0f);
  return distance(q, a + d * t);
}

class Ribbon : public ::testing::TestWithParam<Case> {};

TEST_P(Ribbon, RunsOnThroughEveryBendAtTheCurvesWidth) {
  const Case& c = GetParam();
  bl::AnimationCurve curve;
  for (auto k : c.curve) curve.addKey(k.time, k.value);
  const auto strip = bl::lineRibbon(c.points, curve, c.normal, kScale);
  ASSERT_GE(strip.size(), c.points.size()) << "a section at every point";
  const Vec3 normal = c.normal.normalized();

  // The line's length up to each point, and the steepest change of the
  // half width per unit of length the curve allows.
  std::vector<float> s{0};
  for (std::size_t i = 1; i < c.points.size(); ++i) s.push_back(s.back() + distance(c.points[i], c.points[i - 1]));
  float slope = 0;
  for (std::size_t k = 0; k < curve.keys.size(); ++k) {
    if (k > 0)
      slope = std::max(slope, std::fabs(curve.keys[k].value - curve.keys[k - 1].value) * kScale / 2 /
                                  ((curve.keys[k].time - curve.keys[k - 1].time) * s.back()));
  }

  EXPECT_FLOAT_EQ(strip.front().along, 0);
  EXPECT_FLOAT_EQ(strip.back().along, 1);
  std::size_t point = 0;  // the line's point that the current sections are at
  for (std::size_t k = 0; k < strip.size(); ++k) {
    const bl::RibbonSection& r = strip[k];
    SCOPED_TRACE("section " + std::to_string(k));
    // The width is the curve's at the section's share of the length.
    EXPECT_NEAR(r.half, curve.evaluate(r.along) * kScale / 2, 1e-5f);
    while (point + 1 < c.points.size() && !(r.centre == c.points[point])) {
      if (r.along * s.back() < s[point + 1] - 1e-4f) break;  // between two points: a curve key
      ++point;
    }
    if (r.centre == c.points[point]) {
      EXPECT_NEAR(r.along, s[point] / s.back(), 1e-5f) << "by length, not by count";
    }
    // No corner further from the line than its width, plus what a slight
    // mitre adds, as seen along the normal.
    auto seen = [&](Vec3 v) { return v - normal * dot(v, normal); };
    for (Vec3 v : {r.left, r.right}) {
      float nearest = 1e9f;
      for (std::size_t i = 0; i + 1 < c.points.size(); ++i)
        nearest = std::min(nearest, toSegment(seen(v), seen(c.points[i]), seen(c.points[i + 1])));
      EXPECT_LE(nearest, r.half * 1.01f + 1e-4f) << "a spike";
    }
    if (k == 0) continue;
    const bl::RibbonSection& q = strip[k - 1];
    EXPECT_GE(r.along, q.along);
    if (r.centre == q.centre) {
      // Sections around one point: the outer corners go round it at the
      // half width, in small steps; the inner corner is one, shared.
      const bool leftShared = r.left == q.left, rightShared = r.right == q.right;
      EXPECT_TRUE(leftShared != rightShared) << "a bend's inner corner is shared, its outer edge goes round";
      const Vec3 a = leftShared ? q.right : q.left, b = leftShared ? r.right : r.left;
      EXPECT_NEAR(distance(a, r.centre), r.half, 1e-4f);
      EXPECT_NEAR(distance(b, r.centre), r.half, 1e-4f);
      const float cosStep = dot((a - r.centre).normalized(), (b - r.centre).normalized());
      EXPECT_GE(cosStep, std::cos((bl::kRibbonStepDegrees + 0.1f) * bl::kDeg2Rad)) << "a step of the round edge";
      continue;
    }
    // A piece of the strip along the line: both ends of it at the width the
    // curve gives there, measured square to the piece, on the outer side of
    // every bend exactly (up to a slight mitre) and never wider on the inner.
    const Vec3 side = cross(r.centre - q.centre, normal).normalized();
    for (const bl::RibbonSection* end : {&q, &r}) {
      const float left = dot(end->left - end->centre, side), right = dot(end->centre - end->right, side);
      const bool sharpHere = (end == &q && k >= 2 && strip[k - 2].centre == q.centre) ||
                             (end == &r && k + 1 < strip.size() && strip[k + 1].centre == r.centre);
      const bool innerLeft = sharpHere && (end == &q ? strip[k - 2].left == q.left : strip[k + 1].left == r.left);
      for (auto [width, inner] : {std::pair{left, sharpHere && innerLeft}, std::pair{right, sharpHere && !innerLeft}}) {
        EXPECT_GE(width, inner ? 0.0f : end->half - 1e-4f) << "narrower than the curve at a joint";
        EXPECT_LE(width, end->half * 1.0087f + 1e-4f) << "wider than the curve at a joint";
      }
    }
    // And the width between consecutive sections changes only as the curve
    // does over their distance: no jump.
    EXPECT_LE(std::fabs(r.half - q.half), slope * distance(r.centre, q.centre) + 1e-4f);
  }
  EXPECT_EQ(point + 1, c.points.size()) << "every point of the line has its section";
}

const std::vector<bl::Keyframe> kPath{{0, 5}, {1, 5}};  // the path lines' constant width

INSTANTIATE_TEST_SUITE_P(
    Table, Ribbon,
    ::testing::Values(
        Case{"RightAngle", {{0, 0, -10}, {0, 0, 2}, {8, 0, 2}}, kPath},
        Case{"Hairpin", {{0, 0, 0}, {0, 0, 3}, {0.5f, 0, 0.2f}}, kPath},
        Case{"HairpinWithAShortLeg", {{0, 0, 0}, {0, 0, 3}, {0.3f, 0, 2.8f}, {3, 0, 2.9f}}, kPath},
        Case{"TurnedRightBack", {{0, 0, 0}, {0, 0, 2}, {0, 0, 1}}, kPath},
        Case{"ZigzagShorterThanItsWidth", zigzag(12, 0.4f, 0.5f), kPath},
        Case{"FingerArcTighterThanItsWidth", arc({0, 0, 0}, 0.4f, 0, 200, 30), kPath},
        Case{"TaperedOverSharpBends", {{0, 0, 0}, {0, 0, 4}, {3, 0, 1}, {3.2f, 0, 6}, {-2, 0, 6.5f}}, {{0, 5}, {1, 1}}},
        Case{"WidestInTheMiddleUnevenPoints",
             {{0, 0, 0}, {0, 0, 0.3f}, {0, 0, 5}, {4, 0, 5.2f}, {4.2f, 0, 5.4f}, {1, 0, 9}},
             {{0, 2}, {0.5f, 6}, {1, 2}}},
        Case{"FacingTheView", {{0, 0, 0}, {2, 1, 0}, {0, 2, 0.5f}, {2, 3, 1}}, kPath, Vec3{0, 0.5f, 0.866f}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Ribbon, NothingForFewerThanTwoDistinctPoints) {
  bl::AnimationCurve curve;
  curve.addKey(0, 5);
  EXPECT_TRUE(bl::lineRibbon({}, curve, Vec3::up(), kScale).empty());
  EXPECT_TRUE(bl::lineRibbon({{1, 0, 1}, {1, 0, 1}}, curve, Vec3::up(), kScale).empty());
  // A line straight along the view shows no width.
  EXPECT_TRUE(bl::lineRibbon({{0, 0, 0}, {0, 0, 5}}, curve, Vec3::forward(), kScale).empty());
}

}  // namespace
