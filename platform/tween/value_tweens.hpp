#pragma once
// The value tweening service: tweens of a float or a 2D vector reported to an
// operation by name, and scale, local-position and punch tweens of an object.
// It runs at the tweening moment of the frame beside the transform tweens, on
// the same clock (game time, or real time for a tween that ignores the time
// scale), with the same ease table and loop modes.
//
//   valueTweens().value(*this, 1, 0.01f, 0.5f).setDelay(0.2f).setEase(Ease::OutBack)
//       .onUpdate("ChangeVal").onComplete("Filled");
//   valueTweens().scale(go, {1, 1, 1}, 0.3f).setLoop(LoopMode::PingPong);
//
// Rules the game relies on:
//  - A scale, position or punch tween reads its start value when it begins
//    (after its delay), not when it is asked for.
//  - When a tween begins it replaces the running tweens of the same channel
//    (the same callback operation on the same component for value tweens, an
//    overlapping axis of the scale or of the position for the others), so that
//    a second identical request takes over from the first instead of fighting
//    it, and an entrance cuts short an exit still running.
//  - A tween whose object is inactive, destroyed or unloaded dies without
//    completing: an element stops animating when its page is switched off.
//  - A loop mode other than none loops without end unless given a number of
//    runs; endless tweens never complete.
//  - A duration of zero or below finishes at the first update.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/tween/ease.hpp"

namespace bl {

// An interface element's local position: with a rect layout, x and y are its
// anchored position (the layout places the transform) and z the transform's
// local z; without one, the transform's local position.
Vec3 elementLocalPosition(const GameObject& go);
void setElementLocalPosition(GameObject& go, Vec3 p);

class ValueTween {
 public:
  enum class Kind { Float, Vector2, Scale, LocalPosition, PunchScale, PunchPosition };
  // Axes of a scale, position or punch tween.
  static constexpr unsigned kX = 1, kY = 2, kZ = 4, kXY = 3, kXYZ = 7;

  ValueTween& setDelay(float seconds) { delay_ = seconds; return *this; }
  ValueTween& setEase(Ease e) { ease_ = e; return *this; }
  // An ordinal of the ease table; one outside it is linear.
  ValueTween& setEase(int ordinal) { ease_ = easeFromOrdinal(ordinal); return *this; }
  // `runs` counts the runs in all (-1: endless); each ping-pong leg is a run.
  ValueTween& setLoop(LoopMode mode, int runs = -1);
  ValueTween& setLoop(int ordinal, int runs = -1);
  // Runs on real time, unaffected by the time scale.
  ValueTween& setIgnoreTimeScale(bool on = true) { realTime_ = on; return *this; }
  // Reports every step's value to the operation `op` of the tween's component
  // (a float or 2D vector argument; a float step also goes to an int argument,
  // its fraction dropped). Unknown names are logged once and dropped.
  ValueTween& onUpdate(std::string_view op);
  // Calls the operation `op` (no argument) of the tween's component once, at
  // the end of the last run; never when killed or replaced.
  ValueTween& onComplete(std::string_view op);
  ValueTween& onComplete(Component& target, std::string_view op);
  ValueTween& onUpdate(std::function<void(float)> fn) { updateFloat_ = std::move(fn); return *this; }
  ValueTween& onUpdate(std::function<void(Vec2)> fn) { updateVec2_ = std::move(fn); return *this; }
  ValueTween& onComplete(std::function<void()> fn) { completeFn_ = std::move(fn); return *this; }
  // The code's own callbacks, checked by the compiler: a member function of
  // the tween's component. An update method names the tween's channel as an
  // operation name does.
  template <class C, class V>
  ValueTween& onUpdate(void (C::*method)(V)) {
    C* self = dynamic_cast<C*>(target_.get());
    Ref<Component> alive(target_.get());
    updateKey_ = methodKey(method);
    auto call = [self, method, alive](auto v) {
      if (alive && !alive->isDestroying()) (self->*method)(v);
    };
    if constexpr (std::is_same_v<V, Vec2>) updateVec2_ = call;
    else if constexpr (std::is_same_v<V, int>) updateFloat_ = [call](float v) { call(wholePart(v)); };
    else updateFloat_ = call;
    return *this;
  }
  template <class C>
  ValueTween& onComplete(void (C::*method)()) {
    C* self = dynamic_cast<C*>(target_.get());
    Ref<Component> alive(target_.get());
    completeFn_ = [self, method, alive] {
      if (alive && !alive->isDestroying()) (self->*method)();
    };
    return *this;
  }
  // A float's whole part, as an int argument takes it.
  static int wholePart(float v);

