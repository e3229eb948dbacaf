#pragma once
// Scene objects, their transforms and their components.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/core/types.hpp"

namespace bl {

class Engine;
class GameObject;
class Transform;
class Routine;
// Filled in by the physics layer: what a contact or trigger entry reports.
struct Contact;
struct TriggerContact;

// Names a member function as a scheduled call or a tween's channel: a name no
// operation can have (it starts with a NUL), made of the member pointer's bytes.
template <class M>
std::string methodKey(M method) {
  std::string key(1 + sizeof(M), '\0');
  std::memcpy(key.data() + 1, &method, sizeof(M));
  return key;
}

// A behaviour attached to a scene object. Every lifecycle moment is a virtual
// function that does nothing unless overridden.
class Component : public Object {
 public:
  ~Component() override;
  virtual const TypeInfo& type() const = 0;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool compareTag(std::string_view t) const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled, on an object that is active in the hierarchy, and not being destroyed.
  bool isActiveAndEnabled() const;

  template <class T>
  T* getComponent() const;

  // Lifecycle moments, in the order of a frame (see Engine::frame).
  virtual void awake() {}        // creation (the first time the object is active)
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}        // before the first frame of the component
  // The defaults mark themselves unused, so the engine stops calling a
  // component for a moment its class does not handle.
  virtual void fixedUpdate() { handles_ &= ~kFixed; }  // every physics step
  virtual void update() { handles_ &= ~kUpdate; }      // every frame
  virtual void lateUpdate() { handles_ &= ~kLate; }    // every frame, after all per-frame updates
  virtual void onContactStart(const Contact&) {}
  virtual void onContactEnd(const Contact&) {}
  virtual void onTriggerEnter(const TriggerContact&) {}
  virtual void onDestroy() {}

  // Calls the operation `op` of this component's table after `delay` game seconds.
  void invoke(std::string_view op, float delay);
  void cancelInvoke();
  void cancelInvoke(std::string_view op);
  bool isInvoking(std::string_view op) const;
  // The same for the code's own calls: a member function, checked by the
  // compiler, with no entry in the operation table. Cancelling or asking by
  // the member pointer finds only calls scheduled through it.
  template <class C>
  void invoke(void (C::*method)(), float delay) {
    C* self = static_cast<C*>(this);
    scheduleOwn(methodKey(method), [self, method] { (self->*method)(); }, delay);
  }
  template <class C>
  void cancelInvoke(void (C::*method)()) {
    cancelInvoke(std::string_view(methodKey(method)));
  }
  template <class C>
  bool isInvoking(void (C::*method)()) const {
    return isInvoking(std::string_view(methodKey(method)));
  }
  // Calls the operation `op` now; an unknown name or a wrong argument is logged.
  bool call(std::string_view op, const Arg& arg = {});

  // Starts a routine owned by this component; it runs until its first wait.
  void startRoutine(Routine routine);
  void stopAllRoutines();

 private:
  friend class Engine;
  friend class GameObject;
  void scheduleOwn(std::string key, std::function<void()> fn, float delay);
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableCalled_ = false;  // onEnable ran and onDisable has not run since
  bool started_ = false;
  bool registered_ = false;    // in the engine's list of live components
  std::uint64_t seq_ = 0;      // its place in that list: later registrations are higher
  static constexpr unsigned kFixed = 1, kUpdate = 2, kLate = 4;
  unsigned handles_ = kFixed | kUpdate | kLate;
};

class Transform final : public Component {
  BL_COMPONENT(Transform)
 public:
  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalPosition(Vec3 p) {
    localPosition_ = p;
    ++changes_;
    ++version_;
  }
  void setLocalRotation(Quat q) {
    localRotation_ = q.normalized();
    ++changes_;
    ++version_;
  }
  void setLocalEulerAngles(Vec3 e) { setLocalRotation(Quat::euler(e)); }
  void setLocalScale(Vec3 s) {
    localScale_ = s;
    ++changes_;
    ++version_;
  }
  // Counts every change to any transform, so that a cache of poses can tell
  // when it is stale.
  static std::uint64_t changes() { return changes_; }
  // Counts every move to another parent, for layouts kept between frames.
  static std::uint64_t reparents() { return reparents_; }
  // Counts the changes of this transform and every one above it: the same
  // number means the same world pose (while nothing moved to another parent).
  std::uint64_t chainVersion() const;
  // Counts the changes of this transform's own local values.
  std::uint64_t version() const { return version_; }

  Vec3 position() const;
  Quat rotation() const;
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
  Vec3 lossyScale() const;

  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Mat4 localToWorld() const;

  // Turns around the world `point` about `axis` by `degrees`: moves and rotates.
  void rotateAround(Vec3 point, Vec3 axis, float degrees);
  void lookAt(Vec3 worldPoint, Vec3 up = Vec3::up());

  Transform* parent() const;
  // Moves under a new parent (none: to the top of the scene). With
  // `worldPositionStays` the world pose is kept, else the local values.
  void setParent(Transform* parent, bool worldPositionStays = true);
  std::size_t childCount() const;
  Transform* child(std::size_t i) const;
  Transform* find(std::string_view childName) const;

 private:
  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  std::uint64_t version_ = 0;
  static inline std::uint64_t changes_ = 0;
  static inline std::uint64_t reparents_ = 0;
};

class GameObject final : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool compareTag(std::string_view t) const { return tag_ == t; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);

  Transform& transform() const { return *transform_; }
  GameObject* parent() const { return parent_; }
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Adds a component; on a live active object it is created (awake) at once.
  template <class T>
  T* addComponent() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    addComponent(std::move(c));
    return raw;
  }
  Component* addComponent(std::unique_ptr<Component> c);

  template <class T>
  T* getComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (activeInHierarchy_ || includeInactive)
      if (T* t = getComponent<T>()) return t;
    for (auto& ch : children_)
      if (T* t = ch->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  Component* getComponent(std::string_view typeName) const;

  // In a running scene (not a template or an object still being built).
  bool isLive() const { return live_; }
  // Adds a child while building an object that is not live yet.
  void adoptChild(std::unique_ptr<GameObject> child);
  // Marked to survive scene loads (set on its top object).
  bool survivesLoads() const;

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  void refreshActive(bool parentActive);
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool live_ = false;
  bool persistent_ = false;
  GameObject* parent_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;  // [0] is the transform
};

// A copy of an object and everything below it, not live yet. Designer-set
// fields are copied through the field tables; references that point inside the
// original are remapped to the copy.
std::unique_ptr<GameObject> cloneObjectTree(const GameObject& original);

template <class T>
T* Component::getComponent() const {
  return owner_->getComponent<T>();
}

}  // namespace bl
