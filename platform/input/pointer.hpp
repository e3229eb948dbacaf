#pragma once
// The primary pointer (mouse button or finger): down, held and up this frame,
// and its position in screen pixels from the bottom left. Fed by a device or a
// script; sampled once per frame, after the physics steps.
#include <deque>
#include <functional>

#include "platform/core/engine.hpp"
#include "platform/core/math.hpp"

namespace bl {

struct PointerState {
  bool down = false;  // pressed since the previous frame
  bool held = false;  // pressed now
  bool up = false;    // released since the previous frame
  Vec2 position{};
};

class PointerSystem : public EngineSystem {
 public:
  // Device or script events, between two samples.
  void press(Vec2 position);
  void move(Vec2 position);
  void release();
  // Called at every sample before the state is taken: a script feeds events here.
  void setFeeder(std::function<void(PointerSystem&)> feeder) { feeder_ = std::move(feeder); }

  void sampleInput() override;
  // What the game sees: nothing of a press that the interface took.
  const PointerState& state() const { return game_; }
  // What the finger really does, for the interface.
  const PointerState& raw() const { return state_; }
  // The interface takes the current press, up to and including its release.
  void capture();

 private:
  std::function<void(PointerSystem&)> feeder_;
  bool pressed_ = false, sawPress_ = false, sawRelease_ = false;
  bool captured_ = false;
  Vec2 position_{};
  PointerState state_, game_;
};

// Device events (mouse, touch) wait here between frames. A frame takes the
// moves up to the next press or release, and a press or release only as the
// first event of its frame: on a slow frame (or while a scene still loads) a
// press, the drag after it and the release all arrive at once, and the game
// must still see the press where it happened, then the drag, then the release.
class PointerQueue {
 public:
  void press(Vec2 at) { events_.push_back({Kind::Press, at}); }
  void move(Vec2 at) { events_.push_back({Kind::Move, at}); }
  void release(Vec2 at) { events_.push_back({Kind::Release, at}); }
  // Hands one frame's worth of events to the pointer.
  void deliverFrame(PointerSystem& pointer);

 private:
  enum class Kind { Press, Move, Release };
  struct Event {
    Kind kind;
    Vec2 at;
  };
  std::deque<Event> events_;
};

struct Pointer {
  static const PointerState& state() { return Engine::current().system<PointerSystem>()->state(); }
  static bool down() { return state().down; }
  static bool held() { return state().held; }
  static bool up() { return state().up; }
  static Vec2 position() { return state().position; }
};

}  // namespace bl
