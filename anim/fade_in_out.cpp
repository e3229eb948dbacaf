/*
 * Blinks FadeImage in two steps: the routine waits and starts the fade-in, then OnFadeComplete
 * starts the fade-out. Each step looks the Image up again, so one that has gone meanwhile is
 * simply skipped.
 */
#include "anim/fade_in_out.hpp"

#include "platform/ui/ui.hpp"

const bl::TypeInfo& FadeInOut::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<FadeInOut>("FadeInOut")
                                       .field("FadeImage", &FadeInOut::FadeImage).required().needs<bl::Image>()
                                       .op("Call_Fade", &FadeInOut::startFade)
                                       .op("OnFadeComplete", &FadeInOut::OnFadeComplete)
                                       .op("SpriteFade", &FadeInOut::SpriteFade)
                                       .build();
  return info;
}

void FadeInOut::awake() { bl::keepNewestInstance(_instance, this); }

bl::Routine FadeInOut::Call_Fade(float _delay) {
  co_await bl::WaitForSeconds{_delay};
  if (FadeImage)
    if (auto* img = FadeImage->getComponent<bl::Image>()) img->crossFadeAlpha(1, 0.2f);
  // The wait equals the fade-in's length; change both together, or the image turns back before it
  // is opaque.
  invoke(&FadeInOut::OnFadeComplete, 0.2f);
}

void FadeInOut::OnFadeComplete() {
  if (FadeImage)
    if (auto* img = FadeImage->getComponent<bl::Image>()) img->crossFadeAlpha(0, 0.2f);
}

void FadeInOut::SpriteFade(float _val) {
  if (FadeImage)
    if (auto* img = FadeImage->getComponent<bl::Image>()) img->color.a = _val;
}
