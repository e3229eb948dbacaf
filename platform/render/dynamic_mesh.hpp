#pragma once
// A mesh whose vertices and triangle indices are set by code and may be
// replaced every frame (terrain that is cut while the finger moves). Each
// change gives it a new version, unique across all meshes, so that the
// renderer uploads it again only when it changed.
#include <cstdint>
#include <vector>

#include "platform/core/recipe.hpp"
#include "platform/render/mesh_builder.hpp"

namespace bl {

class DynamicMesh : public Mesh {
 public:
  DynamicMesh();
  void setVertices(std::vector<Vec3> v);
  void setTriangles(std::vector<int> indices);  // three per triangle
  // Replaces both at once (one new version), keeping the storage.
  void assign(const std::vector<Vec3>& v, const std::vector<int>& indices);
  // One normal per vertex, the mean of its triangles' faces (cross(b - a, c - a)).
  void recalculateNormals();

  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  const std::vector<Vec3>& normals() const { return normals_; }
  std::uint64_t version() const { return version_; }
  // The triangles as the renderer draws them: three vertices each, coloured by
  // the renderer's first material. Indices out of range are skipped.
  MeshData expand() const;

 private:
  void touch();
  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
  std::vector<Vec3> normals_;
  std::uint64_t version_ = 0;
};

}  // namespace bl
