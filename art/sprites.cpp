// The interface's sprites, drawn once into the renderer's atlas: panels,
// discs, coins, stars, the chest, smileys and icons. A new kind is a params
// struct, a function that paints it, and one line in registerSprites.
//
// Shapes are signed distances in pixels from the sprite's centre (y up):
// below zero is inside.
#include <algorithm>
#include <cmath>

#include "art/art.hpp"
#include "platform/render/sprite_recipes.hpp"

namespace bayline {
namespace {

using bl::SpriteImage;
using bl::SpriteParams;
using bl::SpriteTexel;
using bl::Vec2;
using bl::Vec3;

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// A box of half size `b` with corners rounded by `r`.
float box(Vec2 p, Vec2 b, float r) {
  const float qx = std::fabs(p.x) - b.x + r, qy = std::fabs(p.y) - b.y + r;
  return length({std::max(qx, 0.0f), std::max(qy, 0.0f)}) + std::min(std::max(qx, qy), 0.0f) - r;
}

float segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 pa{p.x - a.x, p.y - a.y}, ba{b.x - a.x, b.y - a.y};
  const float h = std::clamp((pa.x * ba.x + pa.y * ba.y) / (ba.x * ba.x + ba.y * ba.y), 0.0f, 1.0f);
  return length({pa.x - ba.x * h, pa.y - ba.y * h});
}

// A triangle pointing right, its corners `r` from the centre.
float triangle(Vec2 p, float r) {
  const Vec2 a{r, 0}, b{-0.5f * r, 0.87f * r}, c{-0.5f * r, -0.87f * r};
  const float d = std::min(std::min(segment(p, a, b), segment(p, b, c)), segment(p, c, a));
  auto leftOf = [&](Vec2 from, Vec2 to) {
    return (p.x - from.x) * -(to.y - from.y) + (p.y - from.y) * (to.x - from.x) >= 0;
  };
  return leftOf(a, b) && leftOf(b, c) && leftOf(c, a) ? -d : d;
}

SpriteTexel inside(float d, Vec3 tint = {1, 1, 1}) { return {tint, d < 0 ? 1.0f : 0.0f}; }

// Pixels to draw for a native size: at least 128 on the shorter side, so that
// small icons stay sharp on large screens.
int pixels(float native, float shorter) {
  const float k = shorter < 128 ? 128 / std::max(shorter, 1.0f) : 1.0f;
  return static_cast<int>(std::lround(native * k));
}

// A square sprite of the shorter native side, drawn from a distance field
// whose `half` is half that side.
template <class F>
SpriteImage square(const SpriteParams& p, F shape) {
  const float side = std::min(p.size.x, p.size.y);
  const int n = pixels(side, side);
  const float half = static_cast<float>(n) / 2;
  SpriteImage img = bl::paintSprite(n, n, [&](Vec2 q) { return shape(q, half); });
  img.fit = bl::SpriteFit::Square;
  return img;
}

struct Panel : SpriteParams {
  float corner = 0.2f;  // the corner radius as a share of the shorter side
};
struct Plain : SpriteParams {};
struct Smiley : SpriteParams {
  int kind = 0;  // 0 happy, 1 sad, 2 dizzy, 3 worried
};
struct Banner : SpriteParams {
  int kind = 0;  // 0 a ribbon with notched ends, 1 a pill with pointed ends
};
struct Icon : SpriteParams {
  int kind = 0;  // 0 play, 1 retry, 2 settings, 3 skip, 4 close, 5 lock
};

// A rounded panel, a little darker at the bottom; its corners keep their
// shape at any size.
SpriteImage panel(const Panel& p) {
  constexpr int n = 256;
  const float r = p.corner * n, h = n / 2.0f;
  // Its corners show as large as the panel makes them, whatever the screen:
  // painted whole, as the only sprite that is.
  const bl::SpritePaintScale whole(1);
  SpriteImage img = bl::paintSprite(n, n, [&](Vec2 q) { return inside(box(q, {h, h}, r)); });
  img.fit = bl::SpriteFit::Slices;
  img.border = p.corner;
  img.shadeBottom = 0.88f;
  return img;
}

SpriteImage circle(const Plain& p) {
  return square(p, [](Vec2 q, float half) { return inside(length(q) - half); });
}

// A coin: a lighter face inside a golden rim.
SpriteImage coin(const Plain& p) {
  return square(p, [](Vec2 q, float half) {
    const Vec3 tint = length(q) < half * 0.72f ? Vec3{1.08f, 1.02f, 0.8f} : Vec3{0.85f, 0.72f, 0.3f};
    return inside(length(q) - half, tint);
  });
}

// Five rounded points.
SpriteImage star(const Plain& p) {
  return square(p, [](Vec2 q, float half) {
    const float k = 0.5f + 0.5f * std::cos(5 * std::atan2(q.x, q.y));
    const float r = half * (0.45f + 0.55f * std::pow(k, 2.5f));
    return inside(length(q) - r);
  });
}

// A chest: a body, a lid, a band and a lock; it stretches with its image.
SpriteImage chest(const Plain& p) {
  const int w = pixels(p.size.x, std::min(p.size.x, p.size.y)), h = pixels(p.size.y, std::min(p.size.x, p.size.y));
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  return bl::paintSprite(w, h, [&](Vec2 q) {
    const float body = box({q.x, q.y + 0.12f * H}, {0.46f * W, 0.32f * H}, 0.06f * H);
    const float lid = box({q.x, q.y - 0.28f * H}, {0.49f * W, 0.14f * H}, 0.1f * H);
    Vec3 tint = lid < body ? Vec3{1.12f, 1.12f, 1.12f} : Vec3{0.9f, 0.9f, 0.9f};
    if (std::fabs(q.y - 0.12f * H) < 0.035f * H) tint = {0.35f, 0.28f, 0.2f};
    if (box({q.x, q.y - 0.06f * H}, {0.07f * W, 0.09f * H}, 0.02f * H) < 0) tint = {1.3f, 1.15f, 0.5f};
    return inside(std::min(body, lid), tint);
  });
}

// The chest opened: the same body, its lid thrown back, a heap of coins in
// it and a soft glow behind; tinted like the closed chest, so that one image
// colour serves both.
SpriteImage chestOpen(const Plain& p) {
  const int w = pixels(p.size.x, std::min(p.size.x, p.size.y)), h = pixels(p.size.y, std::min(p.size.x, p.size.y));
  const float W = static_cast<float>(w), H = static_cast<float>(h);
  return bl::paintSprite(w, h, [&](Vec2 q) -> SpriteTexel {
    const Vec3 gold{1.4f, 1.8f, 1.4f}, bright{1.6f, 2.0f, 2.0f};
    const float body = box({q.x, q.y + 0.2f * H}, {0.46f * W, 0.26f * H}, 0.06f * H);
    if (body < 0) {
      Vec3 tint{0.9f, 0.9f, 0.9f};
      if (std::fabs(q.y + 0.02f * H) < 0.03f * H) tint = {0.35f, 0.28f, 0.2f};  // the band
      if (box({q.x, q.y + 0.08f * H}, {0.07f * W, 0.08f * H}, 0.02f * H) < 0) tint = gold;  // the lock plate
      return {tint, 1};
    }
    // Coins heaped above the rim: a row of discs over a low mound.
    const float mound = length({q.x / (0.42f * W), (q.y - 0.04f * H) / (0.16f * H)}) - 1;
    float discs = 1e9f;
    for (int i = -2; i <= 2; ++i) {
      const float cx = static_cast<float>(i) * 0.14f * W, cy = 0.17f * H - 0.025f * H * static_cast<float>(i * i);
      discs = std::min(discs, length({q.x - cx, (q.y - cy) * 1.5f}) - 0.09f * H);
    }
    const float heap = std::min(mound, discs);
    if (heap < 0) return {heap > -0.02f * H ? Vec3{1.05f, 1.2f, 0.9f} : gold, 1};
    // The lid, thrown back: its inside faces us, wider at the top.
    const float spread = 1 + 0.6f * std::max(0.0f, (q.y - 0.12f * H) / H);
    const float lid = box({q.x / spread, q.y - 0.33f * H}, {0.44f * W, 0.14f * H}, 0.05f * H);
    if (lid < 0) return {lid > -0.035f * H ? Vec3{1.12f, 1.12f, 1.12f} : Vec3{0.55f, 0.45f, 0.4f}, 1};
    // Sparkles and a glow above the coins.
    auto sparkle = [&](Vec2 c, float r) {
      const Vec2 d{std::fabs(q.x - c.x), std::fabs(q.y - c.y)};
      return std::sqrt(d.x) + std::sqrt(d.y) - std::sqrt(r);
    };
    if (std::min(sparkle({-0.3f * W, 0.36f * H}, 0.06f * H), sparkle({0.33f * W, 0.3f * H}, 0.045f * H)) < 0)
      return {bright, 1};
    const float glow = 1 - length({q.x / (0.5f * W), (q.y - 0.1f * H) / (0.4f * H)});
    return {bright, std::clamp(glow, 0.0f, 1.0f) * 0.6f};
  });
}

// A face: happy (kind 0), sad (1), dizzy with crossed eyes (2) or worried,
// with raised brows and a small round mouth (3).
SpriteImage smiley(const Smiley& p) {
  const int kind = p.kind;
  return square(p, [kind](Vec2 q, float half) {
    const Vec2 e{0.32f * half, 0.22f * half};
    const Vec2 left{q.x + e.x, q.y - e.y}, right{q.x - e.x, q.y - e.y};
    float eyes = std::min(length(left), length(right)) - 0.11f * half;
    float mouth;
    if (kind == 2) {
      const float k = 0.11f * half, w = 0.045f * half;
      auto cross = [&](Vec2 c) { return std::min(segment(c, {-k, -k}, {k, k}), segment(c, {-k, k}, {k, -k})) - w; };
      eyes = std::min(cross(left), cross(right));
      // A wavy line.
      const float y = q.y + 0.42f * half - 0.06f * half * std::sin(q.x / half * 9.0f);
      mouth = std::max(std::fabs(y) - 0.05f * half, std::fabs(q.x) - 0.42f * half);
    } else if (kind == 3) {
      mouth = std::fabs(length({q.x, q.y + 0.42f * half}) - 0.13f * half) - 0.05f * half;
      const float brows = std::min(segment(q, {-0.48f * half, 0.42f * half}, {-0.18f * half, 0.52f * half}),
                                   segment(q, {0.48f * half, 0.42f * half}, {0.18f * half, 0.52f * half})) -
                          0.045f * half;
      eyes = std::min(eyes, brows);
    } else {
      const bool sad = kind == 1;
      const Vec2 m{q.x, q.y - (sad ? -0.55f * half : -0.05f * half)};
      mouth = std::fabs(length(m) - 0.45f * half) - 0.06f * half;
      mouth = std::max(mouth, (sad ? -1.0f : 1.0f) * m.y);
    }
    const Vec3 tint = std::min(eyes, mouth) < 0 ? Vec3{0.2f, 0.15f, 0.1f} : Vec3{1, 1, 1};
    return inside(length(q) - half, tint);
  });
}

// A caption banner, stretched over its rectangle: a ribbon with notched ends
// (kind 0) or a pill with pointed ends (kind 1); lighter along its top.
SpriteImage banner(const Banner& p) {
  const int w = pixels(p.size.x, std::min(p.size.x, p.size.y)), h = pixels(p.size.y, std::min(p.size.x, p.size.y));
  const int kind = p.kind;
  const float hw = static_cast<float>(w) / 2, hh = static_cast<float>(h) / 2;
  SpriteImage img = bl::paintSprite(w, h, [&](Vec2 q) {
    float d;
    const float tip = 0.9f * hh;  // how far the ends reach in
    const float ax = std::fabs(q.x), ay = std::fabs(q.y);
    if (kind == 0) {
      // A band with a V cut into each end.
      const float body = std::max(ax - hw, ay - 0.8f * hh);
      const float notch = (hw - ax) - (tip - ay * tip / (0.8f * hh));
      d = std::max(body, -notch);
    } else {
      // A band whose ends come to a point.
      const float body = std::max(ax - (hw - tip), ay - 0.8f * hh);
      const float point = (ax - (hw - tip)) / tip * 0.8f * hh + ay - 0.8f * hh;
      d = ax > hw - tip ? std::max(point, ax - hw) : body;
    }
    const float light = q.y > 0.25f * hh ? 1.15f : 1.0f;
    return inside(d, {light, light, light});
  });
  img.fit = bl::SpriteFit::Stretch;
  return img;
}

float iconShape(int kind, Vec2 p, float half) {
  switch (kind) {
    case 0:  // play
      return triangle(p, 0.8f * half);
    case 1: {  // retry: a ring with a gap at the top right and an arrow head
      const float ring = std::fabs(length(p) - 0.62f * half) - 0.14f * half;
      const float d = std::max(ring, p.x > 0 && p.y > 0 ? 1.0f : -1.0f);
      const Vec2 a{p.x - 0.62f * half, p.y - 0.15f * half};
      return std::min(d, triangle({-a.y, a.x}, 0.32f * half));
    }
    case 2: {  // settings: a cog
      const float r = half * (0.68f + 0.14f * (std::cos(8 * std::atan2(p.y, p.x)) >= 0 ? 1.0f : 0.0f));
      return std::max(length(p) - r, -(length(p) - 0.28f * half));
    }
    case 3:  // skip: two triangles
      return std::min(triangle({p.x + 0.35f * half, p.y}, 0.55f * half), triangle({p.x - 0.35f * half, p.y}, 0.55f * half));
    case 4: {  // close: a cross
      const float w = 0.13f * half, k = 0.6f * half;
      return std::min(segment(p, {-k, -k}, {k, k}), segment(p, {-k, k}, {k, -k})) - w;
    }
    default: {  // lock: a body and a shackle
      const float shackle = std::max(std::fabs(length({p.x, p.y - 0.2f * half}) - 0.38f * half) - 0.1f * half, -(p.y - 0.2f * half));
      return std::min(box({p.x, p.y + 0.3f * half}, {0.6f * half, 0.45f * half}, 0.1f * half), shackle);
    }
  }
}

SpriteImage icon(const Icon& p) {
  const int kind = p.kind;
  return square(p, [kind](Vec2 q, float half) { return inside(iconShape(kind, q, half)); });
}

template <class P>
bl::RecipeTable<P> sprite(const char* name) {
  return bl::RecipeTable<P>(bl::Sprite::kAssetKind, name);
}

}  // namespace

void registerSprites() {
  using bl::addSpriteRecipe;
  addSpriteRecipe(sprite<Panel>("panel").param("corner", &Panel::corner, 0, 0.5), &panel);
  addSpriteRecipe(sprite<Plain>("circle"), &circle);
  addSpriteRecipe(sprite<Plain>("coin"), &coin);
  addSpriteRecipe(sprite<Plain>("star"), &star);
  addSpriteRecipe(sprite<Plain>("chest"), &chest);
  addSpriteRecipe(sprite<Plain>("chest_open"), &chestOpen);
  addSpriteRecipe(sprite<Smiley>("smiley").param("kind", &Smiley::kind, 0, 3), &smiley);
  addSpriteRecipe(sprite<Banner>("banner").param("kind", &Banner::kind, 0, 1), &banner);
  addSpriteRecipe(sprite<Icon>("icon").param("kind", &Icon::kind, 0, 5), &icon);
}

}  // namespace bayline
