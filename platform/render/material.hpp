#pragma once
// Materials: a colour and named float properties, shared as assets. A renderer
// that needs its own copy clones it.
#include <map>
#include <memory>
#include <string>

#include "platform/core/assets.hpp"
#include "platform/core/math.hpp"

namespace bl {

// The named floats of an interface image's material that the renderer draws
// as effects, and that the entrance tweens animate. Absent or 0: the plain
// image, at no extra cost.
namespace material_float {
inline constexpr char kGlow[] = "_Glow";                      // a bright halo, and the image brightened
inline constexpr char kMotionBlurDist[] = "_MotionBlurDist";  // a smear along x
inline constexpr char kGlitchAmount[] = "_GlitchAmount";      // slices shifted sideways, colours split
}  // namespace material_float

// A named float of a mesh's material: the share (0..1) of its own colour that
// a lit mesh shows whatever the light, so that a small bright thing (a coin)
// keeps its colour on every face and under every theme. Absent or 0: lit only.
namespace material_float {
inline constexpr char kEmission[] = "_Emission";
}  // namespace material_float

class Material : public Asset {
 public:
  static constexpr const char* kAssetKind = "material";
  Color color = Color::white();
  std::map<std::string, float, std::less<>> floats;

  float getFloat(std::string_view name, float def = 0) const {
    auto it = floats.find(name);
    return it == floats.end() ? def : it->second;
  }
  void setFloat(std::string_view name, float v) { floats[std::string(name)] = v; }
  std::shared_ptr<Material> clone() const { return std::make_shared<Material>(*this); }
};

}  // namespace bl
