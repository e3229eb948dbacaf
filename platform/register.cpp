#include "platform/register.hpp"

#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"

namespace bl {
void registerPlatformTypes() {
  registerType<Camera>();
  registerType<Rigidbody>();
  registerType<BoxCollider>();
  registerType<SphereCollider>();
  registerType<CapsuleCollider>();
  registerType<MeshCollider>();
}
}  // namespace bl
