/*
 * Runs the game: owns the object trees of the running scene, steps them frame by frame and frees
 * them. A tree from a scene file, createObject() or instantiate() is first made live, which
 * numbers and lists its components, and then activated, which wakes them and queues them for their
 * start. frame() then takes starts, fixed steps, updates, scheduled calls, routines and late
 * updates in that order. Destroying an object marks it at once but frees it at the frame's end, so
 * pointers to it last through the frame. Component code reaches the engine through g_current.
 */
#include "platform/core/engine.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/core/assets.hpp"
#include "platform/core/files.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/log.hpp"

namespace bl {

namespace {
// The engine that component code talks to. Entry points that may run such code set it to their own
// engine and put the outer one back afterwards, so one engine can run inside a call of another.
Engine* g_current = nullptr;
// Times compare with a little slack so that sums of 1/60 s land on the frame
// a designer expects (2 s after a call is 120 frames later, not 121).
constexpr double kTimeSlack = 1e-6;
}  // namespace

double gameTimeNow() { return Engine::current().time(); }
double realTimeNow() { return Engine::current().realTime(); }
// The frame count as a double, the form in which runRoutines() compares a routine's `until`.
double frameNow() { return static_cast<double>(Engine::current().frameCount()); }

// One entry of the heap calls_. When it falls due, destroyTarget is looked at first, then `fn`,
// then `op`.
struct Engine::ScheduledCall {
  // In game time, so a time scale of 0 holds the call back.
  double due;
  // The order of scheduling: it settles ties in `due` and tells runScheduled() which calls were
  // made while it ran.
  std::uint64_t seq;
  Ref<Component> target;  // a call of `op` on it
  // With `fn` set this is the caller's key instead, which cancelInvoke() and isInvoking() match in
  // the same way.
  std::string op;
  Ref<Object> destroyTarget;  // or a delayed destroy
  std::function<void()> fn;   // or the code's own call, while `target` lives
  // A cancelled call stays in the heap until it is due, since taking it out of the middle would
  // break the heap's order.
  bool cancelled = false;
};

// Held through a unique_ptr, so its address stays the same when a resumed routine starts others
// and routines_ grows.
struct Engine::RunningRoutine {
  Ref<Component> owner;
  Routine routine;
  // Set wherever a routine ends; dropStoppedRoutines() erases it later, because a routine may be
  // stopped by its own code or during the walk over routines_.
  bool stopped = false;
};

namespace {
// The standard heap keeps its greatest element in front, so the comparison is turned round to put
// the earliest call there. Of two calls due at 2.0 with seq 5 and 7, the one with 5 comes first.
struct LaterFirst {
  template <class C>
  bool operator()(const C& a, const C& b) const {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};
}  // namespace

// The asset folder wins over the fallbacks, which are tried in their order; the result is empty
// when none has the file. With the error code, a path that cannot be examined counts as absent and
// does not throw.
std::string Engine::findAssetFile(const std::string& relative) const {
  std::error_code ec;
  if (std::filesystem::is_regular_file(std::filesystem::path(assetDir_) / relative, ec)) return assetDir_ + "/" + relative;
  for (const std::string& dir : assetFallbacks_)
    if (std::filesystem::is_regular_file(std::filesystem::path(dir) / relative, ec)) return dir + "/" + relative;
  return {};
}

Engine::Engine(std::string assetDir)
    : assetDir_(std::move(assetDir)), assets_(std::make_unique<AssetStore>(assetDir_)) {
  // Engines nest like a stack: the destructor makes the previous one current again, so they must
  // be destroyed in the reverse order of their making.
  previous_ = g_current;
  g_current = this;
  // No systems of its own: the front end adds them (bl::addStandardSystems).
}

Engine::~Engine() {
  // The onDisable() and onDestroy() calls below may ask for the current engine and must find this
  // one.
  g_current = this;
  // Scene objects go first, with their destroy calls, while every system is there.
  std::vector<std::unique_ptr<GameObject>> roots = std::move(sceneRoots_);
  for (auto& r : persistentRoots_) roots.push_back(std::move(r));
  persistentRoots_.clear();
  freeObjects(std::move(roots));
  // A prepared scene never went live, so it is dropped without any destroy calls.
  prepared_.clear();
  calls_.clear();
  routines_.clear();
  ++systemsVersion_;
  systems_.clear();
  assets_.reset();
  g_current = previous_;
}

Engine& Engine::current() { return *g_current; }
Engine* Engine::currentOrNull() { return g_current; }

// ---- frame loop ----

void Engine::frame(float dt) {
  // Put back at the end, for a frame run from inside another engine's code.
  Engine* outer = g_current;
  g_current = this;
  ++frameCount_;
  unscaledDeltaTime_ = dt;
  deltaTime_ = dt * timeScale_;
  time_ += deltaTime_;
  realTime_ += dt;

  // A scene asked for during the last frame is loaded here, before any component runs, so no
  // object is freed under its own code.
  if (pendingLoad_) {
    int index = *pendingLoad_;
    // Cleared before the load, so that a loadScene() made by the new scene's creation calls is
    // kept for the next frame.
    pendingLoad_.reset();
    runLoad(index);
  }
  runStarts();

  physicsClock_ += deltaTime_;
  // Runs as many whole steps as the game time has filled and keeps the rest: at 2.5 steps on the
  // clock, two run and half a step stays for the next frame. A clock short of a step by less than
  // the slack still steps, and the tiny negative remainder evens out later.
  while (physicsClock_ + kTimeSlack >= kFixedStep) {
    physicsClock_ -= kFixedStep;
    inFixed_ = true;
    runFixedUpdates();
    for (auto& s : systems_) s->physicsStep(kFixedStep);
    inFixed_ = false;
  }
  for (auto& s : systems_) s->sampleInput();
  runUpdates(false);
  runScheduled();
  runRoutines();
  for (auto& s : systems_) s->updateTweens(deltaTime_);
  runUpdates(true);
  for (auto& s : systems_) s->render();
  // Last, so that what was destroyed anywhere in this frame is still in memory for the calls
  // above.
  freeDestroyed();
  g_current = outer;
}

void Engine::runStarts() {
  // In the order of the component list, as if it were walked by index:
  // starts may create components, which start here too, and a component
  // enabled during a start behind the walk's place waits for the next frame.
  std::vector<Component*> behind;
  // The number of the component the walk has reached. If 7 enables 3 and creates 12 in its start,
  // 3 is put into `behind` and 12 still starts in this walk.
  std::uint64_t at = 0;
  while (!toStart_.empty()) {
    std::pop_heap(toStart_.begin(), toStart_.end(), laterInTheList);
    Component* c = toStart_.back();
    toStart_.pop_back();
    if (c->seq_ < at) {
      behind.push_back(c);
      continue;
    }
    at = c->seq_;
    // One disabled since it was queued is dropped here; activate() queues it again when it is
    // enabled. One enabled twice before its start is queued twice, and `started_` weeds out the
    // second entry.
    if (c->started_ || !c->awoken_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    // The handler lists hold started components only, so this one has to be added to them.
    handlersStale_ = true;
    c->start();
  }
  // Returned only after the loop, which would otherwise pop them again and never empty the heap.
  for (Component* c : behind) {
    toStart_.push_back(c);
    std::push_heap(toStart_.begin(), toStart_.end(), laterInTheList);
  }
}

// Gives the components to call at a moment: 0 fixed, 1 update, 2 late. The lists are rebuilt
// together, in the order of components_, when something has made them stale. Ask before a walk and
// not during one, as a rebuild clears the list being walked.
const std::vector<Component*>& Engine::handlersOf(int moment) {
  if (handlersStale_) {
    handlersStale_ = false;
    const unsigned kMomentBits[3] = {Component::kFixed, Component::kUpdate, Component::kLate};
    for (int m = 0; m < 3; ++m) {
      handlers_[m].clear();
      for (Component* c : components_)
        if (c->started_ && (c->handles_ & kMomentBits[m])) handlers_[m].push_back(c);
    }
  }
  return handlers_[moment];
}

void Engine::runFixedUpdates() {
  // A copy of the list is not needed: it changes only at the next rebuild,
  // and components made now are not called until the next step.
  const std::vector<Component*>& list = handlersOf(0);
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    // Checked again for each one, because a call earlier in this pass may have disabled it while
    // the list stayed as it was.
    if ((c->handles_ & Component::kFixed) && c->started_ && c->isActiveAndEnabled()) {
      c->fixedUpdate();
      if (!(c->handles_ & Component::kFixed)) handlersStale_ = true;  // its class has none
    }
  }
}

void Engine::runUpdates(bool late) {
  const unsigned bit = late ? Component::kLate : Component::kUpdate;
  const std::vector<Component*>& list = handlersOf(late ? 2 : 1);
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!(c->handles_ & bit)) continue;
    if (!c->started_ || !c->isActiveAndEnabled()) continue;
    if (late)
      c->lateUpdate();
    else
      c->update();
    // As in the fixed pass, a bit cleared by the call itself takes the component out of the list
    // at the next rebuild.
    if (!(c->handles_ & bit)) handlersStale_ = true;
  }
}

