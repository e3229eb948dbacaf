#pragma once
// Direct control of the device's vibrator: for a time, by pattern, and
// cancelling. It goes straight to the device backend and does not read the
// vibration setting; callers test that first. The game's own buzzes (a crash,
// a car parked) go through Feedback, which does.
#include <cstdint>
#include <vector>

class Vibration {
 public:
  // The device's own short vibration (the vibrator has no form without a time).
  static void Vibrate();
  static void Vibrate(std::int64_t milliseconds);
  // Off and on times in milliseconds, starting with a pause; `repeat` is the
  // index to loop back to, or -1 to play it once. Both are passed on unchanged.
  static void Vibrate(const std::vector<std::int64_t>& pattern, int repeat);
  static void Cancel();
  // The device's own short vibration, when the vibration setting is not off.
  static void Feedback();
  // True on every device, whether it has a vibrator or not.
  static bool HasVibrator();

 private:
  static bool isAndroid();
};
