#pragma once
// The ease table shared by both tweening services. The ordinals are fixed:
// scene data stores them.
namespace bl {

enum class Ease {
  InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint, InSine, OutSine, InOutSine, InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc, Linear, Spring, InBounce, OutBounce, InOutBounce, InBack,
  OutBack, InOutBack, InElastic, OutElastic, InOutElastic, Punch
};
constexpr int kEaseCount = 33;

// Eased progress for t in [0, 1]: 0 at t = 0 and 1 at t = 1, except Punch,
// which swings about 0 and settles back at 0.
float evaluateEase(Ease ease, float t);

// Loop modes, stored as ordinals: 0 none, 1 restart, 2 ping-pong.
enum class LoopMode { None, Restart, PingPong };
constexpr int kLoopModeCount = 3;

// From the ordinals that scene data stores; one outside the table is linear
// (an ease) or none (a loop mode).
inline Ease easeFromOrdinal(int ordinal) {
  return ordinal >= 0 && ordinal < kEaseCount ? static_cast<Ease>(ordinal) : Ease::Linear;
}
inline LoopMode loopModeFromOrdinal(int ordinal) {
  return ordinal >= 0 && ordinal < kLoopModeCount ? static_cast<LoopMode>(ordinal) : LoopMode::None;
}

}  // namespace bl
