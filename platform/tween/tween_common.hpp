#pragma once
// What the two tweening services share in how a tween runs: its delay taken
// out of a step, and killing the live tweens that match.
namespace bl {

// Takes the tween's remaining delay out of `step`: false while the delay
// lasts; true once it is over, with `step` cut to the time left after it.
inline bool pastDelay(float& delay, double& step) {
  if (delay <= 0) return true;
  delay -= static_cast<float>(step);
  if (delay > 0) return false;
  step = -delay;
  delay = 0;
  return true;
}

// Kills (through `kill`) every live tween of `tweens` (owning pointers) that
// `match` picks; returns how many.
template <class List, class Match, class Kill>
int killWhere(List& tweens, Match match, Kill kill) {
  int n = 0;
  for (auto& tw : tweens)
    if (tw->isAlive() && match(*tw)) {
      kill(*tw);
      ++n;
    }
  return n;
}

}  // namespace bl
