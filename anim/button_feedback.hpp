#pragma once
// The physical feel of buttons: a squeeze on press, a push towards the
// parent's origin, and an endless pulse that draws the eye.
#include "platform/core/engine.hpp"
#include "platform/ui/ui.hpp"

// Squeezes the button to 0.85 on press and settles it at exactly 1 on release.
class UIButtonClickAnimation : public bl::Component, public bl::PointerTarget {
  BL_COMPONENT(UIButtonClickAnimation)
 public:
  bl::Vec3 scalevalues{1, 1, 1};  // recorded at every enable, restored at disable

  void onEnable() override;
  void onDisable() override;
  void onPointerDown(bl::Vec2) override;
  void onPointerUp(bl::Vec2, bool) override;
  void onPointerEnter() override {}
};

// Moves the element to its parent's origin while pressed, and back on release.
class ControlBtnAnim : public bl::Component, public bl::PointerTarget {
  BL_COMPONENT(ControlBtnAnim)
 public:
  void start() override;
  void onPointerDown(bl::Vec2) override;
  void onPointerUp(bl::Vec2, bool) override;

 private:
  bl::Vec3 _vPos{};
};

// Pulses the button's scale for ever, once it has come to rest at scale 1.
class ButtonHighLightScript : public bl::Component {
  BL_COMPONENT(ButtonHighLightScript)
 public:
  void update() override;
  bool canAnimate() const { return _canAnimate; }

 private:
  float changeAmount = 0.1f;
  float totalTime = 0.25f;
  float delayTime = 2;
  bool isLocal = false;
  bool IgnoreTimeScale = false;
  bool _canAnimate = false;
};
