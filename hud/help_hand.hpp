#pragma once
// Level 1's help: a finger that draws the path from the first car to its bay,
// again and again, until the player touches the screen (the interface puts
// it away then), with one line that says what to do.
#include "platform/core/engine.hpp"
#include "platform/ui/ui.hpp"

class HelpHand : public bl::Component {
  BL_COMPONENT(HelpHand)
 public:
  bl::Ref<bl::RectLayout> m_Hand;  // designer-set: the finger, anchored at the bottom left
  float mf_Cycle = 2.4f;           // seconds from the car to the bay and back to the car

  void onEnable() override;
  void update() override;

 private:
  float t_ = 0;
};