// ---- scenes ----

std::vector<LoadError> Engine::loadBuildList() {
  // Emptied first: after a failure there are no scenes to load, rather than those of an earlier
  // list.
  buildList_.clear();
  std::string file = assets_->fileFor("build");
  std::vector<LoadError> errors = checkFile(file, *assets_);
  if (!errors.empty()) return errors;
  std::string text, why;
  if (!readFileLimited(file, kMaxDataFileBytes, text, why)) return {{file, "$", why}};
  // checkFile has validated the shape: {"kind": "build", "scenes": [{"name", "file"}]}
  buildList_ = parseBuildList(text);
  if (buildList_.empty()) return {{file, "$.scenes", "the build list changed while it was read"}};
  return errors;
}

// The first entry of that name, or null. The pointer leads into buildList_ and is good until the
// list is loaded again.
const SceneEntry* Engine::findScene(std::string_view name) const {
  for (auto& s : buildList_)
    if (s.name == name) return &s;
  return nullptr;
}

void Engine::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    Log::error("no scene with build index " + std::to_string(buildIndex));
    return;
  }
  // Only a request, taken up at the start of the next frame. The last valid one wins; a refused
  // index leaves an earlier request standing.
  pendingLoad_ = buildIndex;
}

void Engine::loadScene(std::string_view name) {
  const SceneEntry* s = findScene(name);
  if (!s) {
    Log::error("no scene named '" + std::string(name) + "' in the build list");
    return;
  }
  pendingLoad_ = s->buildIndex;
}

