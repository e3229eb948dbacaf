// The marching-squares mesher as a function of the map: configurations, whole
// maps, holes, crossing points, area, and cuts that repeat.
#include <gtest/gtest.h>

#include <cmath>

#include "terrain/marching_squares.hpp"

namespace {

TerrainMesh build(const DensityMap& m, float s = 1, float h = 0.5f) {
  TerrainMesh out;
  buildTerrainMesh(m, s, h, out);
  return out;
}

// A 2 x 2 map: one square, its corners set from the configuration's bits.
DensityMap square(int config) {
  DensityMap m(2, 2, 0);
  m.at(0, 1) = config & 8 ? 1.0f : 0.0f;  // top left
  m.at(1, 1) = config & 4 ? 1.0f : 0.0f;  // top right
  m.at(1, 0) = config & 2 ? 1.0f : 0.0f;  // bottom right
  m.at(0, 0) = config & 1 ? 1.0f : 0.0f;  // bottom left
  return m;
}

struct ConfigCase {
  int config;
  int vertices;   // the polygon's corners
  double area;    // of the surface in the unit square
};

// Between a solid (1) and an empty (0) corner the crossing lies 0.3 from the
// solid one, so a corner alone covers 0.3 * 0.3 / 2, and the saddles are one
// band joining both solid corners (the square less its two empty corners).
TEST(Mesher, EverySquareConfigurationAlone) {
  const double c = 0.3 * 0.3 / 2;       // one solid corner
  const double e = 0.3;                 // one solid edge: a band 0.3 deep
  const ConfigCase cases[] = {
      {0, 0, 0},       {1, 3, c},         {2, 3, c},         {3, 4, e},
      {4, 3, c},       {5, 6, 1 - 2 * (0.7 * 0.7 / 2)},      {6, 4, e},
      {7, 5, 1 - 0.7 * 0.7 / 2},         {8, 3, c},         {9, 4, e},
      {10, 6, 1 - 2 * (0.7 * 0.7 / 2)},  {11, 5, 1 - 0.7 * 0.7 / 2},
      {12, 4, e},      {13, 5, 1 - 0.7 * 0.7 / 2},          {14, 5, 1 - 0.7 * 0.7 / 2},
      {15, 4, 1},
  };
  for (const ConfigCase& k : cases) {
    SCOPED_TRACE("configuration " + std::to_string(k.config));
    const DensityMap m = square(k.config);
    ASSERT_EQ(squareConfiguration(m.at(0, 1), m.at(1, 1), m.at(1, 0), m.at(0, 0)), k.config);
    const TerrainMesh t = build(m);
    EXPECT_EQ(static_cast<int>(t.vertices.size()), k.vertices);
    EXPECT_EQ(static_cast<int>(t.triangles.size()), k.vertices >= 3 ? 3 * (k.vertices - 2) : 0);
    EXPECT_NEAR(surfaceArea(t), k.area, 1e-5);
    // The empty square has no outline; every other one is closed (the solid
    // square's runs round the map's edge).
    if (k.config == 0) {
      EXPECT_TRUE(t.outlines.empty());
    } else {
      ASSERT_FALSE(t.outlines.empty());
      for (const auto& line : t.outlines) EXPECT_EQ(line.front(), line.back());
      EXPECT_EQ(t.outlines.size(), t.paths.size());
    }
  }
}

TEST(Mesher, SaddlesAreOneBandNotTwoCorners) {
  for (int config : {5, 10}) {
    const TerrainMesh t = build(square(config));
    EXPECT_EQ(t.triangles.size(), 12u) << config;  // four triangles of one six-sided polygon
    EXPECT_EQ(t.outlines.size(), 1u) << config;
  }
}

TEST(Mesher, SinglePointGivesTheFixedOrder) {
  DensityMap m(3, 3, 0);
  m.at(1, 1) = 1;
  const TerrainMesh t = build(m);
  const bl::Vec3 want[] = {{-0.3f, 0, 0}, {0, 0, 0}, {0, -0.3f, 0}, {0, 0.3f, 0}, {0.3f, 0, 0}};
  ASSERT_EQ(t.vertices.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(t.vertices[i].x, want[i].x, 1e-6) << i;
    EXPECT_NEAR(t.vertices[i].y, want[i].y, 1e-6) << i;
  }
  EXPECT_EQ(t.triangles, (std::vector<int>{0, 1, 2, 3, 1, 0, 1, 4, 2, 4, 1, 3}));
  ASSERT_EQ(t.outlines.size(), 1u);
  EXPECT_EQ(t.outlines[0], (std::vector<int>{0, 2, 4, 3, 0}));
  ASSERT_EQ(t.paths.size(), 1u);
  EXPECT_EQ(t.paths[0].size(), 4u);
  EXPECT_EQ(t.wallVertices.size(), 16u);
  EXPECT_EQ(t.wallTriangles.size(), 24u);
  // The walls reach wallHeight along +z.
  EXPECT_FLOAT_EQ(t.wallVertices[2].z, 0.5f);
}

TEST(Mesher, WholeMapsAndEdges) {
  struct Case {
    const char* name;
    DensityMap map;
    std::size_t outlines;
  };
  DensityMap full(8, 6, 1.0f);
  DensityMap bordered(8, 6, 1.0f);
  for (int x = 0; x < 8; ++x) bordered.at(x, 0) = bordered.at(x, 5) = 0;
  for (int y = 0; y < 6; ++y) bordered.at(0, y) = bordered.at(7, y) = 0;
  DensityMap holed = bordered;
  holed.at(3, 3) = holed.at(4, 3) = 0;  // a hole well inside
  const Case cases[] = {
      {"empty", DensityMap(8, 6, 0.0f), 0},
      {"full", full, 1},  // no zero border: outlined along the map's edge
      {"bordered", bordered, 1},
      {"holed", holed, 2},
      {"too small", DensityMap(1, 6, 1.0f), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TerrainMesh t = build(k.map);
    EXPECT_EQ(t.outlines.size(), k.outlines);
    EXPECT_EQ(t.paths.size(), k.outlines);
  }
  EXPECT_NEAR(surfaceArea(build(full)), 7.0 * 5.0, 1e-4);
  // A solid edge is outlined through every point on it, as a neighbouring
  // region's edge is, so that the two meet vertex for vertex.
  const TerrainMesh f = build(full);
  ASSERT_EQ(f.paths.size(), 1u);
  EXPECT_EQ(f.paths[0].size(), 2u * (7 + 5));
  for (const bl::Vec2& p : f.paths[0])
    EXPECT_TRUE(std::fabs(std::fabs(p.x) - 3.5f) < 1e-5f || std::fabs(std::fabs(p.y) - 2.5f) < 1e-5f) << p.x << ", " << p.y;
  // Along each side the outline runs 0.3 outside the outermost solid points.
  const TerrainMesh b = build(bordered);
  float minX = 1e9f;
  for (const bl::Vec2& p : b.paths[0]) minX = std::min(minX, p.x);
  EXPECT_NEAR(minX, -3.5f + 0.7f, 1e-5);  // point 0 sits at -3.5, point 1 at -2.5
  // The hole's outline has its own wall segments: walls = 4 vertices per segment.
  const TerrainMesh h = build(holed);
  std::size_t segments = 0;
  for (const auto& line : h.outlines) segments += line.size() - 1;
  EXPECT_EQ(h.wallVertices.size(), 4 * segments);
  EXPECT_GT(h.paths[1].size(), 2u);
}

TEST(Mesher, CrossingPointsInterpolateToTheIsoLevel) {
  struct Case {
    float left, right;
    float x;  // the crossing, from the left point at x = -0.5
  };
  const Case cases[] = {
      {1.0f, 0.0f, -0.5f + 0.3f},
      {1.0f, 0.5f, -0.5f + 0.6f},
      {0.7f, 0.0f, -0.5f},          // exactly 0.7 is solid, and is the crossing
      {0.0f, 0.9f, -0.5f + 0.7f / 0.9f},
  };
  for (const Case& k : cases) {
    DensityMap m(2, 2, 0);
    m.at(0, 0) = m.at(0, 1) = k.left;
    m.at(1, 0) = m.at(1, 1) = k.right;
    const TerrainMesh t = build(m);
    ASSERT_FALSE(t.vertices.empty());
    float crossing = 1e9f;
    for (const bl::Vec3& v : t.vertices)
      if (std::fabs(v.x + 0.5f) > 1e-6f && std::fabs(v.x - 0.5f) > 1e-6f) crossing = v.x;
    if (k.left == 0.7f) crossing = t.vertices[0].x;
    EXPECT_NEAR(crossing, k.x, 1e-5) << k.left << " " << k.right;
  }
  // 0.69 is not solid.
  DensityMap m(2, 2, 0.69f);
  EXPECT_TRUE(build(m).vertices.empty());
}

// The same circle cut as a region makes: values fall from 1 at the rim to 0 at
// the centre, and the hole is where they drop below 0.7.
void cutCircle(DensityMap& m, float s, float cx, float cy, float r) {
  for (int x = 0; x < m.width; ++x)
    for (int y = 0; y < m.height; ++y) {
      const float d = std::hypot(cx - x * s, cy - y * s);
      if (d < r && d / r < m.at(x, y)) m.at(x, y) = d / r;
    }
}

TEST(Mesher, StampedCircleAreaMatchesTheAnalyticArea) {
  const int n = 128;
  const float s = 0.1f;
  DensityMap m(n, n, 1.0f);
  const double before = surfaceArea(build(m, s));
  const float r = 3.0f, c = 6.35f;
  cutCircle(m, s, c, c, r);
  const TerrainMesh t = build(m, s);
  const double hole = before - surfaceArea(t);
  const double analytic = M_PI * (0.7 * r) * (0.7 * r);
  // Straight chords between crossing points cut a little off the circle: an
  // error of the order of the square size along the rim.
  EXPECT_NEAR(hole, analytic, 2 * M_PI * 0.7 * r * s * 0.05);
  EXPECT_EQ(t.outlines.size(), 2u);  // the map's solid edge and the hole
}

TEST(Mesher, RepeatingACutChangesNothing) {
  DensityMap m(40, 30, 1.0f);
  cutCircle(m, 0.25f, 5, 4, 2);
  const TerrainMesh once = build(m, 0.25f);
  const DensityMap after = m;
  cutCircle(m, 0.25f, 5, 4, 2);
  EXPECT_EQ(m.values, after.values);
  const TerrainMesh twice = build(m, 0.25f);
  EXPECT_EQ(once.triangles, twice.triangles);
  EXPECT_EQ(once.outlines, twice.outlines);
}

}  // namespace
