#pragma once
// Stored counts that the game adds to (coins, keys, runs, counters) stop at
// the ends of their range instead of wrapping: a store at its largest value,
// or one written by hand, must never turn a win into a negative balance.
#include <algorithm>
#include <climits>
#include <cmath>

// value + delta, held within [lo, hi]. Worked out in 64 bits, so that no int
// the store holds, INT_MIN and INT_MAX included, overflows on the way.
constexpr int saturatingAdd(int value, int delta, int lo = INT_MIN, int hi = INT_MAX) {
  const long long sum = static_cast<long long>(value) + delta;
  return static_cast<int>(std::clamp<long long>(sum, lo, hi));
}

// The same for a stored float. A value that is not a number, or an infinity
// that no step of the game makes, counts as `lo`.
inline float saturatingAdd(float value, float delta, float lo, float hi) {
  const float base = std::isfinite(value) ? value : lo;
  const float sum = base + delta;
  if (!(sum >= lo)) return lo;
  return sum > hi ? hi : sum;
}
