/*
 * Turns the JSON of a sprite file into an asset, taking the model path when the root has "model"
 * and the recipe path otherwise. Each problem is reported with its JSON path and reading carries
 * on, so one pass can report several. The model path returns a sprite even after a failure, so its
 * mesh or materials may be unset.
 */
#include "platform/render/model_sprite.hpp"

#include "platform/core/json_view.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/types.hpp"
#include "platform/render/sprite_recipes.hpp"

namespace bl {

namespace {
constexpr std::size_t kMaxMaterials = 2;  // the lit shader's two slots
}

std::shared_ptr<Asset> readSpriteFile(const JsonView& root, AssetReader& reader) {
  if (!root.is_object() || !root.contains("model")) return readSpriteAsset(root, reader);
  auto s = std::make_shared<ModelSprite>();
  reader.checkKeys(root, "$", {"kind", "model", "size"});
  const JsonView model = root["model"];
  // The reads below look up keys inside the model, so anything but an object ends here.
  if (!model.is_object()) {
    reader.fail("$.model", "expected {\"mesh\": \"meshes/name\", \"materials\": [\"materials/name\"]}");
    return s;
  }
  reader.checkKeys(model, "$.model", {"mesh", "materials"});
  if (!model.contains("mesh"))
    reader.fail("$.model.mesh", "expected a mesh asset path such as \"meshes/car_01\"");
  else
    reader.read(codecOf<std::shared_ptr<Mesh>>(), &s->mesh, model["mesh"], "$.model.mesh");
  const JsonView mats = model["materials"];
  if (!mats.is_array() || mats.empty() || mats.size() > kMaxMaterials)
    reader.fail("$.model.materials", "expected a list of 1 or 2 material asset paths such as [\"materials/car_01\"]");
  else
    reader.read(codecOf<std::vector<std::shared_ptr<Material>>>(), &s->materials, mats, "$.model.materials");
  if (root.contains("size")) {
    reader.read(codecOf<Vec2>(), &s->size, root["size"], "$.size");
    const bool inRange = s->size.x >= 1 && s->size.y >= 1 && s->size.x <= kMaxSpriteSize && s->size.y <= kMaxSpriteSize;
    if (!inRange) {
      reader.fail("$.size", "expected a width and a height in 1.." + std::to_string(static_cast<int>(kMaxSpriteSize)));
      // A size such as 0 by 100 is replaced whole by the default, which must match the one in the
      // header.
      s->size = {360, 260};
    }
  }
  return s;
}

}  // namespace bl
