#pragma once
// Routines: coroutines owned by a component that wait game or real seconds.
//   bl::Routine Blink() { co_await bl::WaitForSeconds{0.5f}; ... }
//   startRoutine(Blink());
#include <exception>

#include "platform/core/coro.hpp"

namespace bl {

enum class WaitClock { None, Game, Real, Frame };

class Routine {
 public:
  struct promise_type {
    WaitClock clock = WaitClock::None;
    double until = 0;
    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool done() const { return !h_ || h_.done(); }
  // Runs until the next wait; returns false once the routine has finished.
  bool resume() {
    if (done()) return false;
    // Work on a copy: the routine may start others, and this object may move.
    Handle h = h_;
    h.promise().clock = WaitClock::None;
    h.resume();
    return !h.done();
  }
  const promise_type& promise() const { return h_.promise(); }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_{};
};

double gameTimeNow();
double realTimeNow();
double frameNow();

// Waits the given seconds of game time (scaled; stands still at time scale 0).
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().clock = WaitClock::Game;
    h.promise().until = gameTimeNow() + seconds;
  }
  void await_resume() const noexcept {}
};

// Waits the given seconds of real time, whatever the time scale.
struct WaitForSecondsRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().clock = WaitClock::Real;
    h.promise().until = realTimeNow() + seconds;
  }
  void await_resume() const noexcept {}
};

// Waits until the routines of the next frame run.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().clock = WaitClock::Frame;
    h.promise().until = frameNow();
  }
  void await_resume() const noexcept {}
};

}  // namespace bl
