/*
 * Plays an element's entrance and exit by turning its chosen effect into value tweens. Enabling
 * the element puts it in its start pose through Set_InitialPos; Call_Anim then tweens it to rest,
 * and Reverse_Anim takes it out again for the effects that have an exit. Fades, fills, slides and
 * material effects report each step to the small methods at the end, which write the value to the
 * widget. Set_InitialPos has to run before Call_Anim, because it records in mv_PosVec where a
 * slide must end.
 */
#include "anim/tween_handler.hpp"

#include "platform/tween/value_tweens.hpp"
#include "platform/ui/text.hpp"

BL_ENUM(TweenHandler::e_EffectType, "Slide", "Scale", "AlphaFade", "ImageFill", "Scale_X", "Scale_Y", "Punch",
        "SpreadFlash", "GlitchGlow")
BL_ENUM(TweenHandler::e_SlideFrom, "None", "Left", "Right", "Up", "Down")

using E = TweenHandler::e_EffectType;
using S = TweenHandler::e_SlideFrom;
using bl::ValueTween;

const bl::TypeInfo& TweenHandler::typeInfo() {
  static const bl::TypeInfo info =
      bl::TypeBuilder<TweenHandler>("TweenHandler")
          .field("m_EffectType", &TweenHandler::m_EffectType)
          .field("mb_WithAlphaFade", &TweenHandler::mb_WithAlphaFade)
          .field("mb_isBG", &TweenHandler::mb_isBG)
          .field("mb_NeedRotation", &TweenHandler::mb_NeedRotation)
          .field("m_SlideFrom", &TweenHandler::m_SlideFrom)
          .field("effectType", &TweenHandler::effectType).range(0, bl::kEaseCount - 1)
          .field("loopType", &TweenHandler::loopType).range(0, bl::kLoopModeCount - 1)
          .field("mf_AlphaVal", &TweenHandler::mf_AlphaVal).range(0, 1)
          .field("mf_Time", &TweenHandler::mf_Time).range(0, 60)
          .field("mf_Delay", &TweenHandler::mf_Delay).range(0, 600)
          .field("mf_RevDelay", &TweenHandler::mf_RevDelay).range(0, 600)
          .field("mf_XVal", &TweenHandler::mf_XVal)
          .field("mf_YVal", &TweenHandler::mf_YVal)
          .field("mf_FillVal", &TweenHandler::mf_FillVal).range(0, 1)
          .field("mb_IsText", &TweenHandler::mb_IsText)
          .field("mc_Originalcolor", &TweenHandler::mc_Originalcolor).range(0, 1)
          .field("m_rect", &TweenHandler::m_rect)
          .field("mv_PosVec", &TweenHandler::mv_PosVec)
          .field("_fXPos", &TweenHandler::_fXPos)
          .field("mat", &TweenHandler::mat)
          .check([](TweenHandler& h, bl::Validation& v) {
            // The widgets the chosen effect writes to must be on the element.
            const bool text = h.m_EffectType == E::AlphaFade && h.mb_IsText;
            // The extra alpha fade and the background switch act on the Image whatever the effect,
            // so a Scale element with mb_isBG set needs one too.
            const bool image = (h.m_EffectType == E::AlphaFade && !h.mb_IsText) ||
                               h.m_EffectType == E::ImageFill || h.mb_WithAlphaFade || h.mb_isBG;
            if (text && !h.getComponent<bl::Text>())
              v.fail("mb_IsText", "an AlphaFade of a text needs a Text on the element");
            if (image && !h.getComponent<bl::Image>())
              v.fail("m_EffectType", "this effect (or mb_WithAlphaFade, mb_isBG) needs an Image on the element");
            if (h.m_EffectType == E::Slide && h.m_SlideFrom != S::None && !h.getComponent<bl::RectLayout>())
              v.fail("m_SlideFrom", "a Slide element needs a RectLayout (it moves the anchored position)");
          })
          .op("Set_InitialPos", &TweenHandler::Set_InitialPos)
          .op("Call_Anim", &TweenHandler::Call_Anim)
          .op("Reverse_Anim", &TweenHandler::Reverse_Anim)
          .op("CallFlashEffect", &TweenHandler::CallFlashEffect)
          .op("MoveToObj", &TweenHandler::MoveToObj)
          .op("ChangeVal", &TweenHandler::ChangeVal)
          .op("SpriteFade", &TweenHandler::SpriteFade)
          .op("TextFade", &TweenHandler::TextFade)
          .op("OnSpriteFadeComplete", &TweenHandler::OnSpriteFadeComplete)
          .op("OnTextFadeComplete", &TweenHandler::OnTextFadeComplete)
          .op("OnSpriteFadeReverseComplete", &TweenHandler::OnSpriteFadeReverseComplete)
          .op("OnTextFadeReverseComplete", &TweenHandler::OnTextFadeReverseComplete)
          .op("DecreaseBlur", &TweenHandler::DecreaseBlur)
          .op("DecreaseFlash", &TweenHandler::DecreaseFlash)
          .op("DecreaseGlitch", &TweenHandler::DecreaseGlitch)
          .op("DecreaseFade", &TweenHandler::DecreaseFade)
          .build();
  return info;
}

