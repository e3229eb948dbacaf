#pragma once
// The transform tweening service: look-at, move and rotate tweens of a
// transform, with loops, an ease, and completion callbacks. Updated once per
// frame after the scheduled calls and routines; a tween started before that
// moment moves in the same frame, and one started by a completion callback
// carries on at once with the time its predecessor left of the frame.
//
//   transformTweens().move(t, target, 40).setSpeedBased().setEase(Ease::Linear)
//       .onComplete(*this, "nextpos");
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/tween/ease.hpp"

namespace bl {

class TransformTween {
 public:
  enum class Kind { LookAt, Move, LocalMove, Rotate, LocalRotate };

  // Reads the time argument as units (or degrees) per second.
  TransformTween& setSpeedBased(bool on = true) { speedBased_ = on; return *this; }
  TransformTween& setEase(Ease e) { ease_ = e; return *this; }
  // Number of runs in all (-1: endless). Each run of a restart loop starts
  // again from the value the tween started from.
  TransformTween& setLoops(int loops, LoopMode mode = LoopMode::Restart) {
    loops_ = loops == 0 ? 1 : loops;
    loopMode_ = mode;
    return *this;
  }
  TransformTween& setDelay(float seconds) { delay_ = seconds; return *this; }
  // Calls the operation `op` of `target` when the last run ends (never when killed).
  TransformTween& onComplete(Component& target, std::string op);
  TransformTween& onComplete(std::function<void()> fn) { callback_ = std::move(fn); return *this; }
  // A member function of a component, called only while the component lives.
  template <class C>
  TransformTween& onComplete(C& target, void (C::*method)()) {
    Ref<Component> alive(&target);
    C* self = &target;
    return onComplete([self, method, alive] {
      if (alive && !alive->isDestroying()) (self->*method)();
    });
  }

  Kind kind() const { return kind_; }
  Transform* target() const { return target_.get(); }
  float duration() const { return duration_; }
  bool isAlive() const { return !killed_ && !done_; }

 private:
  friend class TransformTweens;
  void begin();
  void apply(float t);
  Kind kind_ = Kind::Move;
  Ref<Transform> target_;
  Vec3 endVec_{}, startVec_{};
  Quat endRot_{}, startRot_{};
  float amount_ = 0;  // duration, or speed when speed-based
  float duration_ = 0, delay_ = 0;
  double elapsed_ = 0;
  double carry_ = 0;  // a callback's tween: the time left of the frame it was started in
  bool speedBased_ = false, started_ = false, killed_ = false, done_ = false;
  Ease ease_ = Ease::OutQuad;
  int loops_ = 1, loopsDone_ = 0;
  LoopMode loopMode_ = LoopMode::Restart;
  Ref<Component> callbackTarget_;
  std::string callbackOp_;
  std::function<void()> callback_;
};

class TransformTweens : public EngineSystem {
 public:
  // Turns until the forward axis points at `worldPoint` (world up as up).
  TransformTween& lookAt(Transform& t, Vec3 worldPoint, float duration);
  TransformTween& move(Transform& t, Vec3 worldTarget, float duration);
  TransformTween& localMove(Transform& t, Vec3 localTarget, float duration);
  // To the world rotation with these Euler angles, along the shortest path.
  TransformTween& rotate(Transform& t, Vec3 eulerDegrees, float duration);
  TransformTween& localRotate(Transform& t, Vec3 eulerDegrees, float duration);

  // Kill without completing; returns how many were killed.
  int kill(const Transform& t);
  int killAll();
  int activeCount() const;
  int activeCount(const Transform& t) const;
  int activeCount(const Transform& t, TransformTween::Kind kind) const;

  void updateTweens(float dt) override;
  void objectFreed(GameObject& go) override;

 private:
  TransformTween& add(TransformTween::Kind kind, Transform& t, float amount);
  void advance(TransformTween& tw, double step);
  std::vector<std::unique_ptr<TransformTween>> tweens_;
  double carry_ = 0;  // the frame time left while a completion callback runs
  bool inCallback_ = false;
};

inline TransformTweens& transformTweens() { return *Engine::current().system<TransformTweens>(); }

}  // namespace bl
