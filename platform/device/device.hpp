#pragma once
namespace bl {
// The device's own services. Vibration is counted so that headless runs and
// tests can see it.
struct Device {
  static void vibrate();
  static int vibrations();
  static void resetCounters();
};
}  // namespace bl
