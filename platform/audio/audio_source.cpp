#include "platform/audio/audio_source.hpp"

namespace bl {

void AudioSource::play() {
  playing_ = true;
  ++played_;
}
void AudioSource::playOneShot(const std::shared_ptr<AudioClip>&) { ++played_; }
void AudioSource::stop() { playing_ = false; }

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