// Loads during the call, so the old scene's objects are freed before it returns; component code
// should use loadScene(), which waits. A request already pending is not dropped and still runs in
// the next frame.
std::vector<LoadError> Engine::loadSceneNow(int buildIndex) {
  Engine* outer = g_current;
  g_current = this;
  std::vector<LoadError> errors;
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    errors.push_back({assets_->fileFor("build"), "$.scenes",
                      "no scene with build index " + std::to_string(buildIndex)});
  } else {
    errors = runLoadChecked(buildIndex);
  }
  g_current = outer;
  return errors;
}

// Builds a scene's trees ahead without bringing them to life, so that loading that index later
// skips the file. One scene is kept at a time: a new call discards the last, and after errors
// nothing is kept.
std::vector<LoadError> Engine::prepareScene(int buildIndex) {
  Engine* outer = g_current;
  g_current = this;
  std::vector<LoadError> errors;
  prepared_.clear();
  preparedIndex_ = -1;
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
    errors.push_back({assets_->fileFor("build"), "$.scenes", "no scene with build index " + std::to_string(buildIndex)});
  } else {
    prepared_ = loadSceneFile(assets_->fileFor(buildList_[static_cast<std::size_t>(buildIndex)].file), *assets_, errors);
    if (errors.empty()) preparedIndex_ = buildIndex;
    else prepared_.clear();
  }
  g_current = outer;
  return errors;
}

void Engine::runLoad(int buildIndex) {
  for (const LoadError& e : runLoadChecked(buildIndex)) Log::error(e.format());
}

// The index must be in range, which both loadScene() forms and loadSceneNow() see to.
std::vector<LoadError> Engine::runLoadChecked(int buildIndex) {
  const SceneEntry& entry = buildList_[static_cast<std::size_t>(buildIndex)];
  std::vector<LoadError> errors;
  std::vector<std::unique_ptr<GameObject>> roots;
  // A prepared scene serves one load, as its trees are moved out; loading the same index again
  // reads the file.
  if (preparedIndex_ == buildIndex) {
    roots = std::move(prepared_);
    prepared_.clear();
    preparedIndex_ = -1;
  } else {
    roots = loadSceneFile(assets_->fileFor(entry.file), *assets_, errors);
  }
  if (!errors.empty()) return errors;  // the running scene stays as it was

  // The old scene goes before the new one comes to life, so the new creation calls cannot find its
  // objects. Persistent roots are in their own list and stay.
  std::vector<std::unique_ptr<GameObject>> old = std::move(sceneRoots_);
  sceneRoots_.clear();
  freeObjects(std::move(old));

  activeIndex_ = entry.buildIndex;
  activeName_ = entry.name;
  ++sceneLoads_;
  // Plain pointers to the new roots, since creation calls may add to sceneRoots_ or move roots out
  // of it during the loops below.
  std::vector<GameObject*> fresh;
  for (auto& r : roots) {
    fresh.push_back(r.get());
    sceneRoots_.push_back(std::move(r));
  }
  // All roots go live before the first is activated, so the new scene is listed whole when its
  // first creation call runs. A root that an earlier one switched off or destroyed is then passed
  // over.
  for (GameObject* r : fresh) goLive(*r);
  for (GameObject* r : fresh)
    if (r->activeInHierarchy() && !r->isDestroying()) activate(*r);
  return errors;
}

