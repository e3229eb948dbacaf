#pragma once
// Text forms of values, as the game's log lines show them.
#include <cstdio>
#include <string>

#include "platform/core/math.hpp"

namespace bl {

// "(0.00, 90.00, 0.00)"
inline std::string toString(Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x), static_cast<double>(v.y),
                static_cast<double>(v.z));
  return buf;
}

}  // namespace bl
