#pragma once
// Meshes made by code: the engine side of the mesh recipes. The game registers
// each recipe (its parameter table and a function params -> MeshData, and for
// a recipe that can stand for a collider, params -> hull points); the renderer
// and the physics ask for a mesh asset's triangles or hull here.
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/recipe.hpp"

namespace bl {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  // rgb, and in a which colour it takes: 0 its own rgb, 1 the renderer's
  // first material times rgb, 2 its second material times rgb.
  float r, g, b, slot;
};

struct MeshData {
  std::vector<MeshVertex> vertices;  // triangles, three vertices each
  Vec3 min{}, max{};
};

// The paint of a face: rgb and the material slot (see MeshVertex).
struct Paint {
  float r, g, b, slot;
};

// Puts low-poly shapes together; faces point away from the centre of the
// shape being built, whatever the order of their corners.
class MeshBuilder {
 public:
  void tri(Vec3 a, Vec3 b, Vec3 c, Paint p);
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Paint p);
  // An axis-aligned box from its centre and size.
  void box(Vec3 c, Vec3 s, Paint p);
  // A prism of `n` sides around an axis (0 x, 1 y, 2 z) through `centre`,
  // `len` long; the far end's radius is `topScale` times `r`.
  void cylinder(Vec3 centre, float r, float len, int axis, int n, Paint p, float topScale = 1);
  // Stretches everything built so far (normals follow).
  void scale(Vec3 k);
  // The bounds, and the mesh.
  MeshData finish();

 private:
  MeshData out_;
  Vec3 centre_{};
};

// Registers a mesh recipe: its table and its generator, and optionally the
// points of the convex hull a collider of this mesh takes.
void addMeshRecipe(const RecipeInfo& info, std::function<MeshData(const RecipeParams&)> build,
                   std::function<std::vector<Vec3>(const RecipeParams&)> hull = nullptr);
template <class P>
void addMeshRecipe(const RecipeTable<P>& table, MeshData (*build)(const P&),
                   std::vector<Vec3> (*hull)(const P&) = nullptr) {
  addMeshRecipe(table.info(), typedMaker(build), hull ? typedMaker(hull) : nullptr);
}

// The triangles of a mesh asset; a recipe nobody registered is a unit box.
MeshData buildMesh(const Mesh& mesh);
// The same for a recipe given as JSON text (parameters that never went
// through the loader still give a bounded mesh).
MeshData buildMesh(const std::string& recipe, const std::string& paramsJson);
// The hull points of a mesh asset's collider; empty when its recipe has none.
std::vector<Vec3> meshHull(const Mesh& mesh);

}  // namespace bl
