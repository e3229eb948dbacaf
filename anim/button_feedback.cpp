/*
 * Three independent button effects built on the shared value tweens. Two react to the pointer,
 * with one tween on press and another on release; the third polls the scale every frame and starts
 * its pulse once.
 */
#include "anim/button_feedback.hpp"

#include "platform/tween/value_tweens.hpp"

const bl::TypeInfo& UIButtonClickAnimation::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<UIButtonClickAnimation>("UIButtonClickAnimation").build();
  return info;
}

void UIButtonClickAnimation::onEnable() { scalevalues = transform().localScale(); }

// Tweens are cancelled before the scale is restored; otherwise one still running could overwrite
// it.
void UIButtonClickAnimation::onDisable() {
  bl::ValueTweens& tw = bl::valueTweens();
  if (tw.activeCount() > 0) tw.cancel(gameObject());
  transform().setLocalScale(scalevalues);
}

void UIButtonClickAnimation::onPointerDown(bl::Vec2) {
  bl::valueTweens().scaleFrom(gameObject(), {0.85f, 0.85f, 0.85f}, 0.1f).setEase(bl::Ease::Spring);
}

// Settles at 1 whatever scale onEnable recorded; only onDisable brings the recorded one back. The
// 0.1 s delay equals the length of the press tween.
void UIButtonClickAnimation::onPointerUp(bl::Vec2, bool) {
  // Starts as the squeeze ends.
  bl::valueTweens().scale(gameObject(), {1, 1, 1}, 0.1f).setDelay(0.1f).setEase(bl::Ease::OutBounce);
}

const bl::TypeInfo& ControlBtnAnim::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<ControlBtnAnim>("ControlBtnAnim").build();
  return info;
}

// The rest position is read once, so a release returns here even if the element was moved later.
void ControlBtnAnim::start() { _vPos = bl::elementLocalPosition(gameObject()); }

// The axis mask leaves z alone during the push.
void ControlBtnAnim::onPointerDown(bl::Vec2) {
  bl::valueTweens().localPosition(gameObject(), {0, 0, 0}, 0.05f, bl::ValueTween::kXY).setEase(bl::Ease::Spring);
}

void ControlBtnAnim::onPointerUp(bl::Vec2, bool) {
  bl::valueTweens().localPosition(gameObject(), _vPos, 0.05f).setEase(bl::Ease::OutBounce);
}

const bl::TypeInfo& ButtonHighLightScript::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<ButtonHighLightScript>("ButtonHighLightScript")
                                       .field("changeAmount", &ButtonHighLightScript::changeAmount).range(-10, 10)
                                       .field("totalTime", &ButtonHighLightScript::totalTime).range(0, 60)
                                       .field("delayTime", &ButtonHighLightScript::delayTime).range(0, 600)
                                       .field("isLocal", &ButtonHighLightScript::isLocal)
                                       .field("IgnoreTimeScale", &ButtonHighLightScript::IgnoreTimeScale)
                                       .build();
  return info;
}

// Waits for a scale of exactly 1, so an entrance that grows the button can finish first. The flag
// is not cleared here, so the pulse starts only once.
void ButtonHighLightScript::update() {
  if (_canAnimate || transform().localScale() != bl::Vec3{1, 1, 1}) return;
  _canAnimate = true;
  bl::ValueTweens& tw = bl::valueTweens();
  // Clears other tweens on the object, which could fight the pulse over its scale.
  tw.cancel(gameObject());
  // With totalTime at 0.25 one punch lasts 0.5 s.
  tw.punchScale(gameObject(), {changeAmount, changeAmount, changeAmount}, totalTime * 2)
      .setDelay(0.2f)
      .setIgnoreTimeScale(IgnoreTimeScale)
      .setLoop(bl::LoopMode::Restart);
}
