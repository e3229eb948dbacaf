// The game's recipes through the asset store: parameters decoded once at load
// and kept with the asset, generators reached by name, sprites as pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/audio.hpp"
#include "platform/core/json_view.hpp"
#include "platform/core/loader.hpp"
#include "platform/render/mesh_builder.hpp"
#include "platform/render/sprite_recipes.hpp"
#include "tests/support/probe.hpp"

namespace {

template <class T>
std::shared_ptr<T> load(bl::AssetStore& store, const char* path) {
  std::vector<bl::LoadError> errors;
  auto a = std::dynamic_pointer_cast<T>(store.asset(T::kAssetKind, path, errors));
  for (auto& e : errors) ADD_FAILURE() << e.format();
  return a;
}

struct Recipes : ::testing::Test {
  Recipes() { test::registerTestTypes(); }
  bl::AssetStore store{BAYLINE_ASSET_DIR};
};

TEST_F(Recipes, ParametersAreDecodedOnceAndKeptWithTheAsset) {
  auto panel = load<bl::Sprite>(store, "sprites/panel");
  ASSERT_TRUE(panel && panel->params);
  auto* p = dynamic_cast<const bl::SpriteParams*>(panel->params.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size.x, 300);
  EXPECT_EQ(p->size.y, 120);
  // Changing the text afterwards changes nothing: the generators read the decoded struct.
  panel->paramsJson = R"({"size": [1, 1]})";
  bl::Vec2 size;
  ASSERT_TRUE(bl::spriteNativeSize(*panel, size));
  EXPECT_EQ(size.x, 300);
  auto coin = load<bl::Mesh>(store, "meshes/coin");
  ASSERT_TRUE(coin && coin->params);
  EXPECT_FALSE(bl::buildMesh(*coin).vertices.empty());
  EXPECT_FALSE(bl::meshHull(*coin).empty()) << "a cylinder gives its collider a hull";
}

// Every sprite the game ships draws once into bounded pixels that cover part,
// not all, of a square (the panel fills its slices).
TEST_F(Recipes, EveryShippedSpriteDrawsPixels) {
  for (const char* name : {"panel", "circle", "coin", "star", "chest", "smiley_happy", "smiley_sad", "icon_play",
                           "icon_retry", "icon_settings", "icon_skip", "icon_close", "icon_lock"}) {
    auto s = load<bl::Sprite>(store, (std::string("sprites/") + name).c_str());
    ASSERT_TRUE(s) << name;
    const bl::SpriteImage img = bl::drawSprite(*s);
    ASSERT_GT(img.width, 0) << name;
    ASSERT_EQ(img.rgba.size(), static_cast<std::size_t>(img.width) * img.height * 4) << name;
    auto alpha = [&](int x, int y) { return img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0) << name << ": the top-left corner is clear (rounded or outside the shape)";
    std::size_t covered = 0, partial = 0;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        covered += alpha(x, y) == 255;
        partial += alpha(x, y) > 0 && alpha(x, y) < 255;
      }
    EXPECT_GT(covered, img.rgba.size() / 4 / 10) << name;
    EXPECT_GT(partial, 0u) << name << ": edges are smooth";
  }
}

// A recipe the game adds is checked by the loader against its own table, with
// no change to the engine.
struct Ring : bl::SpriteParams {
  float thickness = 0.2f;
};
bl::SpriteImage ring(const Ring& p) {
  return bl::paintSprite(64, 64, [&](bl::Vec2 q) {
    const float r = std::sqrt(q.x * q.x + q.y * q.y);
    return bl::SpriteTexel{{1, 1, 1}, r < 32 && r > 32 * (1 - p.thickness) ? 1.0f : 0.0f};
  });
}

TEST_F(Recipes, ANewRecipeIsCheckedByItsTable) {
  bl::addSpriteRecipe(bl::RecipeTable<Ring>(bl::Sprite::kAssetKind, "ring").param("thickness", &Ring::thickness, 0.01, 1),
                      &ring);
  std::vector<bl::RecipeProblem> problems;
  auto p = bl::decodeRecipeText(bl::Sprite::kAssetKind, "ring", R"({"thickness": 0.5, "size": [10, 10]})");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(dynamic_cast<const Ring&>(*p).thickness, 0.5f);
  const bl::RecipeInfo* info = bl::RecipeBook::find(bl::Sprite::kAssetKind, "ring");
  ASSERT_NE(info, nullptr);
  rapidjson::Document doc;
  doc.Parse(R"({"thicknes": 0.5, "thickness": 3})");
  (void)bl::decodeRecipe(*info, bl::JsonView(&doc), &problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].path, "$.params.thicknes");
  EXPECT_EQ(problems[0].message, "the sprite recipe 'ring' has no parameter 'thicknes'; it takes: size, thickness");
  EXPECT_EQ(problems[1].message, "expected a number in 0.01..1, found 3");
}

}  // namespace