void TweenHandler::onEnable() {
  m_rect = getComponent<bl::RectLayout>();
  if (auto* img = getComponent<bl::Image>()) {
    // The element's own copy: its glow and blur must not light every image
    // that shares the material.
    if (img->material && img->material != mat) {
      // The test against mat keeps a second enable from cloning the clone; a material assigned
      // since then differs from mat and gets a copy of its own.
      mat = img->material->clone();
      img->material = mat;
    } else if (!img->material) {
      // Otherwise the glow and blur setters would go on writing to a copy the image no longer
      // uses.
      mat = nullptr;
    }
  }
  Set_InitialPos();
}

float TweenHandler::imageAlpha() const {
  auto* img = getComponent<bl::Image>();
  return img ? img->color.a : 0;
}

float TweenHandler::textAlpha() const {
  auto* t = getComponent<bl::Text>();
  return t ? t->color.a : 0;
}

void TweenHandler::setImageAlpha(float a) {
  if (auto* img = getComponent<bl::Image>()) img->color.a = a;
}

void TweenHandler::setTextAlpha(float a) {
  if (auto* t = getComponent<bl::Text>()) t->color.a = a;
}

// With no material this does nothing, so flash, blur and glitch have no effect on a plain image.
void TweenHandler::setMaterialFloat(const char* property, float v) {
  if (mat) mat->setFloat(property, v);
}

void TweenHandler::Set_InitialPos() {
  bl::Transform& t = transform();
  switch (m_EffectType) {
    case E::Slide: {
      if (!m_rect) break;
      bl::Vec2 p = m_rect->anchoredPosition;
      // Takes the present position as the resting place unless a slide put the element there.
      // Resting at (40, 10) and sliding from the left, the first enable records (40, 10) and moves
      // it to (-kOffScreen, 10); the next finds exactly that position and keeps (40, 10). If other
      // code has moved the element since, the position differs and becomes the new resting place.
      if (!slid_ || p != slidTo_) mv_PosVec = p;
      switch (m_SlideFrom) {
        case S::Left: p.x = -kOffScreen; break;
        case S::Right: p.x = kOffScreen; break;
        case S::Up: p.y = kOffScreen; break;
        case S::Down: p.y = -kOffScreen; break;
        case S::None: break;
      }
      // Without a side the element stays put and is not marked as slid.
      if (m_SlideFrom != S::None) moveTo(p);
      break;
    }
    case E::Scale: t.setLocalScale({0, 0, 0}); break;
    case E::AlphaFade:
      if (mb_IsText) {
        if (auto* txt = getComponent<bl::Text>()) mc_Originalcolor = txt->color;
        setTextAlpha(0);
      } else {
        if (auto* img = getComponent<bl::Image>()) mc_Originalcolor = img->color;
        setImageAlpha(0);
      }
      break;
    // This effect runs downwards: the image starts full and Call_Anim drains it to 0.01.
    case E::ImageFill: ChangeVal(1); break;
    // The untouched axes start at 1 because the entrance tweens X alone; Scale_Y below does the
    // same for Y.
    case E::Scale_X: t.setLocalScale({0, 1, 1}); break;
    case E::Scale_Y: t.setLocalScale({1, 0, 1}); break;
    case E::Punch:
    case E::GlitchGlow: {
      // Starts at double size and at depth 1000; punchIn brings these back to 1 and 0.
      t.setLocalScale({2, 2, 2});
      bl::Vec3 p = bl::elementLocalPosition(gameObject());
      p.z = 1000;
      bl::setElementLocalPosition(gameObject(), p);
      break;
    }
    case E::SpreadFlash: {
      bl::Vec3 p = bl::elementLocalPosition(gameObject());
      // The element starts at the middle, x = 0, and spreads from there to _fXPos.
      p.x = 0;
      bl::setElementLocalPosition(gameObject(), p);
      break;
    }
  }
  auto* img = getComponent<bl::Image>();
  if (mb_WithAlphaFade && img) {
    mc_Originalcolor = img->color;
    img->color.a = 0;
  }
  // Disables the Image alone, not the object, so this component stays active and can run the
  // entrance.
  if (mb_isBG && img) img->setEnabled(false);
}

