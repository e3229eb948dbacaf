#pragma once
// Materials: a colour and named float properties, shared as assets. A renderer
// that needs its own copy clones it.
#include <map>
#include <memory>
#include <string>

#include "platform/core/assets.hpp"
#include "platform/core/math.hpp"

namespace bl {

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