// ---- objects ----

void Engine::goLive(GameObject& go) {
  // Marks the tree live and registers its components, parents before children. The walk begins at
  // 1 because place 0 is the transform's, which is never registered.
  go.live_ = true;
  for (std::size_t i = 1; i < go.components_.size(); ++i) registerComponent(*go.components_[i]);
  for (auto& ch : go.children_) goLive(*ch);
}

void Engine::registerComponent(Component& c) {
  if (c.registered_ || dynamic_cast<Transform*>(&c)) return;
  c.registered_ = true;
  // Numbers only rise and new components go to the end, so components_ stays sorted by them;
  // runStarts() relies on that. The handler lists need no rebuild until the component has started.
  c.seq_ = nextSeq_++;
  components_.push_back(&c);
}

// Puts the lowest number in front of the heap toStart_.
bool Engine::laterInTheList(const Component* a, const Component* b) { return a->seq_ > b->seq_; }

void Engine::activate(GameObject& go) {
  // Snapshot first: creation calls may add objects, which bring themselves to
  // life. Plain pointers are safe here: nothing is freed before the frame ends.
  std::vector<Component*> list;
  auto collect = [&](auto&& self, GameObject& o) -> void {
    if (!o.activeInHierarchy()) return;
    for (std::size_t i = 1; i < o.components_.size(); ++i) list.push_back(o.components_[i].get());
    for (auto& ch : o.children_) self(self, *ch);
  };
  collect(collect, go);
  for (Component* c : list) activate(*c);
}

// Wakes a component once, when its object is first active, even if the component itself is
// disabled; onEnable() follows only for an enabled one.
void Engine::activate(Component& c) {
  if (c.destroying_ || !c.owner_->activeInHierarchy()) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.awake();
  }
  // Asked again because awake() may have disabled or destroyed the component, or switched its
  // object off.
  if (c.enabled_ && !c.enableCalled_ && !c.destroying_ && c.owner_->activeInHierarchy()) {
    // Set before the call, so that enabling it again from inside onEnable() does nothing, and
    // disabling it there gets its onDisable().
    c.enableCalled_ = true;
    c.onEnable();
    // It can start from now on (the next start walk that reaches it).
    if (!c.started_ && c.registered_) {
      toStart_.push_back(&c);
      std::push_heap(toStart_.begin(), toStart_.end(), laterInTheList);
    }
  }
}

// `enabled_` must be set already, or activate() stops short of onEnable().
void Engine::enableComponent(Component& c) { activate(c); }

void Engine::disableComponent(Component& c) {
  // Keeps the calls paired: without an onEnable() before it there is no onDisable().
  if (!c.enableCalled_) return;
  c.enableCalled_ = false;
  c.onDisable();
}

// Runs once the object is already inactive, so unlike activate() it visits the whole tree;
// disableComponent() passes over those that were never enabled. The Refs let a component that is
// gone by its turn be skipped.
void Engine::deactivate(GameObject& go) {
  std::vector<Ref<Component>> list;
  auto collect = [&](auto&& self, GameObject& o) -> void {
    for (std::size_t i = 1; i < o.components_.size(); ++i) list.emplace_back(o.components_[i].get());
    for (auto& ch : o.children_) self(self, *ch);
  };
  collect(collect, go);
  for (auto& r : list)
    if (Component* c = r.get()) {
      // Routines stop with their object, as they would on a device.
      stopRoutines(*c);
      disableComponent(*c);
    }
}

// Null for a root in neither list, such as a template or a prepared scene.
std::vector<std::unique_ptr<GameObject>>* Engine::rootListOf(GameObject& top) {
  for (auto* list : {&sceneRoots_, &persistentRoots_})
    for (auto& r : *list)
      if (r.get() == &top) return list;
  return nullptr;
}

// Hands the ownership of the object to the caller, who must place it or free it. Null when it is a
// root that this engine does not list; nothing has changed then.
std::unique_ptr<GameObject> Engine::detach(GameObject& go) {
  std::vector<std::unique_ptr<GameObject>>* list =
      go.parent_ ? &go.parent_->children_ : rootListOf(go);
  if (!list) return nullptr;
  auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == &go; });
  std::unique_ptr<GameObject> owned = std::move(*it);
  list->erase(it);
  go.parent_ = nullptr;
  return owned;
}

