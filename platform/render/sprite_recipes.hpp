#pragma once
// The sprite recipes the renderer draws (shapes made in its shader): their
// parameter tables, and what the renderer needs of one sprite.
#include "platform/core/recipe.hpp"

namespace bl {

// Registers the sprite recipes and their parameter tables with the RecipeBook.
void registerSpriteRecipes();

struct SpriteLook {
  int mode = 0;       // the shader's shape: 0 a plain rectangle
  float corner = 0;   // panel: corner radius as a share of the shorter side
  int kind = 0;       // icon or smiley: which one
};
// What the renderer draws for `sprite`; never throws, whatever its text.
SpriteLook spriteLook(const Sprite& sprite);

}  // namespace bl
