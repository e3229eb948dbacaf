/*
 * Feeds eased numbers to a component's callbacks, or writes them to an object's scale or local
 * position. A request queues a tween and returns it for the caller to configure; later updates
 * take it through its delay, the takeover of its channel, the reading of its start value, its runs
 * and then its completion. Killing a tween only sets a flag, and dead ones are erased once the
 * update's walk over the list is done, so callbacks may start or cancel tweens during that walk.
 */
#include "platform/tween/value_tweens.hpp"

#include <algorithm>
#include "platform/tween/tween_common.hpp"

#include "platform/core/log.hpp"
#include "platform/ui/ui.hpp"

namespace bl {

Vec3 elementLocalPosition(const GameObject& go) {
  const Vec3 local = go.transform().localPosition();
  if (auto* r = go.getComponent<RectLayout>()) return {r->anchoredPosition.x, r->anchoredPosition.y, local.z};
  return local;
}

void setElementLocalPosition(GameObject& go, Vec3 p) {
  Transform& t = go.transform();
  if (auto* r = go.getComponent<RectLayout>()) {
    r->anchoredPosition = {p.x, p.y};
    const Vec3 local = t.localPosition();
    // With a layout, only z is written to the transform; x and y go back as they were read, since
    // the anchored position carries them. An unchanged z skips the write.
    if (local.z != p.z) t.setLocalPosition({local.x, local.y, p.z});
    return;
  }
  t.setLocalPosition(p);
}

// Toward zero, held within the range of an int.
int ValueTween::wholePart(float v) {
  // Converting a float beyond int's range is undefined behaviour, so the clamp comes before the
  // cast: 3e9 becomes 2147483520, and -2.7 becomes -2.
  constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
  return static_cast<int>(std::clamp(v, -kMax, kMax));
}

namespace {

float& axis(Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// What tweens compete for. A punch shares the channel of the plain tween that writes the same
// property, so either can replace the other.
enum class Channel { Value, Scale, Position };
Channel channelOf(ValueTween::Kind k) {
  switch (k) {
    case ValueTween::Kind::Scale:
    case ValueTween::Kind::PunchScale: return Channel::Scale;
    case ValueTween::Kind::LocalPosition:
    case ValueTween::Kind::PunchPosition: return Channel::Position;
    default: return Channel::Value;
  }
}

}  // namespace

ValueTween& ValueTween::setLoop(LoopMode mode, int runs) {
  loopMode_ = mode;
  // Without a loop mode there is one run whatever `runs` says. Otherwise 0 becomes 1, and a
  // negative count never runs out.
  runs_ = mode == LoopMode::None ? 1 : (runs == 0 ? 1 : runs);
  return *this;
}

ValueTween& ValueTween::setLoop(int ordinal, int runs) { return setLoop(loopModeFromOrdinal(ordinal), runs); }

// Looks the operation up once, when the callback is set, and checks its argument kind. A failure
// is logged and gives null, which the callers store: the tween still runs, without that callback.
const Operation* ValueTween::resolve(const Component& c, std::string_view op, ArgKind want) const {
  const Operation* o = c.type().findOp(op);
  if (!o) {
    Log::error(c.type().name + "." + std::string(op) + ": no such operation (a tween callback)");
    return nullptr;
  }
  // A float step may go to an operation that takes a whole number (a counter
  // shown as it counts up): it gets the value with its fraction dropped.
  const bool wholeNumbers = want == ArgKind::Float && o->arg == ArgKind::Int;
  if (o->arg != want && !wholeNumbers) {
    Log::error(c.type().name + "." + std::string(op) + ": takes " + argKindName(o->arg) + ", a tween " +
               (want == ArgKind::None ? "completion callback gives none" : std::string("step gives ") + argKindName(want)));
    return nullptr;
  }
  return o;
}

ValueTween& ValueTween::onUpdate(std::string_view op) {
  Component* c = target_.get();
  if (!c || (kind_ != Kind::Float && kind_ != Kind::Vector2)) {
    Log::error("tween callback " + std::string(op) + ": only value tweens report their steps");
    return *this;
  }
  updateOp_ = resolve(*c, op, kind_ == Kind::Float ? ArgKind::Float : ArgKind::Vec2);
  return *this;
}

ValueTween& ValueTween::onComplete(std::string_view op) {
  // Only tweens made by value() carry a component; scale, position and punch tweens must name one
  // through the overload below.
  if (Component* c = target_.get()) return onComplete(*c, op);
  Log::error("tween callback " + std::string(op) + ": this tween has no component to call");
  return *this;
}

ValueTween& ValueTween::onComplete(Component& target, std::string_view op) {
  completeTarget_ = &target;
  completeOp_ = resolve(target, op, ArgKind::None);
  return *this;
}

// Value tweens match on component plus named operation, or on the method key when no operation is
// set; with neither, they match nothing. The others need the same object and a shared axis bit: kX
// (1) meets kXY (3), but not kY (2).
bool ValueTween::sameChannel(const ValueTween& o) const {
  const Channel c = channelOf(kind_);
  if (c != channelOf(o.kind_)) return false;
  if (c == Channel::Value) {
    if (target_.get() != o.target_.get()) return false;
    return updateOp_ ? updateOp_ == o.updateOp_ : !updateKey_.empty() && updateKey_ == o.updateKey_;
  }
  return object_.get() == o.object_.get() && (axes_ & o.axes_) != 0;
}

bool ValueTween::begin() {
  started_ = true;
  GameObject& go = *object_;
  switch (kind_) {
    case Kind::Float:
    case Kind::Vector2: start_ = from_; break;
    case Kind::Scale:
    case Kind::PunchScale: start_ = hasFrom_ ? from_ : go.transform().localScale(); break;
    case Kind::LocalPosition:
    case Kind::PunchPosition: start_ = elementLocalPosition(go); break;
  }
  return true;
}

void ValueTween::apply(float t) {
  const float k = evaluateEase(ease_, t);
  switch (kind_) {
    case Kind::Float: {
      const float v = start_.x + (to_.x - start_.x) * k;
      if (updateOp_) updateOp_->call(*target_, updateOp_->arg == ArgKind::Int ? Arg{wholePart(v)} : Arg{v});
      if (updateFloat_) updateFloat_(v);
      return;
    }
    case Kind::Vector2: {
      const Vec2 v{start_.x + (to_.x - start_.x) * k, start_.y + (to_.y - start_.y) * k};
      if (updateOp_) updateOp_->call(*target_, Arg{v});
      if (updateVec2_) updateVec2_(v);
      return;
    }
    default: break;
  }
  const bool punch = kind_ == Kind::PunchScale || kind_ == Kind::PunchPosition;
  const bool scaling = channelOf(kind_) == Channel::Scale;
  GameObject& go = *object_;
  // Starts from the current value, so that axes outside the mask keep whatever another tween or
  // the game has given them.
  Vec3 v = scaling ? go.transform().localScale() : elementLocalPosition(go);
  for (int i = 0; i < 3; ++i)
    if (axes_ & (1u << i)) {
      const float s = axis(start_, i), e = axis(to_, i);
      // For a punch, `e` is an offset, not a target. From 1 with 0.2 at k = 0.5, a punch gives 1.1
      // and a plain tween 0.6.
      axis(v, i) = punch ? s + e * k : s + (e - s) * k;
    }
  if (scaling)
    go.transform().setLocalScale(v);
  else
    setElementLocalPosition(go, v);
}

// The list owns tweens through pointers, so the returned reference survives growth of the list,
// but not the update that erases the finished tween. Ids count up from 1.
ValueTween& ValueTweens::add(ValueTween::Kind kind, GameObject& go, Component* target, float duration) {
  auto tw = std::make_unique<ValueTween>();
  tw->kind_ = kind;
  tw->id_ = nextId_++;
  tw->object_ = &go;
  tw->target_ = target;
  tw->duration_ = duration;
  tweens_.push_back(std::move(tw));
  return *tweens_.back();
}

ValueTween& ValueTweens::value(Component& target, float from, float to, float duration) {
  ValueTween& tw = add(ValueTween::Kind::Float, target.gameObject(), &target, duration);
  tw.from_ = {from, 0, 0};
  tw.to_ = {to, 0, 0};
  return tw;
}

ValueTween& ValueTweens::value(Component& target, Vec2 from, Vec2 to, float duration) {
  ValueTween& tw = add(ValueTween::Kind::Vector2, target.gameObject(), &target, duration);
  tw.from_ = {from.x, from.y, 0};
  tw.to_ = {to.x, to.y, 0};
  return tw;
}

ValueTween& ValueTweens::scale(GameObject& go, Vec3 to, float duration, unsigned axes) {
  ValueTween& tw = add(ValueTween::Kind::Scale, go, nullptr, duration);
  tw.to_ = to;
  tw.axes_ = axes;
  return tw;
}

ValueTween& ValueTweens::scaleFrom(GameObject& go, Vec3 from, float duration) {
  ValueTween& tw = add(ValueTween::Kind::Scale, go, nullptr, duration);
  // The end value must be read before the jump below overwrites it. If another tween is moving the
  // scale, the end is the scale reached at this moment.
  tw.to_ = go.transform().localScale();
  tw.from_ = from;
  tw.hasFrom_ = true;
  go.transform().setLocalScale(from);
  return tw;
}

ValueTween& ValueTweens::localPosition(GameObject& go, Vec3 to, float duration, unsigned axes) {
  ValueTween& tw = add(ValueTween::Kind::LocalPosition, go, nullptr, duration);
  tw.to_ = to;
  tw.axes_ = axes;
  return tw;
}

ValueTween& ValueTweens::punchScale(GameObject& go, Vec3 amount, float duration) {
  ValueTween& tw = add(ValueTween::Kind::PunchScale, go, nullptr, duration);
  tw.to_ = amount;
  // The swing back depends on this ease: with one that ends at 1, the object would stay displaced
  // by the whole amount.
  tw.ease_ = Ease::Punch;
  return tw;
}

ValueTween& ValueTweens::punchPosition(GameObject& go, Vec3 amount, float duration) {
  ValueTween& tw = add(ValueTween::Kind::PunchPosition, go, nullptr, duration);
  tw.to_ = amount;
  tw.ease_ = Ease::Punch;
  return tw;
}

int ValueTweens::cancel(const GameObject& go) {
  return killWhere(tweens_, [&](const ValueTween& tw) { return tw.object_.get() == &go; },
                   [](ValueTween& tw) { tw.killed_ = true; });
}

int ValueTweens::cancel(std::uint64_t id) {
  for (auto& tw : tweens_)
    if (tw->id_ == id && tw->isAlive()) {
      tw->killed_ = true;
      return 1;
    }
  return 0;
}

int ValueTweens::cancelAll() {
  return killWhere(tweens_, [](const ValueTween&) { return true; }, [](ValueTween& tw) { tw.killed_ = true; });
}

int ValueTweens::activeCount() const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [](auto& tw) { return tw->isAlive(); }));
}

