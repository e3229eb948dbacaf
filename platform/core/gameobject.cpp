/*
 * Implements components, transforms and the object tree they hang on. Each GameObject owns its
 * children and its components, with the transform at index 0, and transforms find their parent
 * through the object tree, so world values are worked out on demand by walking up it. Calls that
 * matter to a running scene, such as enabling, activating, scheduling and reparenting, go on to
 * Engine::current(), while switching an object that is not live only changes flags.
 * cloneObjectTree copies a template in two steps: first the tree with a table from originals to
 * copies, then the fields, whose references are looked up in that table.
 */
#include "platform/core/gameobject.hpp"

#include <unordered_map>

#include "platform/core/engine.hpp"
#include "platform/core/events.hpp"
#include "platform/core/log.hpp"

namespace bl {

// ---- Component ----

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::name() const { return owner_->name(); }
const std::string& Component::tag() const { return owner_->tag(); }
bool Component::compareTag(std::string_view t) const { return owner_->compareTag(t); }

bool Component::isActiveAndEnabled() const {
  // owner_ is null until the component is added to an object, so one still being built answers
  // false.
  return enabled_ && !destroying_ && owner_ && owner_->activeInHierarchy();
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // The flag alone is enough for a component without an owner or on an object that is not live or
  // not active; the engine is told only when the change takes effect now.
  if (!owner_ || !owner_->isLive() || !owner_->activeInHierarchy()) return;
  if (on)
    Engine::current().enableComponent(*this);
  else
    Engine::current().disableComponent(*this);
}

void Component::invoke(std::string_view op, float delay) { Engine::current().invoke(*this, op, delay); }
void Component::scheduleOwn(std::string key, std::function<void()> fn, float delay) {
  Engine::current().schedule(*this, std::move(key), std::move(fn), delay);
}
void Component::cancelInvoke() { Engine::current().cancelInvoke(*this); }
void Component::cancelInvoke(std::string_view op) { Engine::current().cancelInvoke(*this, op); }
bool Component::isInvoking(std::string_view op) const {
  return Engine::current().isInvoking(*this, op);
}
void Component::startRoutine(Routine routine) {
  Engine::current().startRoutine(*this, std::move(routine));
}
void Component::stopAllRoutines() { Engine::current().stopRoutines(*this); }

bool Component::call(std::string_view opName, const Arg& arg) {
  const Operation* op = type().findOp(opName);
  if (!op) {
    Log::error(type().name + "." + std::string(opName) + ": no such operation");
    return false;
  }
  ArgKind given = argKindOf(arg);
  // An operation without an argument accepts a call with one and drops the value.
  if (op->arg == ArgKind::None || given == op->arg) {
    op->call(*this, op->arg == ArgKind::None ? Arg{} : arg);
    return true;
  }
  // The one conversion made: an Int 3 reaches a Float operation as 3.0f, but a Float is not cut
  // down for an Int operation.
  if (op->arg == ArgKind::Float && given == ArgKind::Int) {
    op->call(*this, Arg{static_cast<float>(std::get<int>(arg))});
    return true;
  }
  Log::error(type().name + "." + std::string(opName) + ": takes " + argKindName(op->arg) +
             ", was given " + argKindName(given));
  return false;
}

// ---- Transform ----

const TypeInfo& Transform::typeInfo() {
  static const TypeInfo info = TypeBuilder<Transform>("Transform").build();
  return info;
}

Transform* Transform::parent() const {
  GameObject* p = gameObject().parent();
  return p ? &p->transform() : nullptr;
}

// Applies scale, then rotation, then translation, and hands the result to the parent. Unrotated,
// with scale 2 and position 1 on an axis, local 3 becomes 7.
Vec3 Transform::transformPoint(Vec3 local) const {
  Vec3 p = localPosition_ + localRotation_ * scaled(localScale_, local);
  Transform* par = parent();
  return par ? par->transformPoint(p) : p;
}

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
  Transform* par = parent();
  Vec3 p = par ? par->inverseTransformPoint(world) : world;
  Vec3 d = localRotation_.inverse() * (p - localPosition_);
  // A zero scale flattened this axis and cannot be undone, so 0 is returned instead of dividing by
  // zero. With scale 2 and position 1, world 7 goes back to (7 - 1) / 2 = 3.
  auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {div(d.x, localScale_.x), div(d.y, localScale_.y), div(d.z, localScale_.z)};
}

