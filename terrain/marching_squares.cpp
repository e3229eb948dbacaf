#include "terrain/marching_squares.hpp"

#include <algorithm>


namespace {

// The nodes of a square, as the polygons below name them.
enum : signed char { TL, TR, BR, BL, CT, CR, CB, CL, END = -1 };

// One polygon per configuration, in the order its corners are joined; the two
// saddles (5 and 10) are one six-sided band joining their solid corners.
constexpr signed char kPolygons[16][7] = {
    {END},
    {CB, BL, CL, END},
    {CR, BR, CB, END},
    {CR, BR, BL, CL, END},
    {CT, TR, CR, END},
    {CT, TR, CR, CB, BL, CL, END},
    {CT, TR, BR, CB, END},
    {CT, TR, BR, BL, CL, END},
    {TL, CT, CL, END},
    {TL, CT, CB, BL, END},
    {TL, CT, CR, BR, CB, CL, END},
    {TL, CT, CR, BR, BL, END},
    {TL, TR, CR, CL, END},
    {TL, TR, CR, CB, BL, END},
    {TL, TR, BR, CB, CL, END},
    {TL, TR, BR, BL, END},
};

// Working storage kept between builds: a region is rebuilt every frame while
// the finger cuts it, and its sizes rarely change.
struct Scratch {
  // Vertex index of each node (-1: not used yet): the control node of each
  // map point and the crossing nodes on the segments above and to its right.
  std::vector<int> control, above, right;
  std::vector<int> listStart, listFill, lists;  // triangles under each vertex, in creation order
  std::vector<char> checked;
};

float crossing(float from, float to) {
  // Only segments whose ends differ in activity are used, so the two values
  // differ there; elsewhere the node is never a vertex.
  if (to == from) return 0;
  return std::clamp((kIsoLevel - from) / (to - from), 0.0f, 1.0f);
}

class Builder {
 public:
  Builder(const DensityMap& map, float s, TerrainMesh& out, Scratch& k)
      : map_(map), s_(s), out_(out), k_(k), w_(map.width), h_(map.height) {}

  void triangulate() {
    const std::size_t n = static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_);
    k_.control.assign(n, -1);
    k_.above.assign(n, -1);
    k_.right.assign(n, -1);
    for (int x = 0; x + 1 < w_; ++x)
      for (int y = 0; y + 1 < h_; ++y) square(x, y);
  }

  void outlines() {
    const int nv = static_cast<int>(out_.vertices.size());
    const int nt = static_cast<int>(out_.triangles.size() / 3);
    // The per-vertex triangle lists, each in the order the triangles were made.
    k_.listStart.assign(static_cast<std::size_t>(nv) + 1, 0);
    for (int i : out_.triangles) ++k_.listStart[static_cast<std::size_t>(i) + 1];
    for (int v = 0; v < nv; ++v) k_.listStart[v + 1] += k_.listStart[v];
    k_.listFill.assign(k_.listStart.begin(), k_.listStart.end() - 1);
    k_.lists.resize(out_.triangles.size());
    for (int t = 0; t < nt; ++t)
      for (int j = 0; j < 3; ++j) k_.lists[k_.listFill[out_.triangles[3 * t + j]]++] = t;
    // checked_ was filled by the fully solid squares while triangulating.
    k_.checked.resize(static_cast<std::size_t>(nv), 0);
    for (int v = 0; v < nv; ++v) {
      if (k_.checked[v]) continue;
      int next = connected(v);
      if (next < 0) continue;
      k_.checked[v] = 1;
      out_.outlines.emplace_back(1, v);
      std::vector<int>& line = out_.outlines.back();
      for (int w = next; w >= 0; w = connected(w)) {
        line.push_back(w);
        k_.checked[w] = 1;
      }
      line.push_back(v);
    }
  }

 private:
  std::size_t id(int x, int y) const { return static_cast<std::size_t>(x) * h_ + y; }
  bl::Vec3 position(int x, int y) const {
    return {x * s_ - w_ * s_ / 2 + s_ / 2, y * s_ - h_ * s_ / 2 + s_ / 2, 0};
  }
  float value(int x, int y) const { return x < w_ && y < h_ ? map_.at(x, y) : 0.0f; }

  // The vertex of a node, made on its first use.
  int vertex(int kind, int x, int y) {
    std::vector<int>& slot = kind == 0 ? k_.control : kind == 1 ? k_.above : k_.right;
    int& vi = slot[id(x, y)];
    if (vi >= 0) return vi;
    vi = static_cast<int>(out_.vertices.size());
    bl::Vec3 p = position(x, y);
    const float here = map_.at(x, y);
    if (kind == 1) p.y += crossing(here, value(x, y + 1)) * s_;
    if (kind == 2) p.x += crossing(here, value(x + 1, y)) * s_;
    out_.vertices.push_back(p);
    if (k_.checked.size() < out_.vertices.size()) k_.checked.resize(out_.vertices.size() * 2, 0);
    k_.checked[static_cast<std::size_t>(vi)] = 0;
    return vi;
  }