int ValueTweens::activeCount(const GameObject& go) const {
  return static_cast<int>(std::count_if(tweens_.begin(), tweens_.end(), [&](auto& tw) {
    return tw->isAlive() && tw->object_.get() == &go;
  }));
}

void ValueTweens::objectFreed(GameObject& go) {
  if (!tweens_.empty()) cancel(go);
}

void ValueTweens::finish(ValueTween& tw) {
  // Marked done before the callbacks run, so that they no longer count or cancel this tween. The
  // named operation goes first, then the function.
  tw.done_ = true;
  if (tw.completeOp_) {
    Component* c = tw.completeTarget_.get();
    if (c && !c->isDestroying()) tw.completeOp_->call(*c, Arg{});
  }
  if (tw.completeFn_) tw.completeFn_();
}

void ValueTweens::advance(ValueTween& tw, double step) {
  if (!tw.isAlive()) return;
  GameObject* go = tw.object_.get();
  if (!go || go->isDestroying() || !go->activeInHierarchy() ||
      (tw.target_.object() == nullptr && (tw.kind_ == ValueTween::Kind::Float || tw.kind_ == ValueTween::Kind::Vector2))) {
    tw.killed_ = true;
    return;
  }
  // The part of the step beyond the delay is kept: 0.01 s of delay in a 0.016 s step leaves 0.006
  // s to move by.
  if (!pastDelay(tw.delay_, step)) return;
  if (!tw.started_) {
    // Only started tweens are replaced. One still in its delay is left alone, and takes the
    // channel over when its own turn comes.
    for (auto& other : tweens_)
      if (other.get() != &tw && other->started_ && other->isAlive() && tw.sameChannel(*other)) other->killed_ = true;
    tw.begin();
  }
  tw.elapsed_ += step;
  for (;;) {
    // A little slack, so that 60 frames of 1/60 s make one second.
    const bool runEnded = tw.elapsed_ + 1e-6 >= tw.duration_;
    // The last step of a run uses exactly 1, so it lands on the end value. A duration of zero
    // always takes this branch, which avoids dividing by it.
    const float t = runEnded ? 1.0f : static_cast<float>(tw.elapsed_ / tw.duration_);
    // Odd-numbered legs, counting from 0, run backwards, so a ping-pong of two runs finishes at
    // the start value.
    const bool backwards = tw.loopMode_ == LoopMode::PingPong && (tw.runsDone_ % 2 == 1);
    tw.apply(backwards ? 1 - t : t);
    if (!runEnded || !tw.isAlive()) return;  // a step callback may have killed it
    ++tw.runsDone_;
    if (tw.runs_ < 0 || tw.runsDone_ < tw.runs_) {
      // Time past the end goes into the next run within the same step: 0.6 s elapsed of a 0.5 s
      // run starts the next one at 0.1 s. A long frame can pass through several runs, applying the
      // end of each.
      tw.elapsed_ = std::max(0.0, tw.elapsed_ - tw.duration_);
      if (tw.duration_ <= 0) return;  // an endless zero-length loop waits for the next frame
      continue;
    }
    finish(tw);
    return;
  }
}

void ValueTweens::updateTweens(float dt) {
  if (tweens_.empty()) return;
  const double real = Engine::current().unscaledDeltaTime();
  // Indexing on purpose: callbacks may start tweens, which move from the next frame.
  const std::size_t n = tweens_.size();
  // New tweens are appended and nothing is erased inside the loop, so the indices below `n` stay
  // valid.
  for (std::size_t i = 0; i < n; ++i) {
    ValueTween& tw = *tweens_[i];
    advance(tw, tw.realTime_ ? real : dt);
  }
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& tw) { return !tw->isAlive(); }),
                tweens_.end());
}

}  // namespace bl