void Engine::reparent(GameObject& go, GameObject* newParent) {
  if (newParent && newParent->live_ != go.live_) {
    Log::error("'" + go.name() + "' and '" + newParent->name() +
               "' are not both in the running scene; it stays where it is");
    return;
  }
  // Taken before the move, which can change it; the end of this method compares the two and makes
  // enable or disable calls only when the state has flipped.
  const bool wasActive = go.activeInHierarchy();
  GameObject* top = &go;
  while (top->parent_) top = top->parent_;
  // Persistence is kept on the topmost object, so a child lifted out of a persistent tree to the
  // top must take it along or the next load would free it.
  const bool persistent = top->persistent_;
  std::unique_ptr<GameObject> owned = detach(go);
  if (!owned) {
    Log::error("'" + go.name() + "' is not in a running scene and cannot be moved");
    return;
  }
  if (newParent) {
    newParent->adoptChild(std::move(owned));
  } else {
    go.persistent_ = persistent;
    go.refreshActive(true);
    (persistent ? persistentRoots_ : sceneRoots_).push_back(std::move(owned));
  }
  if (go.live_ && wasActive != go.activeInHierarchy()) {
    if (go.activeInHierarchy())
      activate(go);
    else
      deactivate(go);
  }
}

// Null means the top of the scene, whether the caller gave no parent or gave a template, which is
// logged.
Transform* Engine::liveParent(Transform* parent, const GameObject& child) const {
  if (parent && !parent->gameObject().isLive()) {
    Log::error("'" + child.name() + "' cannot go under '" + parent->gameObject().name() +
               "', which is a template; it goes to the top of the scene");
    return nullptr;
  }
  return parent;
}

// Attaches the tree first, then makes it live, then activates it, so that creation calls already
// see the parent.
GameObject& Engine::adopt(std::unique_ptr<GameObject> root, Transform* parent) {
  GameObject& go = *root;
  parent = liveParent(parent, go);
  if (parent) {
    parent->gameObject().adoptChild(std::move(root));
  } else {
    go.refreshActive(true);
    sceneRoots_.push_back(std::move(root));
  }
  goLive(go);
  if (go.activeInHierarchy()) activate(go);
  return go;
}

GameObject& Engine::createObject(std::string name, Transform* parent) {
  return adopt(std::make_unique<GameObject>(std::move(name)), parent);
}

namespace {
// Copies made inside the creation calls of other copies (a level places its
// cars as it is enabled). Data whose copies would make copies without end
// is refused by the loader where it can see it; this is the last guard.
struct CopyBurst {
  int nesting = 0;
  std::size_t objects = 0;  // made since the outermost copy began
  bool told = false;
};
// One for the whole process, whichever engine makes the copies.
CopyBurst burst;

// Counts the object itself too: one with two childless children gives 3.
std::size_t objectsIn(const GameObject& go) {
  std::size_t n = 1;
  for (auto& ch : go.children()) n += objectsIn(*ch);
  return n;
}

// One copy being made: past the limits it is made asleep (inactive, so that
// none of its creation calls run and it copies nothing), with one error line
// for the whole burst.
class CopyScope {
 public:
  explicit CopyScope(GameObject& copy) {
    // The outermost copy starts the counts afresh, at a nesting of 1. Copies inside it add to the
    // same object count, side by side or nested.
    if (burst.nesting++ == 0) burst = {1, 0, false};
    burst.objects += objectsIn(copy);
    // Reaching a limit exactly is still allowed; the first copy beyond it is put to sleep.
    const bool deep = burst.nesting > limits::kCopyNesting;
    if (!deep && burst.objects <= limits::kObjectsPerCopy) return;
    copy.setActive(false);
    if (burst.told) return;
    burst.told = true;
    Log::error("'" + copy.name() + "' is copied but left inactive: " +
               (deep ? "copies made as other copies come to life nest more than " +
                           std::to_string(limits::kCopyNesting) + " deep"
                     : "the copies made as one copy comes to life hold more than " +
                           std::to_string(limits::kObjectsPerCopy) + " objects") +
               "; a template that is copied again by what its own copy makes goes on without end");
  }
  // The object count is not lowered, so many small copies made one after another in a burst still
  // meet the limit.
  ~CopyScope() { --burst.nesting; }
  CopyScope(const CopyScope&) = delete;
  CopyScope& operator=(const CopyScope&) = delete;
};
}  // namespace

