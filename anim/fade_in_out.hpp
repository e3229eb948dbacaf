#pragma once
// A blink of a full-screen image: after a delay it fades in within 0.2 s and
// out again within 0.2 s. The fades run on real time; the delay and the turn
// between them on game time, so a blink started in a pause holds at opaque.
#include "platform/core/engine.hpp"
#include "platform/core/routine.hpp"

class FadeInOut : public bl::Component {
  BL_COMPONENT(FadeInOut)
 public:
  static inline bl::Ref<FadeInOut> _instance;
  bl::Ref<bl::GameObject> FadeImage;  // designer-set; carries an Image

  void awake() override;
  // The caller starts it: startRoutine(fade.Call_Fade(0.5f)). By name,
  // "Call_Fade" starts it on the component.
  bl::Routine Call_Fade(float _delay);

 private:
  void startFade(float delay) { startRoutine(Call_Fade(delay)); }
  void OnFadeComplete();
  void SpriteFade(float _val);
};
