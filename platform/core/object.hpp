#pragma once
// Base of everything that lives in a scene, and Ref<T>, the weak reference
// through which objects point at each other. A Ref reads as none once its
// target has been freed (destroyed at the end of a frame, or unloaded with its
// scene). Never keep a raw pointer across frames.
#include <cstdint>
#include <memory>
#include <type_traits>

namespace bl {

class Object;

// Shared between an object and every Ref to it; cleared when the object dies.
struct Anchor {
  Object* object = nullptr;
};

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::shared_ptr<Anchor>& anchor() const;
  // Marked by destroy(); freed at the end of the frame.
  bool isDestroying() const { return destroying_; }
  std::uint64_t instanceId() const { return id_; }

 protected:
  bool destroying_ = false;
  friend class Engine;
  friend class GameObject;

 private:
  mutable std::shared_ptr<Anchor> anchor_;
  std::uint64_t id_ = nextId();
  static std::uint64_t nextId();
};

// Type-erased part of Ref<T>, used by field tables and prefab copies.
class RefBase {
 public:
  RefBase() = default;
  explicit RefBase(const Object* o) { reset(o); }
  Object* object() const { return anchor_ ? anchor_->object : nullptr; }
  void reset(const Object* o = nullptr) { anchor_ = o ? o->anchor() : nullptr; }
  explicit operator bool() const { return object() != nullptr; }

 private:
  std::shared_ptr<Anchor> anchor_;
};

template <class T>
class Ref : public RefBase {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const T* t) : RefBase(t) {}
  Ref(const T& t) : RefBase(&t) {}
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& other) : RefBase(other.get()) {}

  Ref& operator=(const T* t) {
    reset(t);
    return *this;
  }
  T* get() const { return static_cast<T*>(object()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* t) const { return get() == t; }
};

}  // namespace bl
