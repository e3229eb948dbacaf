#pragma once
// The component that shows a density map: the surface mesh on its own object's
// mesh filter, the walls on `walls`, one collider path per outline on
// `wallCollider`. Every build replaces all three from the map.
#include <memory>

#include "platform/physics/physics.hpp"
#include "platform/render/dynamic_mesh.hpp"
#include "platform/render/renderers.hpp"
#include "terrain/marching_squares.hpp"


class MeshGenerator : public bl::Component {
  BL_COMPONENT(MeshGenerator)
 public:
  bl::Ref<bl::MeshFilter> walls;
  float wallHeight = 0.5f;
  bl::Ref<bl::PolygonCollider2D> wallCollider;

  void GenerateMesh(const DensityMap& map, float squareSize);
  // What the last build made.
  const TerrainMesh& last() const { return mesh_; }
  int builds() const { return builds_; }

 private:
  TerrainMesh mesh_;
  std::shared_ptr<bl::DynamicMesh> surface_, wallMesh_;
  int builds_ = 0;
};

