#pragma once
// Marching squares over a density map: the flat surface of every cell at or
// above the iso level, the outlines of that surface, the walls that extrude
// each outline and one collider path per outline. A function of the map alone,
// so that it can be built and checked without a scene.
//
// The orders of vertices, triangles and outlines are fixed: designers' colliders
// and the levels made with them depend on them, so they must not change.
#include <cstdint>
#include <vector>

#include "platform/core/math.hpp"


// A point counts as solid at this value or above; cuts lower values towards 0.
constexpr float kIsoLevel = 0.7f;

// Values indexed [x, y], x across (0..width-1), y up (0..height-1).
struct DensityMap {
  int width = 0, height = 0;
  std::vector<float> values;  // x * height + y

  DensityMap() = default;
  DensityMap(int w, int h, float fill = 0) : width(w), height(h), values(static_cast<std::size_t>(w) * h, fill) {}
  float& at(int x, int y) { return values[static_cast<std::size_t>(x) * height + y]; }
  float at(int x, int y) const { return values[static_cast<std::size_t>(x) * height + y]; }
  int solidCount() const;
};

struct TerrainTriangle {
  int a, b, c;
  int operator[](int i) const { return i == 0 ? a : i == 1 ? b : c; }
  bool contains(int v) const { return v == a || v == b || v == c; }
};

// Everything one build makes.
struct TerrainMesh {
  std::vector<bl::Vec3> vertices;  // surface, in the generator's local x-y plane at z = 0
  std::vector<int> triangles;      // three indices each
  std::vector<std::vector<int>> outlines;  // vertex indices; each starts and ends with the same one
  std::vector<bl::Vec3> wallVertices;      // four per outline segment, not shared
  std::vector<int> wallTriangles;
  std::vector<std::vector<bl::Vec2>> paths;  // one per outline, each vertex once
};

// The square configuration of four corner values: 8 top left, 4 top right,
// 2 bottom right, 1 bottom left for each solid corner.
int squareConfiguration(float topLeft, float topRight, float bottomRight, float bottomLeft);

// Rebuilds `out` from the map; `squareSize` is the distance between map points,
// `wallHeight` how far the walls reach along +z. Reuses `out`'s storage.
void buildTerrainMesh(const DensityMap& map, float squareSize, float wallHeight, TerrainMesh& out);

// The first half of a build: the surface and its outlines, no walls and no
// collider paths (the outlines are traced along the surface's edges, so the
// surface comes first). False for a map that builds nothing.
bool buildTerrainOutlines(const DensityMap& map, float squareSize, TerrainMesh& out);

// The area of the surface (sum of its triangles), for checks.
double surfaceArea(const TerrainMesh& mesh);

