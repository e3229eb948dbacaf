#include "platform/device/device.hpp"

namespace bl {
namespace {
int g_vibrations = 0;
}
void Device::vibrate() { ++g_vibrations; }
int Device::vibrations() { return g_vibrations; }
void Device::resetCounters() { g_vibrations = 0; }
}  // namespace bl
