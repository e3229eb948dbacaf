/*
 * Builds triangle meshes from simple shapes and keeps the registry that turns a recipe name into a
 * mesh or hull points. A generator fills a MeshBuilder with shapes and takes the result with
 * finish(). Each box or cylinder first sets centre_, which tri() reads to decide which way a face
 * points, so that order matters. Recipes must be registered before a mesh asks for them, or the
 * lookup falls back to a unit box.
 */
#include "platform/render/mesh_builder.hpp"
#include "platform/render/dynamic_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace bl {

void MeshBuilder::tri(Vec3 a, Vec3 b, Vec3 c, Paint p) {
  Vec3 n = cross(b - a, c - a).normalized();
  // The normal must point away from centre_, and the winding must agree with it, so both are
  // turned together. With centre_ at the origin, (0,0,-1), (1,0,-1), (0,1,-1) gives normal (0,0,1)
  // and a dot of -1, so b and c swap and the normal becomes (0,0,-1).
  if (dot(n, (a + b + c) / 3 - centre_) < 0) {
    std::swap(b, c);
    n = -n;
  }
  for (Vec3 v : {a, b, c}) out_.vertices.push_back({v, n, p.r, p.g, p.b, p.slot});
}

void MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Paint p) {
  // The split runs along a to c, so the corners must go round the edge in order; a crossed order
  // would give overlapping triangles.
  tri(a, b, c, p);
  tri(a, c, d, p);
}

void MeshBuilder::box(Vec3 c, Vec3 s, Paint p) {
  centre_ = c;
  Vec3 h = s * 0.5f;
  Vec3 v[8];
  // Bits 0, 1 and 2 of the index choose the positive side in x, y and z: corner 5 is +x, -y, +z.
  // The quads below rely on this numbering.
  for (int i = 0; i < 8; ++i) v[i] = c + Vec3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z};
  quad(v[0], v[2], v[3], v[1], p);
  quad(v[4], v[5], v[7], v[6], p);
  quad(v[0], v[1], v[5], v[4], p);
  quad(v[2], v[6], v[7], v[3], p);
  quad(v[0], v[4], v[6], v[2], p);
  quad(v[1], v[3], v[7], v[5], p);
}

void MeshBuilder::cylinder(Vec3 centre, float r, float len, int axis, int n, Paint p, float topScale) {
  auto at = [&](float ang, float along, float rad) {
    float u = std::cos(ang) * rad, w = std::sin(ang) * rad;
    Vec3 off = axis == 0 ? Vec3{along, u, w} : axis == 1 ? Vec3{u, along, w} : Vec3{u, w, along};
    return centre + off;
  };
  const float h = len / 2;
  centre_ = centre;
  // With n = 4, side 1 spans 90 to 180 degrees and adds four triangles: two for the wall and one
  // for each cap.
  for (int i = 0; i < n; ++i) {
    float a0 = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    float a1 = 2 * kPi * static_cast<float>(i + 1) / static_cast<float>(n);
    Vec3 b0 = at(a0, -h, r), b1 = at(a1, -h, r), t0 = at(a0, h, r * topScale), t1 = at(a1, h, r * topScale);
    if (axis == 1) {
      quad(b0, t0, t1, b1, p);
      tri(at(0, h, 0), t1, t0, p);
      tri(at(0, -h, 0), b0, b1, p);
    } else {
      quad(b0, b1, t1, t0, p);
      tri(at(0, h, 0), t0, t1, p);
      tri(at(0, -h, 0), b1, b0, p);
    }
  }
}

void MeshBuilder::scale(Vec3 k) {
  for (auto& v : out_.vertices) {
    v.position = {v.position.x * k.x, v.position.y * k.y, v.position.z * k.z};
    // Dividing by the factors keeps normals at right angles to stretched faces. With k = (2,1,1),
    // (0.71,0.71,0) becomes about (0.45,0.89,0). Factors must be positive: zero divides by zero,
    // and a mirror would reverse the winding.
    v.normal = Vec3{v.normal.x / k.x, v.normal.y / k.y, v.normal.z / k.z}.normalized();
  }
}

MeshData MeshBuilder::finish() {
  if (!out_.vertices.empty()) {
    out_.min = out_.max = out_.vertices[0].position;
    for (auto& v : out_.vertices) {
      out_.min = {std::min(out_.min.x, v.position.x), std::min(out_.min.y, v.position.y), std::min(out_.min.z, v.position.z)};
      out_.max = {std::max(out_.max.x, v.position.x), std::max(out_.max.y, v.position.y), std::max(out_.max.z, v.position.z)};
    }
  }
  // The vertices are moved out, so finish() is the last call on a builder. An empty mesh keeps
  // zero bounds.
  return std::move(out_);
}

namespace {

struct Entry {
  std::function<MeshData(const RecipeParams&)> build;
  std::function<std::vector<Vec3>(const RecipeParams&)> hull;
};
std::map<std::string, Entry, std::less<>>& entries() {
  // Made on the first call, so a recipe can register during static initialisation in any order.
  static std::map<std::string, Entry, std::less<>> e;
  return e;
}

MeshData unitBox() {
  MeshBuilder b;
  b.box({}, {1, 1, 1}, {1, 1, 1, 1});
  return b.finish();
}

MeshData build(std::string_view recipe, const RecipeParams* params) {
  auto it = entries().find(recipe);
  if (it == entries().end() || !params) return unitBox();
  return it->second.build(*params);
}

}  // namespace

void addMeshRecipe(const RecipeInfo& info, std::function<MeshData(const RecipeParams&)> make,
                   std::function<std::vector<Vec3>(const RecipeParams&)> hull) {
  RecipeBook::add(info);
  // Registering a name again replaces its generator and hull.
  entries()[info.name] = {std::move(make), std::move(hull)};
}

MeshData buildMesh(const Mesh& mesh) {
  // A dynamic mesh supplies its own triangles, so its recipe is not looked up.
  if (auto* own = dynamic_cast<const DynamicMesh*>(&mesh)) return own->expand();
  const auto params = mesh.decoded(Mesh::kAssetKind);
  return build(mesh.recipe, params.get());
}

MeshData buildMesh(const std::string& recipe, const std::string& paramsJson) {
  const auto params = decodeRecipeText(Mesh::kAssetKind, recipe, paramsJson);
  return build(recipe, params.get());
}

std::vector<Vec3> meshHull(const Mesh& mesh) {
  auto it = entries().find(mesh.recipe);
  // Without a hull the answer is empty, with no box standing in as in build().
  if (it == entries().end() || !it->second.hull) return {};
  const auto params = mesh.decoded(Mesh::kAssetKind);
  return params ? it->second.hull(*params) : std::vector<Vec3>{};
}

}  // namespace bl
