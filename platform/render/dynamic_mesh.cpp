/*
 * Holds an indexed mesh and expands it into plain triangles for drawing. Each change takes a fresh
 * number from one shared counter, which the renderer compares with the one it uploaded. New
 * vertices drop the normals, so recalculateNormals() belongs after both vertices and triangles are
 * set; without it expand() shades each face flat. Indices are checked when used, not when set.
 */
#include "platform/render/dynamic_mesh.hpp"

#include <algorithm>
#include <atomic>

namespace bl {

namespace {
// Starts at 1 because the renderer uses version 0 for meshes that are not dynamic.
std::atomic<std::uint64_t> nextVersion{1};
}

DynamicMesh::DynamicMesh() {
  recipe = "dynamic";
  touch();
}

void DynamicMesh::touch() { version_ = nextVersion.fetch_add(1); }

void DynamicMesh::setVertices(std::vector<Vec3> v) {
  vertices_ = std::move(v);
  // Old normals would pass the size check in expand() whenever the new vertex count happened to be
  // the same.
  normals_.clear();
  touch();
}

void DynamicMesh::setTriangles(std::vector<int> indices) {
  triangles_ = std::move(indices);
  touch();
}

void DynamicMesh::assign(const std::vector<Vec3>& v, const std::vector<int>& indices) {
  vertices_.assign(v.begin(), v.end());
  triangles_.assign(indices.begin(), indices.end());
  normals_.clear();
  touch();
}

void DynamicMesh::recalculateNormals() {
  normals_.assign(vertices_.size(), Vec3{});
  const int n = static_cast<int>(vertices_.size());
  // Leftover indices are ignored: seven make two triangles.
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    const int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
    // Left unnormalized, its length is twice the triangle's area, so larger faces weigh more in
    // the sum.
    const Vec3 face = cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    normals_[a] += face;
    normals_[b] += face;
    normals_[c] += face;
  }
  // Vertices without a usable triangle have a zero sum and get a fixed normal.
  for (Vec3& v : normals_) v = v.sqrLength() > 0 ? v.normalized() : Vec3{0, 0, -1};
  touch();
}

MeshData DynamicMesh::expand() const {
  MeshData out;
  const int n = static_cast<int>(vertices_.size());
  out.vertices.reserve(triangles_.size());
  bool first = true;
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    const int idx[3] = {triangles_[i], triangles_[i + 1], triangles_[i + 2]};
    if (std::any_of(idx, idx + 3, [n](int k) { return k < 0 || k >= n; })) continue;
    Vec3 face = cross(vertices_[idx[1]] - vertices_[idx[0]], vertices_[idx[2]] - vertices_[idx[0]]);
    face = face.sqrLength() > 0 ? face.normalized() : Vec3{0, 0, -1};
    for (int k : idx) {
      const Vec3 p = vertices_[k];
      const Vec3 nrm = normals_.size() == vertices_.size() ? normals_[k] : face;
      // In the lit shader a colour alpha of 1 selects the first material.
      out.vertices.push_back({p, nrm, 1, 1, 1, 1});
      if (first) {
        // The first point seeds the bounds, so they hold only vertices actually drawn.
        out.min = out.max = p;
        first = false;
      }
      out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y), std::min(out.min.z, p.z)};
      out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y), std::max(out.max.z, p.z)};
    }
  }
  return out;
}

}  // namespace bl
