#pragma once
// The shared random generator. Seedable so that headless runs repeat exactly.
#include <cstdint>

namespace bl {

class Random {
 public:
  explicit Random(std::uint64_t seed = 0) { setSeed(seed); }
  void setSeed(std::uint64_t seed);
  // Integer in [min, max): the upper bound is excluded; min when max <= min.
  int range(int min, int maxExclusive);
  // Float in [min, max]: both ends included.
  float range(float min, float max);
  float value() { return range(0.0f, 1.0f); }
  std::uint32_t next();

 private:
  std::uint64_t s_[2];
};

}  // namespace bl
