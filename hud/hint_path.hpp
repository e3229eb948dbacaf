#pragma once
// The hint: for the car to draw next (the first car, in the stored
// solution's order, that has no path yet), the stored solution's path shows
// as a faint dotted line on the ground for a few seconds. It draws no path.
// The paths ship as game data: "hints" files, by default levels/hints.
#include <map>
#include <memory>
#include <vector>

#include "platform/core/assets.hpp"
#include "platform/core/engine.hpp"
#include "platform/render/renderers.hpp"

// The ground polylines (world x, z) of each level's winning drags, in the order they are drawn.
struct HintPaths : bl::Asset {
  static constexpr const char* kAssetKind = "hints";
  std::map<int, std::vector<std::vector<bl::Vec2>>> levels;
};
// Makes the "hints" kind of data file known to the asset store.
void registerHintKind();

class HintPath : public bl::Component {
  BL_COMPONENT(HintPath)
 public:
  // Designer-set.
  std::string hints = "levels/hints";  // the data file of the paths
  std::shared_ptr<bl::Material> material;  // of the dots
  float seconds = 3;      // how long the dots stay
  float spacing = 1.0f;   // from one dot's start to the next, along the path
  float dotLength = 0.45f;
  float width = 0.3f;

  // The hint button: shows the next car's path (again from the start when it already shows).
  void Show();
  void update() override;

  // The dots on show, each a two-point line; empty when none shows.
  std::vector<bl::LineRenderer*> dots() const;

 private:
  void clear();
  std::vector<bl::Ref<bl::GameObject>> dots_;
  float left_ = 0;
};