Vec3 Transform::position() const {
  Transform* par = parent();
  return par ? par->transformPoint(localPosition_) : localPosition_;
}

Quat Transform::rotation() const {
  Transform* par = parent();
  return par ? (par->rotation() * localRotation_).normalized() : localRotation_;
}

void Transform::setPosition(Vec3 p) {
  Transform* par = parent();
  setLocalPosition(par ? par->inverseTransformPoint(p) : p);
}

void Transform::setRotation(Quat q) {
  Transform* par = parent();
  setLocalRotation(par ? par->rotation().inverse() * q : q);
}

std::uint64_t Transform::chainVersion() const {
  std::uint64_t v = 0;
  // Versions only grow, so the sum changes with a change anywhere on the chain: 3 + 5 = 8 becomes
  // 9 when either one moves once.
  for (const Transform* t = this; t; t = t->parent()) v += t->version_;
  return v;
}

Vec3 Transform::lossyScale() const {
  Transform* par = parent();
  return par ? scaled(par->lossyScale(), localScale_) : localScale_;
}

Mat4 Transform::localToWorld() const {
  Mat4 local = Mat4::trs(localPosition_, localRotation_, localScale_);
  Transform* par = parent();
  return par ? par->localToWorld() * local : local;
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat q = Quat::axisAngle(axis, degrees);
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

void Transform::lookAt(Vec3 worldPoint, Vec3 up) {
  Vec3 dir = worldPoint - position();
  // A point at the transform's own position gives no direction, so the rotation is kept.
  if (dir.sqrLength() > 0) setRotation(Quat::lookRotation(dir, up));
}

std::size_t Transform::childCount() const { return gameObject().children().size(); }

Transform* Transform::child(std::size_t i) const {
  auto& ch = gameObject().children();
  return i < ch.size() ? &ch[i]->transform() : nullptr;
}

Transform* Transform::find(std::string_view path) const {
  std::string_view head = path, rest;
  if (auto slash = path.find('/'); slash != std::string_view::npos) {
    head = path.substr(0, slash);
    rest = path.substr(slash + 1);
  }
  // Only the first child with the name is followed: for "A/B" with two children named A, a B below
  // the second is not found.
  for (auto& ch : gameObject().children())
    if (ch->name() == head) return rest.empty() ? &ch->transform() : ch->transform().find(rest);
  return nullptr;
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
  GameObject& self = gameObject();
  if (newParent == parent()) return;
  // Starting at the new parent itself also refuses making an object its own parent.
  for (Transform* p = newParent; p; p = p->parent())
    if (p == this) {
      Log::error("cannot make '" + self.name() + "' a child of its own descendant");
      return;
    }
  // Read before the move, since both depend on the current parent chain; setPosition and
  // setRotation then solve for local values under the new one. The local scale is left alone, so
  // the world scale may change.
  Vec3 pos = position();
  Quat rot = rotation();
  Engine::current().reparent(self, newParent ? &newParent->gameObject() : nullptr);
  ++reparents_;
  if (worldPositionStays) {
    setPosition(pos);
    setRotation(rot);
  }
}

// ---- GameObject ----

GameObject::GameObject(std::string name) : name_(std::move(name)) {
  // Put first so that components_[0] is the transform, which cloneNode and the loader skip by
  // counting from 1.
  auto t = std::make_unique<Transform>();
  t->owner_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // Children go first so that nothing below outlives its parent's components.
  children_.clear();
  components_.clear();
}

void GameObject::setActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  // Switching on below an inactive parent changes only activeSelf_; the later switch of the parent
  // reaches this object through refreshActive.
  bool parentActive = !parent_ || parent_->activeInHierarchy_;
  bool now = on && parentActive;
  if (now == activeInHierarchy_) return;
  refreshActive(now);
  if (!live_) return;
  if (now)
    Engine::current().activate(*this);
  else
    Engine::current().deactivate(*this);
}