  int node(signed char which, int x, int y) {
    switch (which) {
      case TL: return vertex(0, x, y + 1);
      case TR: return vertex(0, x + 1, y + 1);
      case BR: return vertex(0, x + 1, y);
      case BL: return vertex(0, x, y);
      case CT: return vertex(2, x, y + 1);
      case CR: return vertex(1, x + 1, y);
      case CB: return vertex(2, x, y);
      default: return vertex(1, x, y);
    }
  }

  void square(int x, int y) {
    const int config = squareConfiguration(map_.at(x, y + 1), map_.at(x + 1, y + 1), map_.at(x + 1, y), map_.at(x, y));
    if (config == 0) return;
    int p[6];
    int n = 0;
    for (const signed char* q = kPolygons[config]; *q != END; ++q) p[n++] = node(*q, x, y);
    for (int i = 2; i < n; ++i) {
      out_.triangles.push_back(p[0]);
      out_.triangles.push_back(p[i - 1]);
      out_.triangles.push_back(p[i]);
    }
    // Corners of a fully solid square are inside, never on an outline, unless
    // they are on the map's edge: a region whose border is solid (where it
    // meets a neighbour) is outlined along that edge.
    if (config == 15) {
      const int cx[4] = {x, x + 1, x + 1, x}, cy[4] = {y + 1, y + 1, y, y};
      for (int i = 0; i < 4; ++i)
        if (cx[i] > 0 && cx[i] < w_ - 1 && cy[i] > 0 && cy[i] < h_ - 1) k_.checked[static_cast<std::size_t>(p[i])] = 1;
    }
  }

  bool outlineEdge(int a, int b) const {
    int shared = 0;
    for (int i = k_.listStart[a]; i < k_.listStart[a + 1] && shared < 2; ++i) {
      const int* t = &out_.triangles[3 * static_cast<std::size_t>(k_.lists[i])];
      if (t[0] == b || t[1] == b || t[2] == b) ++shared;
    }
    return shared == 1;
  }

  int connected(int v) const {
    for (int i = k_.listStart[v]; i < k_.listStart[v + 1]; ++i) {
      const int* t = &out_.triangles[3 * static_cast<std::size_t>(k_.lists[i])];
      for (int j = 0; j < 3; ++j) {
        const int w = t[j];
        if (w != v && !k_.checked[w] && outlineEdge(v, w)) return w;
      }
    }
    return -1;
  }

  const DensityMap& map_;
  float s_;
  TerrainMesh& out_;
  Scratch& k_;
  int w_, h_;
};

}  // namespace

int DensityMap::solidCount() const {
  int n = 0;
  for (float v : values) n += v >= kIsoLevel;
  return n;
}

int squareConfiguration(float topLeft, float topRight, float bottomRight, float bottomLeft) {
  return (topLeft >= kIsoLevel ? 8 : 0) + (topRight >= kIsoLevel ? 4 : 0) + (bottomRight >= kIsoLevel ? 2 : 0) +
         (bottomLeft >= kIsoLevel ? 1 : 0);
}

bool buildTerrainOutlines(const DensityMap& map, float squareSize, TerrainMesh& out) {
  static thread_local Scratch scratch;
  out.vertices.clear();
  out.triangles.clear();
  out.outlines.clear();
  out.wallVertices.clear();
  out.wallTriangles.clear();
  out.paths.clear();
  scratch.checked.clear();
  if (map.width < 2 || map.height < 2 || map.values.size() != static_cast<std::size_t>(map.width) * map.height)
    return false;
  Builder b(map, squareSize, out, scratch);
  b.triangulate();
  b.outlines();
  return true;
}

void buildTerrainMesh(const DensityMap& map, float squareSize, float wallHeight, TerrainMesh& out) {
  if (!buildTerrainOutlines(map, squareSize, out)) return;
  for (const std::vector<int>& line : out.outlines) {
    std::vector<bl::Vec2>& path = out.paths.emplace_back();
    path.reserve(line.size() - 1);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const bl::Vec3 a = out.vertices[line[i]], b2 = out.vertices[line[i + 1]];
      const int q = static_cast<int>(out.wallVertices.size());
      out.wallVertices.insert(out.wallVertices.end(),
                              {a, b2, a + bl::Vec3{0, 0, wallHeight}, b2 + bl::Vec3{0, 0, wallHeight}});
      out.wallTriangles.insert(out.wallTriangles.end(), {q, q + 2, q + 3, q + 3, q + 1, q});
      path.push_back({a.x, a.y});
    }
  }
}

double surfaceArea(const TerrainMesh& mesh) {
  double area = 0;
  for (std::size_t i = 0; i + 2 < mesh.triangles.size(); i += 3) {
    const bl::Vec3 a = mesh.vertices[mesh.triangles[i]], b = mesh.vertices[mesh.triangles[i + 1]],
                   c = mesh.vertices[mesh.triangles[i + 2]];
    area += 0.5 * std::abs(static_cast<double>(b.x - a.x) * (c.y - a.y) - static_cast<double>(c.x - a.x) * (b.y - a.y));
  }
  return area;
}

