#pragma once
// The low-poly meshes of the game, built by our code from the recipes in the
// mesh assets: cars, the truck, bays, coins, keys, obstacles and scenery.
#include <string>
#include <vector>

#include "platform/core/math.hpp"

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

// Makes the mesh of a recipe; the parameters are read through the recipe's
// table (see registerMeshRecipes), so any text gives a bounded mesh.
MeshData buildMesh(const std::string& recipe, const std::string& paramsJson);

// Registers the mesh recipes and their parameter tables with the RecipeBook.
void registerMeshRecipes();

}  // namespace bl