void TweenHandler::Call_Anim() {
  bl::ValueTweens& tw = bl::valueTweens();
  bl::GameObject& go = gameObject();
  // Gives a tween the designer's delay, ease and loop. The alpha fades are built without it, as
  // they set no loop mode.
  auto timed = [&](ValueTween& x, float delay) -> ValueTween& {
    return x.setDelay(delay).setEase(effectType).setLoop(loopType);
  };
  auto punchIn = [&] {
    timed(tw.scale(go, {1, 1, 1}, mf_Time), mf_Delay);
    timed(tw.localPosition(go, {0, 0, 0}, mf_Time, ValueTween::kZ), mf_Delay);
  };
  switch (m_EffectType) {
    case E::Slide:
      // Starts from where the element stands now, so a call in the middle of a slide goes on from
      // there without a jump.
      if (m_SlideFrom != S::None && m_rect)
        timed(tw.value(*this, m_rect->anchoredPosition, mv_PosVec, mf_Time), mf_Delay).onUpdate(&TweenHandler::MoveToObj);
      break;
    case E::Scale: timed(tw.scale(go, {1, 1, 1}, mf_Time), mf_Delay); break;
    case E::AlphaFade:
      // Starts at the present alpha and finishes 0.1 s ahead of mf_Time: with 0.5 s it takes 0.4
      // s. The completion method then sets the exact final alpha.
      tw.value(*this, mb_IsText ? textAlpha() : imageAlpha(), mf_AlphaVal, mf_Time - 0.1f)
          .setDelay(mf_Delay)
          .setEase(effectType)
          .onUpdate(mb_IsText ? &TweenHandler::TextFade : &TweenHandler::SpriteFade)
          .onComplete(mb_IsText ? &TweenHandler::OnTextFadeComplete : &TweenHandler::OnSpriteFadeComplete);
      break;
    case E::ImageFill: timed(tw.value(*this, 1.0f, 0.01f, mf_Time), mf_Delay).onUpdate(&TweenHandler::ChangeVal); break;
    case E::Scale_X: timed(tw.scale(go, {1, 1, 1}, mf_Time, ValueTween::kX), mf_Delay); break;
    case E::Scale_Y: timed(tw.scale(go, {1, 1, 1}, mf_Time, ValueTween::kY), mf_Delay); break;
    case E::Punch: punchIn(); break;
    case E::SpreadFlash:
      // The blur begins to fade a quarter of a second after the move: with a delay of 0.5 s the
      // move starts at 0.5 s and the blur at 0.75 s.
      timed(tw.value(*this, 2.0f, 0.0f, mf_Time), mf_Delay + 0.25f).onUpdate(&TweenHandler::DecreaseBlur);
      timed(tw.localPosition(go, {_fXPos, 0, 0}, mf_Time, ValueTween::kX), mf_Delay);
      invoke(&TweenHandler::CallFlashEffect, 0.2f);  // from this call, not from the delay
      break;
    case E::GlitchGlow:
      punchIn();
      // The glitch outlasts the punch by half a second, so with mf_Time at 0.3 s it dies away over
      // 0.8 s.
      timed(tw.value(*this, 10.0f, 0.0f, mf_Time + 0.5f), mf_Delay).onUpdate(&TweenHandler::DecreaseGlitch);
      invoke(&TweenHandler::CallFlashEffect, 0.75f);
      break;
  }
  auto* img = getComponent<bl::Image>();
  // Runs beside the effect's own tweens, whichever effect was chosen, because it touches only the
  // image's alpha.
  if (mb_WithAlphaFade && img)
    tw.value(*this, img->color.a, mf_AlphaVal, mf_Time - 0.1f)
        .setDelay(mf_Delay)
        .setEase(effectType)
        .onUpdate(&TweenHandler::SpriteFade)
        .onComplete(&TweenHandler::OnSpriteFadeComplete);
  // A background shows at once, before its delay has passed.
  if (mb_isBG && img) img->setEnabled(true);
}

// One flash: the glow falls from 3 to 0 within 0.3 s. It has an ease of its own but follows the
// designer's loop mode, so a looping effect flashes in a loop as well.
void TweenHandler::CallFlashEffect() {
  bl::valueTweens()
      .value(*this, 3.0f, 0.0f, 0.3f)
      .setEase(bl::Ease::InOutQuart)
      .setLoop(loopType)
      .onUpdate(&TweenHandler::DecreaseFlash);
}

