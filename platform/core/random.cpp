/*
 * Expands one seed into two state words and derives integers and floats from the same 32-bit
 * draws, so an equal seed and equal calls repeat a sequence.
 */
#include "platform/core/random.hpp"

namespace bl {
namespace {
std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

void Random::setSeed(std::uint64_t seed) {
  s_[0] = splitmix(seed);
  s_[1] = splitmix(seed);
}

// xorshift128+: small, fast and the same on every platform.
std::uint32_t Random::next() {
  std::uint64_t a = s_[0];
  const std::uint64_t b = s_[1];
  s_[0] = b;
  a ^= a << 23;
  s_[1] = a ^ b ^ (a >> 17) ^ (b >> 26);
  return static_cast<std::uint32_t>((s_[1] + b) >> 32);
}

int Random::range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Widening before the subtraction keeps a span such as -2000000000 to 2000000000 from
  // overflowing int.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = (0x100000000ull / span) * span;
  std::uint64_t r;
  // For a span of 3 the limit is 4294967295, so just that one draw is repeated.
  do r = next();
  while (r >= limit);
  return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(r % span));
}

float Random::range(float min, float max) {
  // The divisor is the largest draw, so t can reach exactly 1.
  const float t = static_cast<float>(static_cast<double>(next()) / 4294967295.0);
  return min + (max - min) * t;
}

}  // namespace bl
