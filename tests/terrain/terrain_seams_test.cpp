// The terrain scene's strips of soil meet without a seam: along every border
// two regions share, both meshes end on the same vertices, before and after
// the finger digs across it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/support/game.hpp"
#include "terrain/regions.hpp"

namespace {

std::string pixel(double x, double y) {
  const double t = std::tan(30 * M_PI / 180) * 10;
  return "[" + std::to_string((x / (t * 540.0 / 960.0) + 1) / 2 * 540) + ", " + std::to_string((y / t + 1) / 2 * 960) + "]";
}

// Presses at the first point and moves straight to the second over `frames`.
std::string dig(double x0, double y0, double x1, double y1, int frames = 40) {
  std::string a = R"([{"at": 0.3, "press": )" + pixel(x0, y0) + "}";
  for (int i = 1; i <= frames; ++i) {
    const double u = static_cast<double>(i) / frames;
    a += R"(, {"at": )" + std::to_string(0.3 + i / 60.0) + R"(, "move": )" + pixel(x0 + (x1 - x0) * u, y0 + (y1 - y0) * u) + "}";
  }
  return a + R"(, {"at": )" + std::to_string(0.3 + (frames + 1) / 60.0) + R"(, "release": true}])";
}

// The x of every edge of the region's surface (an edge of one triangle only)
// that lies on the world line y = at, as (lower x, upper x) pairs in order.
std::vector<std::pair<float, float>> edgesOn(const RegionGenerator& r, float at) {
  const TerrainMesh& m = r.meshGenerator->last();
  const bl::Transform& t = r.transform();
  std::map<std::pair<int, int>, int> uses;
  for (std::size_t i = 0; i + 2 < m.triangles.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      int a = m.triangles[i + k], b = m.triangles[i + (k + 1) % 3];
      if (a > b) std::swap(a, b);
      ++uses[{a, b}];
    }
  std::vector<std::pair<float, float>> out;
  for (const auto& [edge, n] : uses) {
    const bl::Vec3 a = t.transformPoint(m.vertices[edge.first]), b = t.transformPoint(m.vertices[edge.second]);
    if (n == 1 && std::fabs(a.y - at) < 1e-4f && std::fabs(b.y - at) < 1e-4f)
      out.emplace_back(std::min(a.x, b.x), std::max(a.x, b.x));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TerrainSeams, NeighbouringRegionsShareEveryBorderEdge) {
  struct Case {
    const char* name;
    std::string actions;
  };
  const Case cases[] = {
      {"as the scene starts", "[]"},
      {"a dig down across the upper border", dig(-2.2, 3.75, -1.0, -0.2)},
      {"a dig along the upper border", dig(-2.5, 0.8, 2.5, 0.8, 60)},
      {"a dig across the lower border", dig(0.5, -1.6, 1.5, -2.6)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::Game game(0, k.actions, "terrain");
    game.run(1.6);
    std::vector<RegionGenerator*> regions = bl::findObjectsOfType<RegionGenerator>();
    std::sort(regions.begin(), regions.end(),
              [](RegionGenerator* a, RegionGenerator* b) { return a->transform().position().y > b->transform().position().y; });
    ASSERT_EQ(regions.size(), 3u);
    for (std::size_t i = 0; i + 1 < regions.size(); ++i) {
      RegionGenerator& upper = *regions[i];
      RegionGenerator& lower = *regions[i + 1];
      const float border = upper.pointPosition(0, 0).y;
      ASSERT_NEAR(border, lower.pointPosition(0, lower.height - 1).y, 1e-5f);
      EXPECT_GT(upper.sharedPoints(), 0);
      // The same map values on both sides of the border.
      for (int x = 1; x + 1 < upper.width; ++x)
        ASSERT_EQ(upper.map.at(x, 0), lower.map.at(x, lower.height - 1)) << "point " << x;
      // Both surfaces reach the border, on the same edges.
      const auto top = edgesOn(upper, border), bottom = edgesOn(lower, border);
      EXPECT_GT(top.size(), 10u) << "the upper region stops short of the border";
      ASSERT_EQ(top.size(), bottom.size());
      for (std::size_t e = 0; e < top.size(); ++e) {
        EXPECT_NEAR(top[e].first, bottom[e].first, 1e-4f) << e;
        EXPECT_NEAR(top[e].second, bottom[e].second, 1e-4f) << e;
      }
    }
  }
}

}  // namespace
