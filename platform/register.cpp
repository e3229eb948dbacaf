#include "platform/register.hpp"

#include "platform/render/camera.hpp"

namespace bl {
void registerPlatformTypes() { registerType<Camera>(); }
}  // namespace bl
