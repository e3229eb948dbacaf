/*
 * Turns a sprite asset into pixels: drawSprite finds the function registered for the asset's
 * recipe, hands it the decoded parameters and checks the image that comes back. Recipes have to be
 * registered through addSpriteRecipe first; an unknown one gives an empty image. paintSprite is a
 * stateless helper that fills an image from a function of the point.
 */
#include "platform/render/sprite_recipes.hpp"

#include "platform/render/model_sprite.hpp"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {
Generators<SpriteImage>& generators() {
  static Generators<SpriteImage> g;
  return g;
}
// One sprite is drawn whole into the atlas; a bigger native size is drawn
// smaller (the renderer scales it anyway).
constexpr int kMaxPixels = 1024;

std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

SpriteImage paintSprite(int width, int height, const std::function<SpriteTexel(Vec2)>& at) {
  SpriteImage img;
  // Each side is held on its own, and `at` sees points of the held size: asking for 2048 x 512
  // gives 1024 x 512.
  img.width = std::clamp(width, 1, kMaxPixels);
  img.height = std::clamp(height, 1, kMaxPixels);
  img.rgba.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4);
  constexpr int kSub = 4;
  const float hw = static_cast<float>(img.width) / 2, hh = static_cast<float>(img.height) / 2;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy)
        for (int sx = 0; sx < kSub; ++sx) {
          const Vec2 p{static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSub - hw,
                       hh - (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSub)};
          const SpriteTexel t = at(p);
          const float c = std::clamp(t.alpha, 0.0f, 1.0f);
          // Weighted by coverage, so the tint of a clear sample does not bleed into the edge.
          r += t.tint.x * c;
          g += t.tint.y * c;
          b += t.tint.z * c;
          a += c;
        }
      constexpr float n = kSub * kSub;
      std::uint8_t* px = &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4];
      // A tint of 1 under full coverage is stored as 128, a tint of 2 as 255.
      px[0] = byte(r / n / 2);
      px[1] = byte(g / n / 2);
      px[2] = byte(b / n / 2);
      px[3] = byte(a / n);
    }
  return img;
}

void addSpriteRecipe(const RecipeInfo& info, std::function<SpriteImage(const RecipeParams&)> draw) {
  generators().add(info, std::move(draw));
}

SpriteImage drawSprite(const Sprite& sprite) {
  const auto* make = generators().find(sprite.recipe);
  const auto params = sprite.decoded(Sprite::kAssetKind);
  if (!make || !params) return {};
  SpriteImage img = (*make)(*params);
  const std::size_t want = static_cast<std::size_t>(std::max(img.width, 0)) * static_cast<std::size_t>(std::max(img.height, 0)) * 4;
  // Code that goes by width and height would read past the end of a buffer shorter than they say.
  if (img.width <= 0 || img.height <= 0 || img.width > kMaxPixels || img.height > kMaxPixels || img.rgba.size() != want)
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
  // A size left at its default does not count, and `size` is then untouched.
  if (!p || !p->given("size")) return false;
  size = p->size;
  return true;
}

}  // namespace bl
