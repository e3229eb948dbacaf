/*
 * Keeps a registry of sprite painters, runs the one a sprite's recipe names, and passes its image
 * on only if dimensions and pixel data agree.
 */
#include "platform/render/sprite_recipes.hpp"

#include "platform/render/model_sprite.hpp"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {
Generators<SpriteImage>& generators() {
  // Built on the first call, so a registration made during static initialisation finds it ready.
  static Generators<SpriteImage> g;
  return g;
}
thread_local float t_paintScale = 1;
}  // namespace

float spritePaintScale() { return t_paintScale; }
// Nested scopes must end in reverse order, since each puts back the scale it found.
SpritePaintScale::SpritePaintScale(float scale) : before_(t_paintScale) { t_paintScale = std::clamp(scale, 0.01f, 1.0f); }
SpritePaintScale::~SpritePaintScale() { t_paintScale = before_; }

void addSpriteRecipe(const RecipeInfo& info, std::function<SpriteImage(const RecipeParams&)> draw) {
  generators().add(info, std::move(draw));
}

SpriteImage drawSprite(const Sprite& sprite) {
  const auto* make = generators().find(sprite.recipe);
  const auto params = sprite.decoded(Sprite::kAssetKind);
  if (!make || !params) return {};
  SpriteImage img = (*make)(*params);
  // Four values a pixel, so 64 x 32 needs 8192; negative sides count as 0, or the casts would wrap
  // to huge numbers.
  const std::size_t want = static_cast<std::size_t>(std::max(img.width, 0)) * static_cast<std::size_t>(std::max(img.height, 0)) * 4;
  if (img.width <= 0 || img.height <= 0 || img.width > kMaxSpritePixels || img.height > kMaxSpritePixels || img.rgba.size() != want)
    return {};
  return img;
}

bool spriteNativeSize(const Sprite& sprite, Vec2& size) {
  if (const auto* picture = dynamic_cast<const ModelSprite*>(&sprite)) {
    size = picture->size;
    return true;
  }
  const auto params = sprite.decoded(Sprite::kAssetKind);
  const auto* p = dynamic_cast<const SpriteParams*>(params.get());
  // On false, `size` stays as the caller had it.
  if (!p || !p->given("size")) return false;
  size = p->size;
  return true;
}

}  // namespace bl
