#pragma once
// Art and sound are made by our code from recipes in data files:
// {"kind": "mesh", "recipe": "car", "params": {...}}. The modules that draw or
// play them read the parameters; here they are kept as the file gave them.
#include <string>

#include "platform/core/assets.hpp"

namespace bl {

class RecipeAsset : public Asset {
 public:
  std::string recipe;      // which generator makes it
  std::string paramsJson;  // its parameters, as JSON text
};

class Mesh : public RecipeAsset {
 public:
  static constexpr const char* kAssetKind = "mesh";
};

class Sprite : public RecipeAsset {
 public:
  static constexpr const char* kAssetKind = "sprite";
};

class AudioClip : public RecipeAsset {
 public:
  static constexpr const char* kAssetKind = "audio";
};

}  // namespace bl
