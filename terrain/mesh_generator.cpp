#include "terrain/mesh_generator.hpp"


const bl::TypeInfo& MeshGenerator::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<MeshGenerator>("MeshGenerator")
                                       .field("walls", &MeshGenerator::walls)
                                       .field("wallHeight", &MeshGenerator::wallHeight).range(0, 1e4)
                                       .field("wallCollider", &MeshGenerator::wallCollider)
                                       .build();
  return info;
}

void MeshGenerator::GenerateMesh(const DensityMap& map, float squareSize) {
  buildTerrainMesh(map, squareSize, wallHeight, mesh_);
  ++builds_;
  // The meshes are kept and their data replaced: the renderer sees a new
  // version and uploads it again, with no new mesh per cut.
  if (!surface_) surface_ = std::make_shared<bl::DynamicMesh>();
  surface_->assign(mesh_.vertices, mesh_.triangles);
  surface_->recalculateNormals();
  if (auto* filter = getComponent<bl::MeshFilter>()) filter->mesh = surface_;
  if (bl::PolygonCollider2D* c = wallCollider.get()) c->setPaths(mesh_.paths);
  if (!wallMesh_) wallMesh_ = std::make_shared<bl::DynamicMesh>();
  wallMesh_->assign(mesh_.wallVertices, mesh_.wallTriangles);
  wallMesh_->recalculateNormals();
  if (bl::MeshFilter* w = walls.get()) w->mesh = wallMesh_;
}