// Starts at the call, with no delay. Scales, slides and image AlphaFades take 0.1 s; the fill, the
// text fade and the extra alpha fade take mf_Time.
void TweenHandler::Reverse_Anim() {
  bl::ValueTweens& tw = bl::valueTweens();
  bl::GameObject& go = gameObject();
  auto eased = [&](ValueTween& x) -> ValueTween& { return x.setEase(effectType).setLoop(loopType); };
  switch (m_EffectType) {
    case E::Slide: {
      if (m_SlideFrom == S::None || !m_rect) break;
      // Starts from the present position, so an entrance cut short turns back from where it had
      // got to. Only the coordinate of the chosen side changes.
      const bl::Vec2 now = m_rect->anchoredPosition;
      bl::Vec2 side = now;
      if (m_SlideFrom == S::Left) side.x = -kOffScreen;
      if (m_SlideFrom == S::Right) side.x = kOffScreen;
      if (m_SlideFrom == S::Up) side.y = kOffScreen;
      if (m_SlideFrom == S::Down) side.y = -kOffScreen;
      // Leaves mv_PosVec alone, and moveTo notes the last position written, so the next
      // Set_InitialPos does not mistake the off-screen spot for the resting place.
      eased(tw.value(*this, now, side, 0.1f)).onUpdate(&TweenHandler::MoveToObj);
      break;
    }
    case E::Scale:
      // Scales X and Y only, and evenly, whatever ease the designer chose.
      tw.scale(go, {0, 0, 0}, 0.1f, ValueTween::kXY).setEase(bl::Ease::Linear).setLoop(loopType);
      break;
    case E::AlphaFade:
      tw.value(*this, mb_IsText ? textAlpha() : imageAlpha(), 0.0f, mb_IsText ? mf_Time : 0.1f)
          .setEase(effectType)
          .onUpdate(mb_IsText ? &TweenHandler::TextFade : &TweenHandler::SpriteFade)
          .onComplete(mb_IsText ? &TweenHandler::OnTextFadeReverseComplete
                             : &TweenHandler::OnSpriteFadeReverseComplete);
      break;
    case E::ImageFill: eased(tw.value(*this, mf_FillVal, 0.0f, mf_Time)).onUpdate(&TweenHandler::ChangeVal); break;
    case E::Scale_X: eased(tw.scale(go, {0, 0, 0}, 0.1f, ValueTween::kX)); break;
    case E::Scale_Y: eased(tw.scale(go, {0, 0, 0}, 0.1f, ValueTween::kY)); break;
    case E::Punch:
    case E::SpreadFlash:
    // These effects have no exit of their own; the element stays as the entrance left it.
    case E::GlitchGlow: break;
  }
  auto* img = getComponent<bl::Image>();
  if (mb_WithAlphaFade && img)
    tw.value(*this, img->color.a, mc_Originalcolor.a, mf_Time)
        .setEase(effectType)
        .onUpdate(&TweenHandler::SpriteFade)
        .onComplete(&TweenHandler::OnSpriteFadeReverseComplete);
  // Takes effect at the call, before the tweens started above have run their time.
  if (mb_isBG && img) img->setEnabled(false);
}

void TweenHandler::MoveToObj(bl::Vec2 v) { moveTo(v); }

// Slides must write the position through here. Set_InitialPos compares it with slidTo_ for exact
// equality, so a slide step written straight to the layout would be taken for a new resting place.
void TweenHandler::moveTo(bl::Vec2 v) {
  if (!m_rect) return;
  m_rect->anchoredPosition = v;
  slidTo_ = v;
  slid_ = true;
}

void TweenHandler::ChangeVal(float v) {
  if (auto* img = getComponent<bl::Image>()) img->fillAmount = v;
}

void TweenHandler::SpriteFade(float v) { setImageAlpha(v); }
void TweenHandler::TextFade(float v) { setTextAlpha(v); }
// The completion methods set the end value outright, so the result does not depend on the last
// step a tween reported.
void TweenHandler::OnSpriteFadeComplete() { setImageAlpha(mf_AlphaVal); }
void TweenHandler::OnTextFadeComplete() { setTextAlpha(mf_AlphaVal); }
void TweenHandler::OnSpriteFadeReverseComplete() { setImageAlpha(0); }
void TweenHandler::OnTextFadeReverseComplete() { setTextAlpha(0); }
// This and the next two write to the element's own copy of the material, made in onEnable, so
// other images sharing the original do not change.
void TweenHandler::DecreaseBlur(float v) { setMaterialFloat(bl::material_float::kMotionBlurDist, v); }
void TweenHandler::DecreaseFlash(float v) { setMaterialFloat(bl::material_float::kGlow, v); }
void TweenHandler::DecreaseGlitch(float v) { setMaterialFloat(bl::material_float::kGlitchAmount, v); }
void TweenHandler::DecreaseFade(float v) { setMaterialFloat("_FadeAmount", v); }
