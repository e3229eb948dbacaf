#pragma once
// The single-instance base of the terrain components: the first live instance
// of T registers itself when it is created; a later one writes an error line
// and stays alive but unregistered. Destroying the registered one clears the
// registration, so that the next one created registers without complaint.
// `Instance()` only reads the registration: it never searches the scene.
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"


template <class T>
class Singleton : public bl::Component {
 public:
  static T* Instance() { return instance.get(); }
  static bool IsInitialized() { return instance.get() != nullptr; }

  void awake() override {
    if (T* held = instance.get(); held && held != this && !held->isDestroying()) {
      bl::Log::error("[Singleton] Trying to instantiate a second instance of a singleton class");
      return;
    }
    instance = static_cast<T*>(this);
  }
  void onDestroy() override {
    if (instance.get() == this) instance = nullptr;
  }

 protected:
  static inline bl::Ref<T> instance;
};

