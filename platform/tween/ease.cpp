/*
 * Turns a tween's linear progress into eased progress, with no state kept between calls.
 * evaluateEase settles both ends itself and picks a curve for what lies between. Several families
 * are written once, as the ease-in; the ease-out is then its mirror, 1 - in(1 - t), and inOut
 * joins two half-size copies at t = 0.5.
 */
#include "platform/tween/ease.hpp"

#include <cmath>

#include "platform/core/math.hpp"

namespace bl {
namespace {

// Four parabola pieces that meet at 1, the later three with low points of 0.75, 0.9375 and
// 0.984375. The comma moves t to the middle of its parabola before squaring: t = 0.5 becomes about
// -0.045 and gives 0.766.
float outBounce(float t) {
  const float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return t -= 1.5f / d, n * t * t + 0.75f;
  if (t < 2.5f / d) return t -= 2.25f / d, n * t * t + 0.9375f;
  return t -= 2.625f / d, n * t * t + 0.984375f;
}

float inOut(float (*in)(float), float t) {
  return t < 0.5f ? in(t * 2) * 0.5f : 1 - in((1 - t) * 2) * 0.5f;
}

float inPow(float t, int p) { return std::pow(t, static_cast<float>(p)); }
float outPow(float t, int p) { return 1 - std::pow(1 - t, static_cast<float>(p)); }
float inOutPow(float t, int p) {
  return t < 0.5f ? std::pow(2 * t, static_cast<float>(p)) * 0.5f
                  : 1 - std::pow(2 - 2 * t, static_cast<float>(p)) * 0.5f;
}

float inSine(float t) { return 1 - std::cos(t * kPi * 0.5f); }
// The power alone would start at 2^-10, about 0.001, hence the separate case for 0.
float inExpo(float t) { return t <= 0 ? 0 : std::pow(2.0f, 10 * t - 10); }
float inCirc(float t) { return 1 - std::sqrt(std::fmax(0.0f, 1 - t * t)); }
float inBounce(float t) { return 1 - outBounce(1 - t); }
// Dips to about -0.1 near t = 0.42, so results can leave the range 0 to 1.
float inBack(float t) {
  const float s = 1.70158f;
  return t * t * ((s + 1) * t - s);
}
float inElastic(float t) {
  if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
  return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
}

}  // namespace

float evaluateEase(Ease e, float t) {
  if (t <= 0) return 0;
  // The ends are exact: a finished tween lands on its target, or for Punch back on its start, with
  // no rounding left over.
  if (t >= 1) return e == Ease::Punch ? 0 : 1;
  switch (e) {
    case Ease::InQuad: return inPow(t, 2);
    case Ease::OutQuad: return outPow(t, 2);
    case Ease::InOutQuad: return inOutPow(t, 2);
    case Ease::InCubic: return inPow(t, 3);
    case Ease::OutCubic: return outPow(t, 3);
    case Ease::InOutCubic: return inOutPow(t, 3);
    case Ease::InQuart: return inPow(t, 4);
    case Ease::OutQuart: return outPow(t, 4);
    case Ease::InOutQuart: return inOutPow(t, 4);
    case Ease::InQuint: return inPow(t, 5);
    case Ease::OutQuint: return outPow(t, 5);
    case Ease::InOutQuint: return inOutPow(t, 5);
    case Ease::InSine: return inSine(t);
    case Ease::OutSine: return 1 - inSine(1 - t);
    case Ease::InOutSine: return inOut(inSine, t);
    case Ease::InExpo: return inExpo(t);
    case Ease::OutExpo: return 1 - inExpo(1 - t);
    case Ease::InOutExpo: return inOut(inExpo, t);
    case Ease::InCirc: return inCirc(t);
    case Ease::OutCirc: return 1 - inCirc(1 - t);
    case Ease::InOutCirc: return inOut(inCirc, t);
    case Ease::Linear: return t;
    case Ease::Spring:
      // Overshoots and rings in before settling on 1.
      return (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) *
             (1 + 1.2f * (1 - t));
    case Ease::InBounce: return inBounce(t);
    case Ease::OutBounce: return outBounce(t);
    case Ease::InOutBounce: return inOut(inBounce, t);
    case Ease::InBack: return inBack(t);
    case Ease::OutBack: return 1 - inBack(1 - t);
    case Ease::InOutBack: return inOut(inBack, t);
    case Ease::InElastic: return inElastic(t);
    case Ease::OutElastic: return 1 - inElastic(1 - t);
    case Ease::InOutElastic: return inOut(inElastic, t);
    // Two full swings under a fade: about 0.77 at t = 0.125 and -0.39 at t = 0.375.
    case Ease::Punch:
      // A kick out to 1 that swings back and dies away to 0.
      return std::sin(t * kPi * 4) * std::pow(1 - t, 2);
  }
  return t;
}

}  // namespace bl
