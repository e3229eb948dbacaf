/*
 * Passes an audio source's calls on to the current engine's AudioSystem; where that engine has
 * none, isPlaying() is false and the other calls make no sound.
 */
#include "platform/audio/audio_source.hpp"

#include "platform/audio/audio.hpp"

namespace bl {

namespace {
// An engine must be current; an engine without a sound system is what the callers' null checks are
// for.
AudioSystem* sound() { return Engine::current().system<AudioSystem>(); }
}  // namespace

void AudioSource::play() {
  // Counted before the system is looked up, so timesPlayed() also grows in runs without sound.
  ++played_;
  if (auto* s = sound()) s->play(*this);
}
void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& c) {
  ++played_;
  if (auto* s = sound()) s->playOneShot(*this, c);
}
void AudioSource::stop() {
  if (auto* s = sound()) s->stop(*this);
}
void AudioSource::setVolume(float v) {
  volume = v;
  if (auto* s = sound()) s->volumeChanged(*this);
}
bool AudioSource::isPlaying() const {
  auto* s = sound();
  return s && s->isPlaying(*this);
}

const TypeInfo& AudioSource::typeInfo() {
  static const TypeInfo info = TypeBuilder<AudioSource>("AudioSource")
                                   .field("clip", &AudioSource::clip)
                                   .field("volume", &AudioSource::volume)
                                   .field("loop", &AudioSource::loop)
                                   .field("playOnAwake", &AudioSource::playOnAwake)
                                   .build();
  return info;
}

}  // namespace bl
