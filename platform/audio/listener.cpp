/*
 * Keeps one volume for the whole process and passes each change to the current engine's audio
 * system, if any.
 */
#include "platform/audio/listener.hpp"

#include "platform/audio/audio.hpp"

namespace bl {
namespace {
float g_volume = 1;
}
float AudioListener::volume() { return g_volume; }
void AudioListener::setVolume(float v) {
  g_volume = v;
  if (Engine* e = Engine::currentOrNull())
    if (auto* s = e->system<AudioSystem>()) s->setListenerVolume(v);
}
}  // namespace bl
