#pragma once
// The new-car offer after some levels: shows the first car still locked and
// unlocks it for a video; either way the level-complete panel follows.
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/ui/ui.hpp"

class NewSkinPage : public bl::Component {
  BL_COMPONENT(NewSkinPage)
 public:
  // Designer-set: the offered car's picture, and one picture per car index.
  bl::Ref<bl::Image> im_Car;
  std::vector<std::shared_ptr<bl::Sprite>> spr_Cars;
  // The offered car's index.
  int _val = 0;

  void onEnable() override;

  void Check_CarLockStatus();
  // Bound to the page's video button.
  void WatchtoUnlock();
  void UnlockCar();
};
