#include "platform/register.hpp"

#include "platform/audio/audio.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"
#include "platform/render/camera.hpp"

namespace bl {
void registerPlatformTypes() {
  registerType<Camera>();
  registerType<Rigidbody>();
  registerType<BoxCollider>();
  registerType<SphereCollider>();
  registerType<CapsuleCollider>();
  registerType<MeshCollider>();
  registerType<LineRenderer>();
  registerType<MeshFilter>();
  registerType<MeshRenderer>();
  registerType<ParticleSystem>();
  registerType<Text>();
  registerType<Canvas>();
  registerType<RectLayout>();
  registerType<Image>();
  registerType<Button>();
  registerType<Slider>();
  registerType<Animator>();
  registerType<AudioSource>();
}
}  // namespace bl
