#pragma once
// One entrance effect and its exit for an interface element. Enabling the
// element puts it in the effect's hidden start state; Call_Anim plays the
// entrance, Reverse_Anim the exit. All motion is asked of the value tweens,
// which report back through the callbacks below.
//
// A sliding element rests where it was placed (by its scene file, or by the
// game while it was hidden), never where an interrupted slide of its own left
// it: a page closed mid-entrance and opened again comes back to the same spot.
#include <memory>

#include "platform/core/engine.hpp"
#include "platform/render/material.hpp"
#include "platform/ui/ui.hpp"

class TweenHandler : public bl::Component {
  BL_COMPONENT(TweenHandler)
 public:
  enum class e_EffectType { Slide, Scale, AlphaFade, ImageFill, Scale_X, Scale_Y, Punch, SpreadFlash, GlitchGlow };
  enum class e_SlideFrom { None, Left, Right, Up, Down };

  // How far off screen a sliding element waits, in interface units.
  static constexpr float kOffScreen = 1500;

  e_EffectType m_EffectType = e_EffectType::Slide;
  bool mb_WithAlphaFade = false;
  bool mb_isBG = false;
  bool mb_NeedRotation = false;
  e_SlideFrom m_SlideFrom = e_SlideFrom::None;
  int effectType = 21;  // an ordinal of the ease table; linear
  int loopType = 0;     // 0 none, 1 restart, 2 ping-pong
  float mf_AlphaVal = 1;
  float mf_Time = 0.5f;
  float mf_Delay = 0;
  float mf_RevDelay = 0;
  float mf_XVal = 0;
  float mf_YVal = 0;
  float mf_FillVal = 1;
  bool mb_IsText = false;
  bl::Color mc_Originalcolor = bl::Color::white();
  bl::Ref<bl::RectLayout> m_rect;
  bl::Vec2 mv_PosVec{};  // the rest of a Slide element
  float _fXPos = 0;
  std::shared_ptr<bl::Material> mat;

  void onEnable() override;

  void Set_InitialPos();
  void Call_Anim();
  void Reverse_Anim();
  void CallFlashEffect();

  // Called back by the tweens.
  void MoveToObj(bl::Vec2 v);
  void ChangeVal(float v);
  void SpriteFade(float v);
  void TextFade(float v);
  void OnSpriteFadeComplete();
  void OnTextFadeComplete();
  void OnSpriteFadeReverseComplete();
  void OnTextFadeReverseComplete();
  void DecreaseBlur(float v);
  void DecreaseFlash(float v);
  void DecreaseGlitch(float v);
  void DecreaseFade(float v);

 private:
  void setImageAlpha(float a);
  void setTextAlpha(float a);
  float imageAlpha() const;
  float textAlpha() const;
  void setMaterialFloat(const char* property, float v);
  void moveTo(bl::Vec2 v);

  // Where this element's own slide last put it. Found there at an enable, the
  // element was left by its slide and keeps its rest; found anywhere else, it
  // was placed there, and that is its rest.
  bl::Vec2 slidTo_{};
  bool slid_ = false;
};
