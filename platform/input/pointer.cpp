/*
 * Gathers pointer events between samples and turns them into one state per frame, kept twice: as
 * it happened, and as the game sees it once the interface has captured a press.
 */
#include "platform/input/pointer.hpp"

namespace bl {

void PointerSystem::press(Vec2 p) {
  position_ = p;
  if (!pressed_) sawPress_ = true;
  pressed_ = true;
}

void PointerSystem::move(Vec2 p) { position_ = p; }

void PointerSystem::release() {
  if (pressed_) sawRelease_ = true;
  pressed_ = false;
}

void PointerSystem::sampleInput() {
  // A captured press ends with the frame that saw its release.
  if (captured_ && !state_.held) captured_ = false;
  if (feeder_) feeder_(*this);
  // A press and release between two samples give down and up together with held false.
  state_.down = sawPress_;
  state_.up = sawRelease_;
  state_.held = pressed_;
  state_.position = position_;
  sawPress_ = sawRelease_ = false;
  game_ = state_;
  if (captured_) game_.down = game_.held = game_.up = false;
}

// Clears the game's view at once, so code reading it later in this frame misses the press too.
void PointerSystem::capture() {
  captured_ = true;
  game_.down = game_.held = game_.up = false;
}

void PointerQueue::deliverFrame(PointerSystem& pointer) {
  bool first = true;
  while (!events_.empty()) {
    const Event e = events_.front();
    if (e.kind != Kind::Move && !first) break;
    events_.pop_front();
    first = false;
    switch (e.kind) {
      case Kind::Press: pointer.press(e.at); return;
      case Kind::Release: pointer.release(); return;
      case Kind::Move: pointer.move(e.at); break;
    }
  }
}

}  // namespace bl