GameObject& Engine::instantiate(const GameObject& original) {
  return instantiate(original, original.transform().position(), original.transform().rotation());
}

// The copy is not placed anew: it goes under the parent with the transform it was cloned with.
GameObject& Engine::instantiate(const GameObject& original, Transform* parent) {
  std::unique_ptr<GameObject> copy = cloneObjectTree(original);
  // Must live until adopt() returns, because the copies made by this copy's creation calls are
  // counted as nested through it.
  CopyScope scope(*copy);
  return adopt(std::move(copy), parent);
}

GameObject& Engine::instantiate(const GameObject& original, Vec3 position, Quat rotation,
                                Transform* parent) {
  std::unique_ptr<GameObject> copy = cloneObjectTree(original);
  CopyScope scope(*copy);
  GameObject& go = *copy;
  parent = liveParent(parent, go);
  // Placed before it comes to life, so its creation calls see where it stands.
  if (parent) {
    parent->gameObject().adoptChild(std::move(copy));
  } else {
    sceneRoots_.push_back(std::move(copy));
  }
  go.transform().setPosition(position);
  go.transform().setRotation(rotation);
  goLive(go);
  if (go.activeInHierarchy()) activate(go);
  return go;
}

// With a delay the target is only queued, and the checks below are made when the call falls due.
// Without one it is marked now and freed by freeDestroyed().
void Engine::destroy(Object& target, float delay) {
  if (delay > 0) {
    calls_.push_back({time_ + delay, callSeq_++, {}, {}, Ref<Object>(&target), {}});
    std::push_heap(calls_.begin(), calls_.end(), LaterFirst{});
    return;
  }
  // Already marked, by itself or with its parent: queueing it again would free it twice.
  if (target.destroying_) return;
  // The whole tree is marked at once, so from here on finds, scheduled calls and routines pass
  // over the children as well.
  auto mark = [](auto&& self, GameObject& o) -> void {
    o.destroying_ = true;
    for (auto& c : o.components_) c->destroying_ = true;
    for (auto& ch : o.children_) self(self, *ch);
  };
  if (auto* go = dynamic_cast<GameObject*>(&target)) {
    if (!go->live_) {
      Log::error("destroy: '" + go->name() + "' is a template, not an object of the scene");
      return;
    }
    mark(mark, *go);
  } else if (auto* c = dynamic_cast<Component*>(&target)) {
    if (dynamic_cast<Transform*>(c)) {
      Log::error("destroy: a transform goes only with its object");
      return;
    }
    c->destroying_ = true;
  }
  // Kept as a Ref, since the target may be freed along with a parent before its turn.
  toFree_.emplace_back(&target);
}

// Moves the whole tree that holds the object, as a load keeps or frees entire roots. A root that
// is not in the running scene is left alone.
void Engine::dontDestroyOnLoad(GameObject& go) {
  GameObject* top = &go;
  while (top->parent_) top = top->parent_;
  if (top->persistent_) return;
  auto it = std::find_if(sceneRoots_.begin(), sceneRoots_.end(),
                         [&](auto& p) { return p.get() == top; });
  if (it == sceneRoots_.end()) return;
  top->persistent_ = true;
  persistentRoots_.push_back(std::move(*it));
  sceneRoots_.erase(it);
}

namespace {
// Visits parents before children and skips an inactive or dying object with all that is under it.
// The walk over all roots ends as soon as `pred` gives true.
template <class Pred>
void visitLive(const std::vector<std::unique_ptr<GameObject>>& roots, Pred&& pred) {
  auto walk = [&](auto&& self, GameObject& o) -> bool {
    if (!o.activeInHierarchy() || o.isDestroying()) return false;
    if (pred(o)) return true;
    for (auto& ch : o.children())
      if (self(self, *ch)) return true;
    return false;
  };
  for (auto& r : roots)
    if (walk(walk, *r)) return;
}
}  // namespace

GameObject* Engine::find(std::string_view name) const {
  GameObject* hit = nullptr;
  // The comma stores the hit and then yields true, which ends the walk; persistent objects are
  // searched only if the scene had no match.
  auto pred = [&](GameObject& o) { return o.name() == name ? (hit = &o, true) : false; };
  visitLive(sceneRoots_, pred);
  if (!hit) visitLive(persistentRoots_, pred);
  return hit;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
  GameObject* hit = nullptr;
  auto pred = [&](GameObject& o) { return o.tag() == tag ? (hit = &o, true) : false; };
  visitLive(sceneRoots_, pred);
  if (!hit) visitLive(persistentRoots_, pred);
  return hit;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto pred = [&](GameObject& o) {
    if (o.tag() == tag) out.push_back(&o);
    // Never true, so the walk goes on past each match.
    return false;
  };
  visitLive(sceneRoots_, pred);
  visitLive(persistentRoots_, pred);
  return out;
}

