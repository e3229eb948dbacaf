#include "platform/render/resolution_scale.hpp"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {
float stepDown(float scale) { return std::floor(scale / ResolutionScaleControl::kStep + 1e-4f) * ResolutionScaleControl::kStep; }
}  // namespace

float ResolutionScaleControl::cap(int w, int h, double maxPixels) {
  const double pixels = static_cast<double>(std::max(w, 1)) * static_cast<double>(std::max(h, 1));
  if (pixels <= maxPixels) return 1;
  return std::max(kStep, stepDown(static_cast<float>(std::sqrt(maxPixels / pixels))));
}

void ResolutionScaleControl::setScreen(int w, int h) {
  cap_ = cap(w, h, settings_.maxPixels);
  if (scale_ > cap_) change(cap_);
}

void ResolutionScaleControl::change(float to) {
  scale_ = to;
  average_ = -1;
  frames_ = 0;
}

float ResolutionScaleControl::frame(double seconds) {
  if (!(seconds > 0) || seconds > 0.25) return scale_;
  // Smoothed over about ten frames: one slow frame (a collection, a new
  // sprite painted) moves nothing.
  average_ = average_ < 0 ? seconds : average_ + 0.1 * (seconds - average_);
  if (++frames_ < settings_.settleFrames) return scale_;
  const float floor = std::min(settings_.lowest, cap_);
  if (average_ > settings_.budget * 1.2) {
    if (raisedFrom_ > 0) {
      // The last raise was too much: back, and a longer wait before the next.
      change(raisedFrom_);
      raisedFrom_ = 0;
      patience_ = std::min(patience_ * 2, 16);
      return scale_;
    }
    // The fill goes with the area: the side shrinks by the root of how far over it is.
    const float to = std::max(floor, stepDown(scale_ * static_cast<float>(std::max(0.75, std::sqrt(settings_.budget / average_)))));
    if (to < scale_) change(to);
    return scale_;
  }
  if (raisedFrom_ > 0 && frames_ >= 2 * settings_.settleFrames) {
    raisedFrom_ = 0;  // the raise held
    patience_ = std::max(1, patience_ / 2);
  }
  if (raisedFrom_ == 0 && scale_ < cap_ && average_ < settings_.budget * 0.85 && frames_ >= settings_.raiseFrames * patience_) {
    raisedFrom_ = scale_;
    change(std::min(cap_, scale_ + kStep));
  }
  return scale_;
}

}  // namespace bl