void GameObject::refreshActive(bool parentActive) {
  activeInHierarchy_ = activeSelf_ && parentActive;
  for (auto& ch : children_) ch->refreshActive(activeInHierarchy_);
}

Component* GameObject::addComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  // On an object that is not live, nothing is registered or woken here.
  if (live_) {
    Engine& e = Engine::current();
    e.registerComponent(*raw);
    if (activeInHierarchy_) e.activate(*raw);
  }
  return raw;
}

Component* GameObject::getComponent(std::string_view typeName) const {
  // Compares the exact type name, unlike the template getComponent<T>, whose dynamic_cast also
  // matches derived classes.
  for (auto& c : components_)
    if (c->type().name == typeName) return c.get();
  return nullptr;
}

bool GameObject::survivesLoads() const {
  const GameObject* top = this;
  while (top->parent_) top = top->parent_;
  return top->persistent_;
}

// ---- copies of templates ----

namespace {

using RemapTable = std::unordered_map<const Object*, Object*>;

void remapValue(const FieldCodec& codec, void* value, const RemapTable& map) {
  switch (codec.kind) {
    case FieldKind::ObjectRef:
    case FieldKind::TransformRef:
    case FieldKind::ComponentRef: {
      auto* ref = static_cast<RefBase*>(value);
      // A reference to something outside the copied tree, or a null one, is not in the table and
      // stays as copied.
      auto it = map.find(ref->object());
      if (it != map.end()) ref->reset(it->second);
      break;
    }
    case FieldKind::Events:
      for (EventCall& e : static_cast<EventList*>(value)->calls) {
        auto it = map.find(e.target.get());
        if (it != map.end()) e.target = static_cast<GameObject*>(it->second);
      }
      break;
    case FieldKind::List: {
      std::size_t n = codec.size(value);
      for (std::size_t i = 0; i < n; ++i) remapValue(*codec.element, codec.at(value, i), map);
      break;
    }
    default:
      break;
  }
}

std::unique_ptr<GameObject> cloneNode(const GameObject& src, RemapTable& map,
                                      std::vector<std::pair<const Component*, Component*>>& pairs) {
  auto dst = std::make_unique<GameObject>(src.name());
  dst->setTag(src.tag());
  map[&src] = dst.get();
  const Transform& st = src.transform();
  Transform& dt = dst->transform();
  dt.setLocalPosition(st.localPosition());
  dt.setLocalRotation(st.localRotation());
  dt.setLocalScale(st.localScale());
  map[&st] = &dt;
  for (std::size_t i = 1; i < src.components().size(); ++i) {
    const Component& sc = *src.components()[i];
    std::unique_ptr<Component> dc = sc.type().create();
    // The new component has no owner yet, so this sets the flag without reaching the engine.
    dc->setEnabled(sc.enabled());
    map[&sc] = dc.get();
    pairs.emplace_back(&sc, dc.get());
    dst->addComponent(std::move(dc));
  }
  for (auto& ch : src.children()) {
    std::unique_ptr<GameObject> c = cloneNode(*ch, map, pairs);
    dst->adoptChild(std::move(c));
  }
  // Done after the children are adopted, so refreshActive carries an inactive state down to them.
  dst->setActive(src.activeSelf());
  return dst;
}

}  // namespace

void GameObject::adoptChild(std::unique_ptr<GameObject> child) {
  child->parent_ = this;
  child->refreshActive(activeInHierarchy_);
  children_.push_back(std::move(child));
}

std::unique_ptr<GameObject> cloneObjectTree(const GameObject& original) {
  RemapTable map;
  std::vector<std::pair<const Component*, Component*>> pairs;
  std::unique_ptr<GameObject> root = cloneNode(original, map, pairs);
  // Runs once the table is complete, since a field may refer to an object that comes later in the
  // tree. Fields that the type's table does not list keep the values create() gave them.
  for (auto [src, dst] : pairs) {
    for (const Field& f : src->type().fields) {
      void* to = f.ptr(*dst);
      f.codec->copy(to, f.ptr(*src));
      remapValue(*f.codec, to, map);
    }
  }
  return root;
}

}  // namespace bl
