#pragma once
// The engine: owns the running scene, the objects that survive scene loads,
// the frame loop, time, scheduled calls, routines, the shared random generator,
// the asset store and the systems that a front end adds (input, tweens,
// physics, rendering, sound, device services; see platform/register.hpp).
//
// One frame, in order:
//   1. pending scene load
//   2. first-frame calls (start) of new components, including any created by them
//   3. zero or more physics steps of 0.02 s game time: fixedUpdate calls, then
//      each system's step (simulation and its buffered contact calls)
//   4. pointer input sampled
//   5. per-frame calls (update)
//   6. due scheduled calls, then due routines
//   7. the tweening services; a tween started by a completion callback moves
//      in the same update by the time its predecessor left of the frame
//   8. after-all-updates calls (lateUpdate)
//   9. rendering
//  10. freeing what was destroyed
// Within a moment components are called in the order they were created.
// A component created during step 2 starts in that same step; one created
// later in a frame starts in the next frame, and has no per-frame call before
// its start. Creation and enable calls run at once when an active object is
// made (inside whatever call made it). A destroyed object gets no further
// moments from the call that destroyed it on, but stays readable until step
// 10, where its disable and destroy calls run and it is freed; Refs to it then
// read as none. Scheduled calls fire on inactive or disabled components too and
// die only with the component; routines stop when their object is deactivated
// or destroyed.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assets.hpp"
#include "platform/core/gameobject.hpp"
#include "platform/core/random.hpp"
#include "platform/core/routine.hpp"

namespace bl {


// A subsystem called by the engine at its moments of the frame.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void physicsStep(float /*dt*/) {}
  virtual void sampleInput() {}
  virtual void updateTweens(float /*dt*/) {}
  virtual void render() {}
  // An object is about to be freed (destroyed or unloaded with its scene).
  virtual void objectFreed(GameObject&) {}
};

struct SceneEntry {
  int buildIndex;
  std::string name;
  std::string file;  // relative to the asset folder, without ".json"
};
// Reads a build list file that has passed checkFile.
std::vector<SceneEntry> parseBuildList(const std::string& text);

class Engine {
 public:
  static constexpr float kFixedStep = 0.02f;

  explicit Engine(std::string assetDir);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that game code and the static facades talk to.
  static Engine& current();
  static Engine* currentOrNull();

  // ---- frame loop ----
  void frame(float dt);
  std::uint64_t frameCount() const { return frameCount_; }

