#pragma once
// An audio source: a clip it plays, from the start or as overlapping one-shots.
#include <memory>

#include "platform/core/engine.hpp"
#include "platform/core/recipe.hpp"

namespace bl {

class AudioSource : public Component {
  BL_COMPONENT(AudioSource)
 public:
  std::shared_ptr<AudioClip> clip;
  float volume = 1;
  bool loop = false;
  bool playOnAwake = false;

  void play();
  void playOneShot(const std::shared_ptr<AudioClip>& c);
  void stop();
  // The volume from now on, for what is playing too (one-shots included).
  void setVolume(float v);
  bool isPlaying() const;
  int timesPlayed() const { return played_; }
  void onEnable() override {
    if (playOnAwake) play();
  }
  void onDisable() override { stop(); }

 private:
  int played_ = 0;
};

}  // namespace bl
