#pragma once
// A sprite that is a picture of a mesh: {"kind": "sprite", "model": {"mesh":
// "meshes/car_01", "materials": ["materials/car_01"]}, "size": [360, 260]}.
// The renderer draws the mesh with its materials from a fixed three-quarter
// view (front right, from above) into the sprite atlas the first time an
// image shows it, so a car on an interface page is the same model the level
// drives. Headless runs never draw: there it is only data.
#include <memory>
#include <vector>

#include "platform/core/assets.hpp"
#include "platform/core/recipe.hpp"
#include "platform/render/material.hpp"

namespace bl {

class JsonView;

class ModelSprite : public Sprite {
 public:
  std::shared_ptr<Mesh> mesh;
  // The mesh's material slots, as a mesh renderer takes them (one or two).
  std::vector<std::shared_ptr<Material>> materials;
  Vec2 size{360, 260};  // native size, in interface pixels
};

// Degrees the picture's camera turns from the model's front towards its right,
// and looks down.
constexpr float kModelSpriteYaw = 40;
constexpr float kModelSpritePitch = 30;

// Reads a sprite file: a picture of a model when it has "model", else a
// sprite made by a recipe.
std::shared_ptr<Asset> readSpriteFile(const JsonView& root, AssetReader& reader);

}  // namespace bl