  Kind kind() const { return kind_; }
  std::uint64_t id() const { return id_; }
  float duration() const { return duration_; }
  bool isAlive() const { return !killed_ && !done_; }
  // The object whose tweens this one counts among.
  GameObject* object() const { return object_.get(); }

 private:
  friend class ValueTweens;
  bool begin();
  void apply(float t);
  bool sameChannel(const ValueTween& o) const;
  const Operation* resolve(const Component& c, std::string_view op, ArgKind want) const;

  Kind kind_ = Kind::Float;
  std::uint64_t id_ = 0;
  Ref<GameObject> object_;
  Ref<Component> target_;  // of the callbacks by name
  unsigned axes_ = kXYZ;
  Vec3 from_{}, to_{}, start_{};
  bool hasFrom_ = false;  // a scale-from: jumps to from_ at once, ends where it stood
  float duration_ = 0, delay_ = 0;
  double elapsed_ = 0;
  bool started_ = false, killed_ = false, done_ = false, realTime_ = false;
  Ease ease_ = Ease::Linear;
  LoopMode loopMode_ = LoopMode::None;
  int runs_ = 1, runsDone_ = 0;
  const Operation* updateOp_ = nullptr;
  const Operation* completeOp_ = nullptr;
  Ref<Component> completeTarget_;
  std::string updateKey_;  // the channel of an update by member pointer
  std::function<void(float)> updateFloat_;
  std::function<void(Vec2)> updateVec2_;
  std::function<void()> completeFn_;
};

class ValueTweens : public EngineSystem {
 public:
  // A float from `from` to `to`, reported to the callbacks of `target`.
  ValueTween& value(Component& target, float from, float to, float duration);
  ValueTween& value(Component& target, Vec2 from, Vec2 to, float duration);
  // The local scale towards `to` on the given axes (the others kept).
  ValueTween& scale(GameObject& go, Vec3 to, float duration, unsigned axes = ValueTween::kXYZ);
  // Jumps to `from` at once and scales back to the scale it had.
  ValueTween& scaleFrom(GameObject& go, Vec3 from, float duration);
  // The element's local position (see elementLocalPosition) towards `to`.
  ValueTween& localPosition(GameObject& go, Vec3 to, float duration, unsigned axes = ValueTween::kXYZ);
  // Swings the scale (or position) out by `amount` and back to where it began.
  ValueTween& punchScale(GameObject& go, Vec3 amount, float duration);
  ValueTween& punchPosition(GameObject& go, Vec3 amount, float duration);

  // Kill without completing; each returns how many were killed.
  int cancel(const GameObject& go);
  int cancel(std::uint64_t id);
  int cancelAll();
  int activeCount() const;
  int activeCount(const GameObject& go) const;
  bool isTweening(const GameObject& go) const { return activeCount(go) > 0; }

  void updateTweens(float dt) override;
  void objectFreed(GameObject& go) override;

 private:
  ValueTween& add(ValueTween::Kind kind, GameObject& go, Component* target, float duration);
  void advance(ValueTween& tw, double step);
  void finish(ValueTween& tw);
  std::vector<std::unique_ptr<ValueTween>> tweens_;
  std::uint64_t nextId_ = 1;
};

inline ValueTweens& valueTweens() { return *Engine::current().system<ValueTweens>(); }

}  // namespace bl
