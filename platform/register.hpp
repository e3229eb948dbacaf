#pragma once
namespace bl {
// Makes the engine's own component classes known to data files.
void registerPlatformTypes();
}  // namespace bl
