#include "audio/vibration.hpp"

#include "platform/device/device.hpp"
#include "progress/static_variables.hpp"

// Every call reaches the backend of the engine running now (a recorder in
// tests and headless runs), so nothing is kept between calls.
bool Vibration::isAndroid() { return true; }

void Vibration::Feedback() {
  if (StaticVariables::_fVibrationStatus() > 0) bl::Device::vibrate();
}

void Vibration::Vibrate() {
  if (isAndroid()) bl::Device::vibrate();
}
void Vibration::Vibrate(std::int64_t milliseconds) {
  if (isAndroid()) bl::Device::vibrate(milliseconds);
}
void Vibration::Vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
  if (isAndroid()) bl::Device::vibrate(pattern, repeat);
}
void Vibration::Cancel() {
  if (isAndroid()) bl::Device::cancelVibration();
}
bool Vibration::HasVibrator() { return true; }
