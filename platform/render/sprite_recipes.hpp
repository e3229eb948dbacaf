#pragma once
// Sprites made by code: the engine side of the sprite recipes. The game
// registers each recipe (its parameter table and a function params -> pixels);
// the renderer draws a sprite's pixels once into its texture atlas and draws
// images as textured quads from there.
#include <algorithm>
#include <cmath>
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
// One sprite is drawn whole into the atlas; a bigger native size is drawn
// smaller (the renderer scales it anyway).
constexpr int kMaxSpritePixels = 1024;

// What a painted sprite's pixels are against the pixels its recipe asks for:
// the renderer paints sprites about as large as the screen shows them (half
// their native size in a 540 x 960 window), not larger. It is 1 but while
// the renderer paints (see SpritePaintScale).
float spritePaintScale();
// Sets the paint scale for as long as it lives, on this thread.
class SpritePaintScale {
 public:
  explicit SpritePaintScale(float scale);
  ~SpritePaintScale();
  SpritePaintScale(const SpritePaintScale&) = delete;
  SpritePaintScale& operator=(const SpritePaintScale&) = delete;

 private:
  float before_;
};

// Draws `width` x `height` pixels from a function of the point, in pixels from
// the centre with y up, at the paint scale: the picture has that share of the
// pixels a side and the same shape. Each pixel averages 4 x 4 samples, for
// smooth edges.
// Most pixels lie wholly inside or outside a shape: when the four corner
// samples of a pixel agree, it takes their value without the other twelve.
// (A template, so that the shape is inlined: painting is most of a page's
// first showing.)
template <class F>
SpriteImage paintSprite(int width, int height, F&& at) {
  SpriteImage img;
  const int askedW = std::clamp(width, 1, kMaxSpritePixels), askedH = std::clamp(height, 1, kMaxSpritePixels);
  const float scale = spritePaintScale();
  img.width = std::clamp(static_cast<int>(std::lround(static_cast<float>(askedW) * scale)), 1, askedW);
  img.height = std::clamp(static_cast<int>(std::lround(static_cast<float>(askedH) * scale)), 1, askedH);
  img.rgba.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4);
  constexpr int kSub = 4;
  constexpr float kStep = 1.0f / kSub;
  const float hw = static_cast<float>(img.width) / 2, hh = static_cast<float>(img.height) / 2;
  // The recipe's pixels a painted pixel spans (exactly 1 at full size).
  const float kx = static_cast<float>(askedW) / static_cast<float>(img.width);
  const float ky = static_cast<float>(askedH) / static_cast<float>(img.height);
  auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  auto same = [](const SpriteTexel& a, const SpriteTexel& b) {
    return a.alpha == b.alpha && a.tint.x == b.tint.x && a.tint.y == b.tint.y && a.tint.z == b.tint.z;
  };
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const float px = static_cast<float>(x) - hw, py = hh - static_cast<float>(y);
      auto sample = [&](int sx, int sy) {
        return at(Vec2{(px + (static_cast<float>(sx) + 0.5f) * kStep) * kx, (py - (static_cast<float>(sy) + 0.5f) * kStep) * ky});
      };
      const SpriteTexel c00 = sample(0, 0), c30 = sample(kSub - 1, 0), c03 = sample(0, kSub - 1),
                        c33 = sample(kSub - 1, kSub - 1);
      float r, g, b, a;
      if (same(c00, c30) && same(c00, c03) && same(c00, c33)) {
        a = std::clamp(c00.alpha, 0.0f, 1.0f);
        r = c00.tint.x * a;
        g = c00.tint.y * a;
        b = c00.tint.z * a;
      } else {
        r = g = b = a = 0;
        for (int sy = 0; sy < kSub; ++sy)
          for (int sx = 0; sx < kSub; ++sx) {
            const bool corner = (sx == 0 || sx == kSub - 1) && (sy == 0 || sy == kSub - 1);
            const SpriteTexel t = !corner ? sample(sx, sy) : sy == 0 ? (sx == 0 ? c00 : c30) : (sx == 0 ? c03 : c33);
            const float c = std::clamp(t.alpha, 0.0f, 1.0f);
            r += t.tint.x * c;
            g += t.tint.y * c;
            b += t.tint.z * c;
            a += c;
          }
        constexpr float n = kSub * kSub;
        r /= n;
        g /= n;
        b /= n;
        a /= n;
      }
      std::uint8_t* out = &img.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4];
      out[0] = byte(r / 2);
      out[1] = byte(g / 2);
      out[2] = byte(b / 2);
      out[3] = byte(a);
    }
  return img;
}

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
