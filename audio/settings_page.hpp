#pragma once
// The settings page: three sliders for the sound, music and vibration levels,
// each stored at once. The sound level is the listener's volume at once, and
// so scales every sound; the music level scales the music tracks' own volume.
#include "platform/core/engine.hpp"
#include "platform/ui/ui.hpp"

class SettingPageHandler : public bl::Component {
  BL_COMPONENT(SettingPageHandler)
 public:
  // Designer-set.
  bl::Ref<bl::Slider> mSlider_Sound;
  bl::Ref<bl::Slider> mSlider_Music;
  bl::Ref<bl::Slider> mSlider_Vibration;

  void onEnable() override;

  void Check_Sound();
  void Check_Music();
  void Check_Vibration();
  void Call_Rate();
  void Call_Privacy() {}

 private:
  void Check_Defaults();
};