  // ---- time ----
  double time() const { return time_; }
  double realTime() const { return realTime_; }
  float deltaTime() const { return inFixed_ ? kFixedStep : deltaTime_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

  Random& random() { return random_; }

  // ---- scenes ----
  // Reads the build list (build.json of the asset folder); errors are returned.
  std::vector<LoadError> loadBuildList();
  const std::vector<SceneEntry>& buildList() const { return buildList_; }
  // Loads a scene after the current frame (at the start of the next one).
  void loadScene(int buildIndex);
  void loadScene(std::string_view name);
  // Loads at once, outside the frame loop (front ends); errors are returned and
  // logged, and the running scene stays as it was.
  std::vector<LoadError> loadSceneNow(int buildIndex);
  // Builds a scene's objects ahead of its load, not live (no component runs),
  // so that a front end can read facts from them first; the next load of that
  // scene brings these objects to life instead of reading the file again.
  std::vector<LoadError> prepareScene(int buildIndex);
  const std::vector<std::unique_ptr<GameObject>>& preparedRoots() const { return prepared_; }
  int activeSceneIndex() const { return activeIndex_; }
  const std::string& activeSceneName() const { return activeName_; }
  int sceneLoads() const { return sceneLoads_; }
  const SceneEntry* findScene(std::string_view name) const;

  // ---- objects ----
  // Puts a built (not yet live) object at the top of the running scene and
  // brings it to life: creation and enable calls run at once.
  GameObject& adopt(std::unique_ptr<GameObject> root, Transform* parent = nullptr);
  GameObject& createObject(std::string name, Transform* parent = nullptr);
  GameObject& instantiate(const GameObject& original);
  GameObject& instantiate(const GameObject& original, Transform* parent);
  GameObject& instantiate(const GameObject& original, Vec3 position, Quat rotation,
                          Transform* parent = nullptr);
  void destroy(Object& target, float delay = 0);
  void dontDestroyOnLoad(GameObject& go);

  GameObject* find(std::string_view name) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  // Components of live, active objects, in creation order.
  template <class T>
  T* findObjectOfType() const {
    for (Component* c : components_)
      if (isFindable(*c))
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> findObjectsOfType() const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (isFindable(*c))
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  const std::vector<std::unique_ptr<GameObject>>& sceneRoots() const { return sceneRoots_; }
  const std::vector<std::unique_ptr<GameObject>>& survivingRoots() const { return persistentRoots_; }
  std::size_t liveComponentCount() const { return components_.size(); }

  // ---- scheduled calls and routines ----
  void invoke(Component& target, std::string_view op, float delay);
  // A call of the code's own: `fn` runs while `target` lives; `key` names it
  // for cancelling.
  void schedule(Component& target, std::string key, std::function<void()> fn, float delay);
  void cancelInvoke(const Component& target, std::string_view op = {});
  bool isInvoking(const Component& target, std::string_view op) const;
  std::size_t pendingCalls() const;
  void startRoutine(Component& owner, Routine routine);
  void stopRoutines(const Component& owner);

  // ---- systems and assets ----
  // Systems run in the order they were added at each of their moments.
  template <class T>
  T& addSystem(std::unique_ptr<T> s) {
    T& ref = *s;
    systems_.push_back(std::move(s));
    ++systemsVersion_;
    return ref;
  }
  template <class T>
  T* system() const {
    // Asked for many times a frame: the answer is kept for each type until
    // this engine's systems change (or another engine asks).
    struct Seen {
      std::uint64_t engine = 0, version = 0;
      T* found = nullptr;
    };
    static Seen seen;
    if (seen.engine == id_ && seen.version == systemsVersion_) return seen.found;
    T* found = nullptr;
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) {
        found = t;
        break;
      }
    seen = {id_, systemsVersion_, found};
    return found;
  }
  AssetStore& assets() { return *assets_; }
  const std::string& assetDir() const { return assetDir_; }
  // Folders searched after the asset folder for files that the build makes
  // rather than the data holds (the font, copied from its system package).
  void addAssetFallback(std::string dir) { assetFallbacks_.push_back(std::move(dir)); }
  // The path of `relative` in the asset folder, else in the first fallback
  // that has it; empty when none does.
  std::string findAssetFile(const std::string& relative) const;

  // Lifecycle plumbing used by GameObject and Component.
  void registerComponent(Component& c);
  void activate(GameObject& go);
  void activate(Component& c);
  void reparent(GameObject& go, GameObject* newParent);
  void deactivate(GameObject& go);
  void enableComponent(Component& c);
  void disableComponent(Component& c);

 private:
  struct ScheduledCall;
  struct RunningRoutine;
  static bool isFindable(const Component& c) {
    return !c.isDestroying() && c.owner_->activeInHierarchy() && c.owner_->isLive();
  }
  void goLive(GameObject& go);
  void runLoad(int buildIndex);
  std::vector<LoadError> runLoadChecked(int buildIndex);
  std::vector<std::unique_ptr<GameObject>>* rootListOf(GameObject& top);
  void compactComponents();
  void retire(Component& c);  // routines stopped, disable and destroy calls
  Transform* liveParent(Transform* parent, const GameObject& child) const;
  void dropStoppedRoutines();
  void runStarts();
  void runFixedUpdates();
  void runUpdates(bool late);
  void runScheduled();
  void runRoutines();
  void freeDestroyed();
  void freeObjects(std::vector<std::unique_ptr<GameObject>> trees);
  void forgetObject(GameObject& go);
  std::unique_ptr<GameObject> detach(GameObject& go);

  std::string assetDir_;
  std::vector<std::string> assetFallbacks_;
  std::unique_ptr<AssetStore> assets_;
  std::vector<SceneEntry> buildList_;
  int activeIndex_ = -1;
  std::string activeName_;
  std::optional<int> pendingLoad_;
  int sceneLoads_ = 0;

  std::vector<std::unique_ptr<GameObject>> sceneRoots_;
  std::vector<std::unique_ptr<GameObject>> persistentRoots_;
  std::vector<std::unique_ptr<GameObject>> prepared_;
  int preparedIndex_ = -1;
  std::vector<Component*> components_;
  // What each frame walks instead of every component, in the same order:
  // those enabled since they were made and not started yet (a heap on their
  // place in the list), and the started ones whose class handles a moment
  // (physics step, frame, after all frames), rebuilt when that changes.
  std::vector<Component*> toStart_;
  static bool laterInTheList(const Component* a, const Component* b);  // the heap's top: the earliest
  std::uint64_t nextSeq_ = 0;
  std::vector<Component*> handlers_[3];
  bool handlersStale_ = true;
  const std::vector<Component*>& handlersOf(int moment);
  std::vector<Ref<Object>> toFree_;
  bool anyDead_ = false;

  std::vector<ScheduledCall> calls_;  // a binary heap on (due, sequence)
  std::uint64_t callSeq_ = 0;
  std::vector<std::unique_ptr<RunningRoutine>> routines_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::uint64_t systemsVersion_ = 0;
  const std::uint64_t id_ = ++lastId_;  // never 0, never reused
  static inline std::uint64_t lastId_ = 0;

  double time_ = 0, realTime_ = 0, physicsClock_ = 0;
  float deltaTime_ = 0, unscaledDeltaTime_ = 0, timeScale_ = 1;
  bool inFixed_ = false;
  std::uint64_t frameCount_ = 0;
  Random random_;
  Engine* previous_ = nullptr;
};

// ---- static facades over the current engine, for game code ----

struct Time {
  static float deltaTime() { return Engine::current().deltaTime(); }
  static float unscaledDeltaTime() { return Engine::current().unscaledDeltaTime(); }
  static float fixedDeltaTime() { return Engine::kFixedStep; }
  static float time() { return static_cast<float>(Engine::current().time()); }
  static float realtimeSinceStartup() { return static_cast<float>(Engine::current().realTime()); }
  static float timeScale() { return Engine::current().timeScale(); }
  static void setTimeScale(float s) { Engine::current().setTimeScale(s); }
  static std::uint64_t frameCount() { return Engine::current().frameCount(); }
};

struct SceneManager {
  static void loadScene(int buildIndex) { Engine::current().loadScene(buildIndex); }
  static void loadScene(std::string_view name) { Engine::current().loadScene(name); }
  static int activeSceneIndex() { return Engine::current().activeSceneIndex(); }
  static const std::string& activeSceneName() { return Engine::current().activeSceneName(); }
};

inline GameObject& instantiate(const GameObject& original) {
  return Engine::current().instantiate(original);
}
inline GameObject& instantiate(const GameObject& original, Transform* parent) {
  return Engine::current().instantiate(original, parent);
}
inline GameObject& instantiate(const GameObject& original, Vec3 position, Quat rotation,
                               Transform* parent = nullptr) {
  return Engine::current().instantiate(original, position, rotation, parent);
}
inline void destroy(Object& target, float delay = 0) { Engine::current().destroy(target, delay); }
inline void dontDestroyOnLoad(GameObject& go) { Engine::current().dontDestroyOnLoad(go); }
inline GameObject* find(std::string_view name) { return Engine::current().find(name); }
inline GameObject* findWithTag(std::string_view tag) { return Engine::current().findWithTag(tag); }
inline std::vector<GameObject*> findAllWithTag(std::string_view tag) {
  return Engine::current().findAllWithTag(tag);
}
template <class T>
T* findObjectOfType() {
  return Engine::current().findObjectOfType<T>();
}
template <class T>
std::vector<T*> findObjectsOfType() {
  return Engine::current().findObjectsOfType<T>();
}

// Single instances: a static Ref<T> on the class, set by the instance itself.
// Keeps the first live instance; returns whether `self` is now the instance.
// A registered instance that was freed (destroyed, or unloaded with its scene)
// counts as none.
template <class T>
bool keepFirstInstance(Ref<T>& slot, T* self) {
  if (!slot) slot = self;
  return slot.get() == self;
}
// Keeps the newest instance.
template <class T>
void keepNewestInstance(Ref<T>& slot, T* self) {
  slot = self;
}
// Keeps the first live instance for the whole run: it survives scene loads, and
// any later one destroys its whole object at once. Returns whether `self` is kept.
template <class T>
bool keepOnlyInstance(Ref<T>& slot, T* self) {
  if (slot && slot.get() != self) {
    Engine::current().destroy(self->gameObject());
    return false;
  }
  slot = self;
  Engine::current().dontDestroyOnLoad(self->gameObject());
  return true;
}

}  // namespace bl
