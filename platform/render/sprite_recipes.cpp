#include "platform/render/sprite_recipes.hpp"

namespace bl {

namespace {
// Native sizes in interface pixels: the reference screen is 1080 wide.
constexpr double kMaxSpriteSize = 4096;

struct Shape {
  const char* name;
  int mode;
  int kinds;  // how many variants the shader draws (0: none)
};
// Modes as the flat shader numbers them.
constexpr Shape kShapes[] = {
    {"panel", 3, 0}, {"circle", 4, 0}, {"star", 5, 0},   {"coin", 6, 0},
    {"chest", 7, 0}, {"smiley", 8, 2}, {"icon", 9, 6},  // 0 play, 1 retry, 2 settings, 3 skip, 4 close, 5 lock
};
}  // namespace

void registerSpriteRecipes() {
  using P = RecipeParam;
  for (const Shape& s : kShapes) {
    RecipeInfo r{Sprite::kAssetKind, s.name, {P::vec2("size", {100, 100}, 1, kMaxSpriteSize)}};
    if (s.kinds) r.params.push_back(P::integer("kind", 0, 0, s.kinds - 1));
    if (std::string(s.name) == "panel") r.params.push_back(P::number("corner", 0.2, 0, 0.5));
    RecipeBook::add(std::move(r));
  }
}

SpriteLook spriteLook(const Sprite& sprite) {
  static const bool registered = (registerSpriteRecipes(), true);
  (void)registered;
  SpriteLook look;
  for (const Shape& s : kShapes)
    if (sprite.recipe == s.name) look.mode = s.mode;
  if (look.mode == 0) return look;
  const RecipeValues p = recipeValues(Sprite::kAssetKind, sprite.recipe, sprite.paramsJson);
  look.corner = static_cast<float>(p.number("corner"));
  look.kind = p.integer("kind");
  return look;
}

}  // namespace bl
