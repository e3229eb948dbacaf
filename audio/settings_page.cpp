/*
 * Carries three levels between the sliders and the stored settings. Enabling the page copies the
 * stored levels into the sliders; the Check_ operations go the other way, from a slider into
 * StaticVariables, whose accessors read without an argument and store with one. Sound and music
 * are also passed on to what is playing, through the listener and the live SoundManager.
 */
#include "audio/settings_page.hpp"

#include <cstdio>

#include "audio/sound_manager.hpp"
#include "platform/audio/listener.hpp"
#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "progress/static_variables.hpp"

const bl::TypeInfo& SettingPageHandler::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<SettingPageHandler>("SettingPageHandler")
                                       .field("mSlider_Sound", &SettingPageHandler::mSlider_Sound).required()
                                       .field("mSlider_Music", &SettingPageHandler::mSlider_Music).required()
                                       .field("mSlider_Vibration", &SettingPageHandler::mSlider_Vibration).required()
                                       .op("Check_Sound", &SettingPageHandler::Check_Sound)
                                       .op("Check_Music", &SettingPageHandler::Check_Music)
                                       .op("Check_Vibration", &SettingPageHandler::Check_Vibration)
                                       .op("Call_Rate", &SettingPageHandler::Call_Rate)
                                       .op("Call_Privacy", &SettingPageHandler::Call_Privacy)
                                       .build();
  return info;
}

namespace {
// A level as the log shows numbers: the shortest form that reads back the same.
std::string shown(float v) {
  // %g writes at most six significant digits, so even a long result such as -1.17549e-38 takes 12
  // characters and fits with its terminator.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}
}  // namespace

void SettingPageHandler::onEnable() { Check_Defaults(); }

void SettingPageHandler::Check_Defaults() {
  // Notifies for every value that differs from what the slider showed, so the
  // handlers below may store what was just read: the stored values stay.
  mSlider_Sound->setValue(StaticVariables::_fSoundStatus());
  mSlider_Music->setValue(StaticVariables::_fMusicStatus());
  mSlider_Vibration->setValue(StaticVariables::_fVibrationStatus());
}

void SettingPageHandler::Check_Sound() {
  const float v = mSlider_Sound->value();
  bl::Log::info("---- Sound :::: " + shown(v));
  StaticVariables::_fSoundStatus(v);
  bl::AudioListener::setVolume(v);
}

void SettingPageHandler::Check_Music() {
  const float v = mSlider_Music->value();
  bl::Log::info("---- Music :::: " + shown(v));
  StaticVariables::_fMusicStatus(v);
  // Has to come after the store, because applyMusicLevel reads the level back from StaticVariables
  // and would otherwise apply the previous one. Without a live player nothing is lost:
  // SoundManager::awake applies the stored level when one is created.
  if (SoundManager* sm = SoundManager::live()) sm->applyMusicLevel();
}

void SettingPageHandler::Check_Vibration() {
  const float v = mSlider_Vibration->value();
  bl::Log::info("---- Vibration :::: " + shown(v));
  // Storing is enough here, since Vibration::Feedback reads the setting anew on each call.
  StaticVariables::_fVibrationStatus(v);
}

void SettingPageHandler::Call_Rate() { bl::Device::openUrl("market://details?id=" + bl::Device::appId()); }