// ---- freeing ----

void Engine::forgetObject(GameObject& go) {
  // Systems hear of each object while it is still in memory, so they can look at it to drop what
  // they keep for it.
  for (auto& s : systems_) s->objectFreed(go);
  for (auto& ch : go.children_) forgetObject(*ch);
}

void Engine::freeObjects(std::vector<std::unique_ptr<GameObject>> trees) {
  // Disable and destroy calls for every tree first, then unregister all and
  // compact the component list once, then free the memory.
  std::vector<Ref<Component>> list;
  auto collect = [&](auto&& self, GameObject& o) -> void {
    // Marked before the first destroy call, so that no such call finds another object of these
    // trees as a living one.
    o.destroying_ = true;
    for (std::size_t i = 1; i < o.components_.size(); ++i) {
      o.components_[i]->destroying_ = true;
      list.emplace_back(o.components_[i].get());
    }
    for (auto& ch : o.children_) self(self, *ch);
  };
  for (auto& go : trees) collect(collect, *go);
  for (auto& r : list)
    if (Component* c = r.get()) retire(*c);
  auto unregister = [&](auto&& self, GameObject& o) -> void {
    for (auto& c : o.components_)
      if (c->registered_) {
        c->registered_ = false;
        anyDead_ = true;
      }
    for (auto& ch : o.children_) self(self, *ch);
  };
  for (auto& go : trees) {
    // After the onDisable() and onDestroy() calls, which may still use a system: an audio source
    // stops its sound in onDisable().
    forgetObject(*go);
    unregister(unregister, *go);
  }
  // Has to come before the memory goes, because components_ and toStart_ hold plain pointers.
  compactComponents();
  trees.clear();
}

// Ends a component's life in order: routines, onDisable() if it was enabled, onDestroy() if it
// ever woke. Its scheduled calls are left in the heap, where their Ref is found empty when they
// fall due.
void Engine::retire(Component& c) {
  stopRoutines(c);
  disableComponent(c);
  if (c.awoken_) c.onDestroy();
}

void Engine::compactComponents() {
  if (!anyDead_) return;
  anyDead_ = false;
  components_.erase(std::remove_if(components_.begin(), components_.end(),
                                   [](Component* c) { return !c->registered_; }),
                    components_.end());
  // Started components go too: they are left over from being queued twice.
  toStart_.erase(std::remove_if(toStart_.begin(), toStart_.end(),
                                [](Component* c) { return !c->registered_ || c->started_; }),
                 toStart_.end());
  // Removing elements upsets the heap's order, so it is built again.
  std::make_heap(toStart_.begin(), toStart_.end(), laterInTheList);
  handlersStale_ = true;
}

void Engine::freeDestroyed() {
  // Repeats until nothing is queued, since an onDestroy() may destroy more; those go in this same
  // frame.
  while (!toFree_.empty()) {
    // Moved out because toFree_ can grow while the batch is walked.
    std::vector<Ref<Object>> batch = std::move(toFree_);
    toFree_.clear();
    std::vector<std::unique_ptr<GameObject>> trees;
    for (auto& r : batch) {
      Object* o = r.get();
      if (!o) continue;  // already gone with a parent
      if (auto* go = dynamic_cast<GameObject*>(o)) {
        if (std::unique_ptr<GameObject> owned = detach(*go)) trees.push_back(std::move(owned));
      } else if (auto* c = static_cast<Component*>(o)) {
        retire(*c);
        if (c->registered_) {
          c->registered_ = false;
          anyDead_ = true;
        }
        // Before the erase below frees the component, so that no list is left pointing at it.
        compactComponents();
        auto& list = c->owner_->components_;
        list.erase(std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; }));
      }
    }
    // Whole trees are gathered and freed together, which compacts the component list once for the
    // batch.
    freeObjects(std::move(trees));
  }
  dropStoppedRoutines();
}

// ---- scheduled calls ----

void Engine::invoke(Component& target, std::string_view op, float delay) {
  // Checked now, so that a wrong name is reported where it was scheduled and not when it falls
  // due.
  if (!target.type().findOp(op)) {
    Log::error(target.type().name + "." + std::string(op) + ": no such operation to schedule");
    return;
  }
  // A negative delay counts as none.
  calls_.push_back({time_ + std::max(0.0f, delay), callSeq_++, Ref<Component>(&target),
                    std::string(op), {}, {}});
  std::push_heap(calls_.begin(), calls_.end(), LaterFirst{});
}

