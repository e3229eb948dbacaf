#pragma once
namespace bl {
// The global listener volume, 0..1, applied to every source.
struct AudioListener {
  static float volume();
  static void setVolume(float v);
};
}  // namespace bl
