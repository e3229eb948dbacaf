#include "platform/tween/transform_tweens.hpp"

#include <algorithm>
#include "platform/tween/tween_common.hpp"

namespace bl {

TransformTween& TransformTween::onComplete(Component& target, std::string op) {
  callbackTarget_ = &target;
  callbackOp_ = std::move(op);
  return *this;
}

void TransformTween::begin() {
  Transform& t = *target_;
  switch (kind_) {
    case Kind::Move: startVec_ = t.position(); break;
    case Kind::LocalMove: startVec_ = t.localPosition(); break;
    case Kind::LookAt: {
      startRot_ = t.rotation();
      Vec3 dir = endVec_ - t.position();
      endRot_ = dir.sqrLength() > 0 ? Quat::lookRotation(dir) : startRot_;
      break;
    }
    case Kind::Rotate: startRot_ = t.rotation(); break;
    case Kind::LocalRotate: startRot_ = t.localRotation(); break;
  }
  duration_ = amount_;
  if (speedBased_) {
    float size = (kind_ == Kind::Move || kind_ == Kind::LocalMove) ? distance(startVec_, endVec_)
                                                                   : angleBetween(startRot_, endRot_);
    duration_ = amount_ > 0 ? size / amount_ : 0;
  }
  started_ = true;
}

void TransformTween::apply(float t) {
  Transform& tr = *target_;
  float k = evaluateEase(ease_, t);
  switch (kind_) {
    case Kind::Move: tr.setPosition(lerp(startVec_, endVec_, k)); break;
    case Kind::LocalMove: tr.setLocalPosition(lerp(startVec_, endVec_, k)); break;
    case Kind::LookAt:
    case Kind::Rotate: tr.setRotation(slerp(startRot_, endRot_, k)); break;
    case Kind::LocalRotate: tr.setLocalRotation(slerp(startRot_, endRot_, k)); break;
  }
}

TransformTween& TransformTweens::add(TransformTween::Kind kind, Transform& t, float amount) {
  auto tw = std::make_unique<TransformTween>();
  tw->kind_ = kind;
  tw->target_ = &t;
  tw->amount_ = amount;
  if (inCallback_) tw->carry_ = carry_;
  tweens_.push_back(std::move(tw));
  return *tweens_.back();
}

TransformTween& TransformTweens::lookAt(Transform& t, Vec3 p, float duration) {
  TransformTween& tw = add(TransformTween::Kind::LookAt, t, duration);
  tw.endVec_ = p;
  return tw;
}

TransformTween& TransformTweens::move(Transform& t, Vec3 p, float duration) {
  TransformTween& tw = add(TransformTween::Kind::Move, t, duration);
  tw.endVec_ = p;
  return tw;
}

TransformTween& TransformTweens::localMove(Transform& t, Vec3 p, float duration) {
  TransformTween& tw = add(TransformTween::Kind::LocalMove, t, duration);
  tw.endVec_ = p;
  return tw;
}

TransformTween& TransformTweens::rotate(Transform& t, Vec3 e, float duration) {
  TransformTween& tw = add(TransformTween::Kind::Rotate, t, duration);
  tw.endRot_ = Quat::euler(e);
  return tw;
}

TransformTween& TransformTweens::localRotate(Transform& t, Vec3 e, float duration) {
  TransformTween& tw = add(TransformTween::Kind::LocalRotate, t, duration);
  tw.endRot_ = Quat::euler(e);
  return tw;
}

int TransformTweens::kill(const Transform& t) {
  return killWhere(tweens_, [&](const TransformTween& tw) { return tw.target_.get() == &t; }, [](TransformTween& tw) { tw.killed_ = true; });
}

int TransformTweens::killAll() {
  return killWhere(tweens_, [](const TransformTween&) { return true; }, [](TransformTween& tw) { tw.killed_ = true; });
}

int TransformTweens::activeCount() const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(),
                                        [](auto& tw) { return tw->isAlive(); }));
}

int TransformTweens::activeCount(const Transform& t) const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [&](auto& tw) {
    return tw->isAlive() && tw->target_.get() == &t;
  }));
}

int TransformTweens::activeCount(const Transform& t, TransformTween::Kind kind) const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [&](auto& tw) {
    return tw->isAlive() && tw->target_.get() == &t && tw->kind_ == kind;
  }));
}

void TransformTweens::objectFreed(GameObject& go) { kill(go.transform()); }

// Advances one tween by `step` seconds of its own time.
void TransformTweens::advance(TransformTween& tw, double step) {
  if (!tw.isAlive()) return;
  if (!tw.target_) {
    tw.killed_ = true;
    return;
  }
  if (!pastDelay(tw.delay_, step)) return;
  if (!tw.started_) tw.begin();
  tw.elapsed_ += step;
  for (;;) {
    // A little slack, so that 60 frames of 1/60 s make one second.
    const bool runEnded = tw.elapsed_ + 1e-6 >= tw.duration_;
    float t = runEnded ? 1.0f : static_cast<float>(tw.elapsed_ / tw.duration_);
    bool backwards = tw.loopMode_ == LoopMode::PingPong && (tw.loopsDone_ % 2 == 1);
    tw.apply(backwards ? 1 - t : t);
    if (!runEnded) return;
    ++tw.loopsDone_;
    if (tw.loops_ < 0 || tw.loopsDone_ < tw.loops_) {
      tw.elapsed_ = std::max(0.0, tw.elapsed_ - tw.duration_);
      if (tw.duration_ <= 0) return;  // an endless zero-length loop waits for the next frame
      continue;
    }
    tw.done_ = true;
    // What the tween did not use of this frame goes to the tweens its callback
    // starts, so that a chain of segments loses no time at the joints.
    const double before = carry_;
    carry_ = std::max(0.0, tw.elapsed_ - tw.duration_);
    inCallback_ = true;
    if (Component* c = tw.callbackTarget_.get()) {
      if (!c->isDestroying()) c->call(tw.callbackOp_);
    } else if (tw.callback_) {
      tw.callback_();
    }
    inCallback_ = false;
    carry_ = before;
    return;
  }
}

void TransformTweens::updateTweens(float dt) {
  // The tweens that were there before this update move by the frame time; the
  // ones that completion callbacks start move at once by what their starter
  // left over, and so on down a chain. The chain is cut after kMaxChain links
  // in one frame (the rest goes on next frame), so that a callback that always
  // starts a zero-length tween cannot hang the frame.
  constexpr int kMaxChain = 4096;
  std::size_t from = 0, to = tweens_.size();
  for (int link = 0; from < to && link < kMaxChain; ++link) {
    for (std::size_t i = from; i < to; ++i) {
      TransformTween& tw = *tweens_[i];  // owned by a unique_ptr: callbacks may grow the list
      advance(tw, link == 0 ? dt : tw.carry_);
    }
    from = to;
    to = tweens_.size();
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& tw) { return !tw->isAlive(); }),
                tweens_.end());
}

}  // namespace bl