// The key need not name an operation, so it is not looked up.
void Engine::schedule(Component& target, std::string key, std::function<void()> fn, float delay) {
  calls_.push_back({time_ + std::max(0.0f, delay), callSeq_++, Ref<Component>(&target), std::move(key), {},
                    std::move(fn)});
  std::push_heap(calls_.begin(), calls_.end(), LaterFirst{});
}

// An empty `op` stands for all calls of the target. Delayed destroys are untouched, as their
// `target` is empty.
void Engine::cancelInvoke(const Component& target, std::string_view op) {
  for (auto& c : calls_)
    if (c.target.get() == &target && (op.empty() || c.op == op)) c.cancelled = true;
}

bool Engine::isInvoking(const Component& target, std::string_view op) const {
  for (auto& c : calls_)
    if (!c.cancelled && c.target.get() == &target && (op.empty() || c.op == op)) return true;
  return false;
}

// Delayed destroys are counted, and so are calls whose target has died but which are not yet due.
std::size_t Engine::pendingCalls() const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [](auto& c) { return !c.cancelled; }));
}

void Engine::runScheduled() {
  // Calls scheduled while this runs wait for the next frame, even with no delay.
  const std::uint64_t limit = callSeq_;
  std::vector<ScheduledCall> later;
  while (!calls_.empty() && calls_.front().due <= time_ + kTimeSlack) {
    std::pop_heap(calls_.begin(), calls_.end(), LaterFirst{});
    // Taken out of the heap before it runs, as the call may schedule others and make calls_ move
    // its elements.
    ScheduledCall call = std::move(calls_.back());
    calls_.pop_back();
    // With a limit of 10, a call made during this pass gets seq 10 or more. It is set aside until
    // the loop ends, because pushing it straight back would have it popped again at once.
    if (call.seq >= limit) {
      later.push_back(std::move(call));
      continue;
    }
    if (call.cancelled) continue;
    if (Object* victim = call.destroyTarget.get()) {
      destroy(*victim);
    } else if (Component* c = call.target.get(); c && !c->isDestroying()) {
      if (call.fn) call.fn();
      else c->call(call.op);
    }
  }
  for (auto& c : later) {
    calls_.push_back(std::move(c));
    std::push_heap(calls_.begin(), calls_.end(), LaterFirst{});
  }
}

// ---- routines ----

void Engine::startRoutine(Component& owner, Routine routine) {
  if (owner.isDestroying() || !owner.owner_ || !owner.owner_->activeInHierarchy()) {
    Log::error(owner.type().name + ": a routine cannot start on an inactive object");
    return;
  }
  auto entry = std::make_unique<RunningRoutine>(RunningRoutine{Ref<Component>(&owner), std::move(routine)});
  // A plain pointer to the entry, as resume() may start more routines and make routines_ move its
  // elements.
  RunningRoutine* r = entry.get();
  routines_.push_back(std::move(entry));
  // The first part runs at once, up to its first wait; false means that the routine has finished.
  if (!r->routine.resume()) r->stopped = true;
}

void Engine::stopRoutines(const Component& owner) {
  for (auto& r : routines_)
    if (r->owner.get() == &owner) r->stopped = true;
}

void Engine::runRoutines() {
  // Fixed before the walk: routines started by those resumed here have run their first part
  // already and are next looked at in the following frame.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    RunningRoutine* r = routines_[i].get();
    Component* owner = r->owner.get();
    if (r->stopped || !owner || owner->isDestroying()) {
      r->stopped = true;
      continue;
    }
    const auto& p = r->routine.promise();
    bool due = false;
    // Game waits stand still at a time scale of 0 while real ones go on. Frame waits compare
    // strictly: an `until` of 120 is due in frame 121.
    switch (p.clock) {
      case WaitClock::Game: due = time_ + kTimeSlack >= p.until; break;
      case WaitClock::Real: due = realTime_ + kTimeSlack >= p.until; break;
      case WaitClock::Frame: due = static_cast<double>(frameCount_) > p.until; break;
      case WaitClock::None: due = true; break;
    }
    if (due && !r->routine.resume()) r->stopped = true;
  }
  dropStoppedRoutines();
}

// Also drops routines whose owner has been freed, which nobody marked as stopped. Called after the
// walks, never inside one.
void Engine::dropStoppedRoutines() {
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](auto& r) { return r->stopped || !r->owner; }),
                  routines_.end());
}

}  // namespace bl
