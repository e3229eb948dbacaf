#pragma once
// Sprites made by code: the engine side of the sprite recipes. The game
// registers each recipe (its parameter table and a function params -> pixels);
// the renderer draws a sprite's pixels once into its texture atlas and draws
// images as textured quads from there.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/recipe.hpp"

namespace bl {

// What every sprite recipe takes: its native size in interface pixels (the
// reference screen is 1080 wide). addSpriteRecipe adds it to every table.
struct SpriteParams : RecipeParams {
  Vec2 size{100, 100};
};
constexpr double kMaxSpriteSize = 4096;

// How the pixels cover an image's rectangle.
enum class SpriteFit {
  Stretch,  // to the whole rectangle
  Square,   // a square of the shorter side, centred; the rest stays clear
  Slices,   // nine slices: corners of `border` times the shorter side keep their shape
  Contain,  // the whole sprite at its own aspect, as large as fits, centred
};

struct SpriteImage {
  int width = 0, height = 0;
  // Rows from the top, four bytes a pixel: the colour that multiplies the
  // image's colour, at half strength (255 is twice the image's colour) and
  // premultiplied by coverage, then the coverage.
  std::vector<std::uint8_t> rgba;
  SpriteFit fit = SpriteFit::Stretch;
  float border = 0;  // Slices: the corner size as a share of the shorter side
  // Shading from top to bottom of the drawn rectangle (whatever its height):
  // the colour is multiplied by 1 at the top and this at the bottom, easing.
  float shadeBottom = 1;
};

// The colour (a multiplier of the image's colour, up to 2) and coverage of a
// point of a sprite.
struct SpriteTexel {
  Vec3 tint{1, 1, 1};
  float alpha = 0;
};
// Draws `width` x `height` pixels from a function of the point, in pixels from
// the centre with y up; each pixel averages 4 x 4 samples, for smooth edges.
SpriteImage paintSprite(int width, int height, const std::function<SpriteTexel(Vec2)>& at);

void addSpriteRecipe(const RecipeInfo& info, std::function<SpriteImage(const RecipeParams&)> draw);
template <class P>
void addSpriteRecipe(RecipeTable<P> table, SpriteImage (*draw)(const P&)) {
  static_assert(std::is_base_of_v<SpriteParams, P>, "sprite parameters derive from SpriteParams");
  RecipeInfo info = table.param("size", &SpriteParams::size, 1, kMaxSpriteSize).info();
  // The size comes first, as in the files.
  std::rotate(info.params.begin(), info.params.end() - 1, info.params.end());
  addSpriteRecipe(info, typedMaker(draw));
}

// The pixels of a sprite asset; empty for a recipe nobody registered.
SpriteImage drawSprite(const Sprite& sprite);
// The native size a sprite's file gives, if it gives one.
bool spriteNativeSize(const Sprite& sprite, Vec2& size);

}  // namespace bl
