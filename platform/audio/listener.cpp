#include "platform/audio/listener.hpp"

namespace bl {
namespace {
float g_volume = 1;
}
float AudioListener::volume() { return g_volume; }
void AudioListener::setVolume(float v) { g_volume = v; }
}  // namespace bl
