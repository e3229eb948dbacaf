#include "platform/ui/ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/input/pointer.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/sprite_recipes.hpp"

BL_ENUM(bl::FillMethod, "Horizontal", "Vertical", "Radial360")

namespace bl {

// ---- layout ----

namespace {
// The screen less what the device covers: every canvas lays out in it.
Rect safeArea() {
  const Screen::Insets in = Screen::safeInsets();
  return {static_cast<float>(in.left), static_cast<float>(in.bottom),
          static_cast<float>(Screen::width() - in.left - in.right),
          static_cast<float>(Screen::height() - in.top - in.bottom)};
}
}  // namespace

float Canvas::scaleFactor() const {
  const Rect safe = safeArea();
  return std::min(safe.w / referenceResolution.x, safe.h / referenceResolution.y);
}

Rect Canvas::rect() const { return safeArea(); }

namespace {
// Asked for every frame by the interface: kept as elements come and go
// rather than searched for among all components.
std::vector<RectLayout*>& enabledLayouts() {
  static std::vector<RectLayout*> list;
  return list;
}
std::vector<Canvas*>& enabledCanvases() {
  static std::vector<Canvas*> list;
  return list;
}
// Set by whatever the layout cannot tell by comparing what it read last time.
bool g_structureChanged = true;
}  // namespace

void UiSystem::structureChanged() { g_structureChanged = true; }

void RectLayout::onEnable() {
  enabledLayouts().push_back(this);
  g_structureChanged = true;
}
void RectLayout::onDisable() {
  auto& list = enabledLayouts();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  g_structureChanged = true;
}
const std::vector<RectLayout*>& RectLayout::allEnabled() { return enabledLayouts(); }

void Canvas::onEnable() {
  enabledCanvases().push_back(this);
  g_structureChanged = true;
}
void Canvas::onDisable() {
  auto& list = enabledCanvases();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  g_structureChanged = true;
}
const std::vector<Canvas*>& Canvas::allEnabled() { return enabledCanvases(); }

Canvas* RectLayout::canvas() const {
  for (GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* c = o->getComponent<Canvas>()) return c;
  return nullptr;
}

// The nearest layout above gives the parent rectangle through its own call of this method, while
// the scales of all layouts above multiply into one factor. The element's own scale is left out
// because rectIn applies it.
Rect RectLayout::screenRect() const {
  Canvas* c = canvas();
  const float k = c ? c->scaleFactor() : 1;
  Vec2 scale{k, k};
  Rect parent = c ? c->rect() : Rect{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  bool found = false;
  for (GameObject* o = gameObject().parent(); o; o = o->parent())
    if (auto* up = o->getComponent<RectLayout>()) {
      if (!found) parent = up->screenRect();
      found = true;
      const Vec3 s = o->transform().localScale();
      scale = {scale.x * std::fabs(s.x), scale.y * std::fabs(s.y)};
    }
  return rectIn(parent, scale);
}

Rect RectLayout::rectIn(const Rect& parent, Vec2 k) const {
  // The anchors mark a box in the parent; the size adds to it; the pivot sits
  // at the anchored position from the anchors' reference point.
  const float ax0 = parent.x + parent.w * anchorMin.x, ax1 = parent.x + parent.w * anchorMax.x;
  const float ay0 = parent.y + parent.h * anchorMin.y, ay1 = parent.y + parent.h * anchorMax.y;
  // The element's own scale (x and y) shrinks or grows its rectangle about
  // its pivot, so that scale animations show and a squeezed button is smaller
  // to the finger too. Its children are laid out in the scaled rectangle, their
  // sizes and offsets scaled alike (through `k`).
  const Vec3 s = transform().localScale();
  const float w = ((ax1 - ax0) + sizeDelta.x * k.x) * std::fabs(s.x), h = ((ay1 - ay0) + sizeDelta.y * k.y) * std::fabs(s.y);
  // The pivot point does not depend on the element's own scale. In a 1080 x 1920 parent at k = 1,
  // with centred anchors and pivot, size 100 x 100 and anchoredPosition (0, 200), it lands at
  // (540, 1160) and the rectangle starts at (490, 1110); at scale 0.5 the width is 50 and the left
  // edge 515.
  const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x * k.x;
  const float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y * k.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

// ---- image ----

void Image::crossFadeAlpha(float target, float seconds) {
  // Read before the fields below change, so that a fade asked for during another goes on from what
  // is shown: halfway from 1 to 0 it starts at 0.5 instead of jumping.
  fadeFrom_ = displayedOpacity();
  fadeTo_ = target;
  fadeStart_ = Engine::current().realTime();
  fadeSeconds_ = seconds;
}

float Image::displayedOpacity() const {
  if (fadeSeconds_ <= 0) return fadeTo_;
  const double t = (Engine::current().realTime() - fadeStart_) / fadeSeconds_;
  if (t >= 1) return fadeTo_;
  return fadeFrom_ + (fadeTo_ - fadeFrom_) * static_cast<float>(std::max(0.0, t));
}

void Image::setNativeSize() {
  auto* layout = getComponent<RectLayout>();
  if (!sprite || !layout) return;
  Vec2 size;
  if (spriteNativeSize(*sprite, size)) layout->sizeDelta = size;
}

std::vector<Vec2> fillShape(const Rect& r, FillMethod method, float amount) {
  amount = std::clamp(amount, 0.0f, 1.0f);
  if (method == FillMethod::Horizontal)
    return {{r.x, r.y}, {r.x + r.w * amount, r.y}, {r.x + r.w * amount, r.y + r.h}, {r.x, r.y + r.h}};
  if (method == FillMethod::Vertical)
    return {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h * amount}, {r.x, r.y + r.h * amount}};
  // Radial: clockwise from the top, a fan around the centre that ends on the rectangle's edge.
  std::vector<Vec2> fan{r.centre()};
  // A full circle takes 64 steps and a quarter 16, giving 17 edge points after the centre. At
  // amount 0 one step remains, whose two points coincide at the top, so the fan has no area.
  const int steps = std::max(1, static_cast<int>(std::ceil(amount * 64)));
  for (int i = 0; i <= steps; ++i) {
    float a = 2 * kPi * amount * static_cast<float>(i) / static_cast<float>(steps);
    float dx = std::sin(a), dy = std::cos(a);
    // Stretches the direction to the nearer edge; 1e9 rules out an edge it runs parallel to. In a
    // 200 x 100 rectangle at 45 degrees, k is min(141.4, 70.7), a point 50 right of and 50 above
    // the centre.
    float k = std::min(std::fabs(dx) > 1e-6f ? (r.w / 2) / std::fabs(dx) : 1e9f,
                       std::fabs(dy) > 1e-6f ? (r.h / 2) / std::fabs(dy) : 1e9f);
    fan.push_back({r.centre().x + dx * k, r.centre().y + dy * k});
  }
  return fan;
}

// ---- animator ----

namespace {
template <class T>
T lerp(const std::vector<T>& keys, std::size_t i, float f, T none) {
  if (keys.empty()) return none;
  if (f <= 0 || i + 1 >= keys.size()) return keys[std::min(i, keys.size() - 1)];
  return keys[i] + (keys[i + 1] - keys[i]) * f;
}
}  // namespace

Animator::Pose Animator::sample(double t) const {
  Pose p;
  if (times.empty()) return p;
  const double end = times.back();
  // Strictly greater, so a loop still shows its last key exactly at the end: with an end of 2, t =
  // 2 stays 2 and t = 4.5 becomes 0.5.
  if (loop && end > 0 && t > end) t = std::fmod(t, end);
  std::size_t i = 0;
  float f = 0;
  if (t <= times.front()) {
    i = 0;
  } else if (t >= end) {
    i = times.size() - 1;
  } else {
    while (i + 1 < times.size() && times[i + 1] <= t) ++i;
    // Here i is the last key at or before t: times 0, 0.5 and 2 with t = 0.8 give i = 1 and f =
    // 0.3 / 1.5 = 0.2. The division relies on increasing times.
    f = static_cast<float>((t - times[i]) / (times[i + 1] - times[i]));
  }
  p.scale = lerp(scales, i, f, Vec3{1, 1, 1});
  p.rotation = lerp(rotations, i, f, 0.0f);
  p.offset = lerp(offsets, i, f, Vec2{});
  return p;
}

void Animator::onEnable() {
  // The pose the clip is relative to: what the element is now.
  baseScale_ = transform().localScale();
  baseEuler_ = transform().localEulerAngles();
  if (auto* r = getComponent<RectLayout>()) baseOffset_ = r->anchoredPosition;
  else baseOffset_ = {transform().localPosition().x, transform().localPosition().y};
  posed_ = true;
  time_ = 0;
  // Has to come after the base pose is read, as it writes the first key over the element at once.
  apply();
}

void Animator::onDisable() {
  if (!posed_) return;
  posed_ = false;
  // Scale, angles and offset all return to the base, even one the clip has no keys for, so a
  // change other code made to it meanwhile is undone.
  transform().setLocalScale(baseScale_);
  transform().setLocalEulerAngles(baseEuler_);
  if (auto* r = getComponent<RectLayout>()) r->anchoredPosition = baseOffset_;
  else transform().setLocalPosition({baseOffset_.x, baseOffset_.y, transform().localPosition().z});
}

void Animator::update() {
  // A clip without a loop still applies the step that passes its end: with a length of 1, going
  // from 0.98 to 1.03 sets the last key, and the next call leaves here.
  if (!playing()) return;
  time_ += Engine::current().deltaTime();
  // A looping clip keeps its time inside one run, so that it never loses precision.
  if (loop && length() > 0 && time_ > length()) time_ = std::fmod(time_, length());
  apply();
}

// Each value is built from the stored base, not from the current pose, so steps do not add up. A
// channel without keys is not written.
void Animator::apply() {
  if (times.empty()) return;
  const Pose p = sample(time_);
  if (!scales.empty())
    transform().setLocalScale({baseScale_.x * p.scale.x, baseScale_.y * p.scale.y, baseScale_.z * p.scale.z});
  if (!rotations.empty()) transform().setLocalEulerAngles({baseEuler_.x, baseEuler_.y, baseEuler_.z + p.rotation});
  if (!offsets.empty()) {
    const Vec2 at = baseOffset_ + p.offset;
    if (auto* r = getComponent<RectLayout>()) r->anchoredPosition = at;
    else transform().setLocalPosition({at.x, at.y, transform().localPosition().z});
  }
}

std::vector<Turn> interfaceTurns(const GameObject& go) {
  std::vector<Turn> out;
  for (const GameObject* o = &go; o; o = o->parent()) {
    const auto* r = o->getComponent<RectLayout>();
    if (!r) break;
    // Most elements are not turned: tell from the rotation itself, without
    // turning it into angles.
    if (std::fabs(o->transform().localRotation().z) < 1e-7f) continue;
    const float z = o->transform().localEulerAngles().z;
    // The centre is that of the unturned rectangle. That fits the innermost-first order: each
    // outer turn then carries the already turned point along.
    if (std::fabs(z) > 1e-4f) out.push_back({r->screenRect().centre(), z});
  }
  return out;
}

Vec2 applyTurns(const std::vector<Turn>& turns, Vec2 p) {
  for (const Turn& t : turns) {
    const float a = t.degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
    const Vec2 d = p - t.centre;
    // Positive degrees turn counterclockwise, with y upwards: about (100, 100), 90 degrees take
    // (150, 100) to (100, 150).
    p = {t.centre.x + d.x * c - d.y * s, t.centre.y + d.x * s + d.y * c};
  }
  return p;
}

// ---- controls ----

void Button::onPointerUp(Vec2, bool inside) {
  const bool click = pressed_ && inside && interactable;
  // The press is cleared whatever the outcome and before the handlers run, so one press gives at
  // most one click.
  pressed_ = false;
  if (!click) return;
  ++clicks_;
  onClick.invoke();
}

void Slider::setValueWithoutNotify(float v) {
  value_ = std::clamp(v, minValue, maxValue);
  show();
}

void Slider::show() {
  // Turns the value into a fraction of the range: 2.5 in 0 to 10 gives 0.25. An empty range gives
  // 0 instead of a division by zero.
  const float t = maxValue > minValue ? (value_ - minValue) / (maxValue - minValue) : 0;
  if (fill) fill->fillAmount = t;
  if (handle) {
    handle->anchorMin.x = t;
    handle->anchorMax.x = t;
  }
}

void Slider::setValue(float v) {
  const float before = value_;
  setValueWithoutNotify(v);
  // Compared after clamping, so dragging on past the end does not notify again: at a maximum of 1,
  // a request for 1.4 leaves 1 and stays silent.
  if (value_ != before) onValueChanged.invoke(Arg{value_});
}

void Slider::follow(Vec2 p) {
  auto* layout = getComponent<RectLayout>();
  if (!layout) return;
  Rect r = layout->screenRect();
  const float t = r.w > 0 ? std::clamp((p.x - r.x) / r.w, 0.0f, 1.0f) : 0;
  setValue(minValue + (maxValue - minValue) * t);
}

// ---- presses ----

namespace {
// An enabled raycastTarget image or an enabled handler is enough. A button that is not
// interactable still counts, so it keeps the press from reaching what lies beneath.
bool takesPresses(const GameObject& go) {
  for (auto& c : go.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* img = dynamic_cast<const Image*>(c.get()); img && img->raycastTarget) return true;
    if (dynamic_cast<const PointerTarget*>(c.get())) return true;
  }
  return false;
}

void deliver(GameObject* go, const std::function<void(PointerTarget&)>& f) {
  // The element itself, or the nearest one above it that handles presses.
  for (GameObject* o = go; o; o = o->parent()) {
    bool any = false;
    for (auto& c : o->components())
      if (auto* t = dynamic_cast<PointerTarget*>(c.get()); t && c->isActiveAndEnabled()) {
        f(*t);
        any = true;
      }
    // The enabled handlers of the first object that has one all get the call, and the walk ends
    // there: a press on a plain image inside a button reaches the button.
    if (any) return;
  }
}
}  // namespace

GameObject* UiSystem::elementAt(Vec2 screen) {
  return Engine::current().system<UiSystem>()->layOut(&screen);
}

namespace {
// Where an element lies and the scale its children are laid out at; moves
// its transform to the centre of its rectangle, as game code that aims at an
// element expects.
void place(GameObject& o, RectLayout& r, Rect& here, Vec2& k) {
  here = r.rectIn(here, k);
  const Vec3 s = o.transform().localScale();
  k = {k.x * std::fabs(s.x), k.y * std::fabs(s.y)};
  const Vec2 c = here.centre();
  const Vec3 now = o.transform().position();
  if (now.x != c.x || now.y != c.y) o.transform().setPosition({c.x, c.y, now.z});
}
}  // namespace

bool UiSystem::Seen::same(const Seen& o) const {
  return layoutEnabled == o.layoutEnabled && std::memcmp(v, o.v, sizeof v) == 0;
}

UiSystem::Seen UiSystem::read(const GameObject& go, const RectLayout* layout) {
  Seen s{};
  const Transform& t = go.transform();
  const Vec3 p = t.localPosition(), sc = t.localScale();
  const Quat q = t.localRotation();
  if (layout) {
    const Vec2 v[] = {layout->anchorMin, layout->anchorMax, layout->pivot, layout->anchoredPosition, layout->sizeDelta};
    for (int i = 0; i < 5; ++i) {
      s.v[2 * i] = v[i].x;
      s.v[2 * i + 1] = v[i].y;
    }
    s.layoutEnabled = layout->enabled();
  }
  const float rest[] = {p.x, p.y, p.z, sc.x, sc.y, sc.z, q.x, q.y, q.z, q.w};
  std::memcpy(s.v + 10, rest, sizeof rest);
  return s;
}

bool UiSystem::unchanged(Entry& e) {
  const std::uint64_t version = e.go->transform().version();
  if (version != e.version) {
    // Set again, perhaps to the same values.
    if (!read(*e.go, e.layout).same(e.seen)) return false;
    e.version = version;
    return true;
  }
  // The local pose is as it was (every change to it counts): only the
  // layout's own fields are left to compare.
  const RectLayout* l = e.layout;
  if (!l) return true;
  if (l->enabled() != e.seen.layoutEnabled) return false;
  const Vec2 v[] = {l->anchorMin, l->anchorMax, l->pivot, l->anchoredPosition, l->sizeDelta};
  for (int i = 0; i < 5; ++i)
    if (std::memcmp(&v[i].x, &e.seen.v[2 * i], sizeof(float)) != 0 ||
        std::memcmp(&v[i].y, &e.seen.v[2 * i + 1], sizeof(float)) != 0)
      return false;
  return true;
}

std::vector<Canvas*> UiSystem::canvasesInOrder() const {
  std::vector<Canvas*> out;
  for (Canvas* c : Canvas::allEnabled())
    if (c->isActiveAndEnabled()) out.push_back(c);
  // Laid out lowest first: the last element hit is the one on top.
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

GameObject* UiSystem::layOut(const Vec2* probe) {
  // Later siblings are drawn over earlier ones, so the last hit is on top.
  GameObject* top = nullptr;
  entries_.clear();
  auto walk = [&](auto&& self, GameObject& o, int depth, Rect here, Vec2 k) -> void {
    auto* r = o.getComponent<RectLayout>();
    if (r && !r->enabled()) r = nullptr;  // not laid out: enabling it lays everything out again
    if (r) {
      place(o, *r, here, k);
      if (probe && here.contains(*probe) && takesPresses(o)) top = &o;
    }
    entries_.push_back({&o, r, depth, read(o, r), o.transform().version()});
    for (auto& ch : o.children())
      if (ch->activeInHierarchy()) self(self, *ch, depth + 1, here, k);
  };
  canvases_.clear();
  for (Canvas* canvas : canvasesInOrder()) {
    canvases_.push_back({canvas, canvas->referenceResolution, canvas->sortingOrder});
    walk(walk, canvas->gameObject(), 0, canvas->rect(), Vec2{canvas->scaleFactor(), canvas->scaleFactor()});
  }
  screenW_ = Screen::width();
  screenH_ = Screen::height();
  safe_ = safeArea();
  reparents_ = Transform::reparents();
  g_structureChanged = false;
  return top;
}

void UiSystem::layOutChanges() {
  const Rect safe = safeArea();
  bool whole = g_structureChanged || screenW_ != Screen::width() || screenH_ != Screen::height() ||
               safe.x != safe_.x || safe.y != safe_.y || safe.w != safe_.w || safe.h != safe_.h ||
               reparents_ != Transform::reparents();
  for (std::size_t i = 0; !whole && i < canvases_.size(); ++i) {
    const CanvasSeen& c = canvases_[i];
    whole = !(c.canvas->referenceResolution.x == c.reference.x && c.canvas->referenceResolution.y == c.reference.y) ||
            c.canvas->sortingOrder != c.order;
  }
  if (whole) {
    layOut(nullptr);
    return;
  }
  // Most frames nothing changed: one pass over what the layout read.
  std::size_t first = 0;
  while (first < entries_.size() && unchanged(entries_[first])) ++first;
  if (first == entries_.size()) return;
  // The entries are in the layout's order, so an element's subtree follows
  // it: lay out from the first changed entry to the end of its subtree, with
  // the rectangle and scale of the elements above it.
  struct Level {
    Rect rect;
    Vec2 k;
  };
  // By depth: what an entry of that depth is laid out in.
  std::vector<Level> stack;
  std::size_t canvasIndex = 0;
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n;) {
    Entry& e = entries_[i];
    if (e.depth == 0) {
      const Canvas* canvas = canvases_[canvasIndex++].canvas;
      stack.assign(1, {canvas->rect(), Vec2{canvas->scaleFactor(), canvas->scaleFactor()}});
    }
    stack.resize(static_cast<std::size_t>(e.depth) + 1);
    Level at = stack.back();
    if (unchanged(e)) {
      // Unchanged: only what its children are laid out in.
      if (e.layout && e.layout->enabled()) {
        at.rect = e.layout->rectIn(at.rect, at.k);
        const Vec3 sc = e.go->transform().localScale();
        at.k = {at.k.x * std::fabs(sc.x), at.k.y * std::fabs(sc.y)};
      }
      stack.push_back(at);
      ++i;
      continue;
    }
    // Changed: it and everything below it, as the whole layout would.
    const int depth = e.depth;
    std::vector<Level> below{at};
    std::size_t j = i;
    do {
      Entry& d = entries_[j];
      below.resize(static_cast<std::size_t>(d.depth - depth) + 1);
      Level here = below.back();
      if (d.layout && d.layout->enabled()) place(*d.go, *d.layout, here.rect, here.k);
      d.seen = read(*d.go, d.layout);
      d.version = d.go->transform().version();
      below.push_back(here);
      ++j;
    } while (j < n && entries_[j].depth > depth);
    i = j;
  }
}

void UiSystem::sampleInput() {
  if (RectLayout::allEnabled().empty()) return;  // no interface: nothing to lay out or to press
  auto* pointer = Engine::current().system<PointerSystem>();
  const PointerState* p = pointer ? &pointer->raw() : nullptr;
  // Only a moving or pressing finger can enter, press or leave an element.
  const bool probing = p && (p->down || p->up || p->held || !(p->position == lastPosition_));
  if (!probing) {
    layOutChanges();
    return;
  }
  GameObject* over = layOut(&p->position);
  lastPosition_ = p->position;
  if (over != hovered_.get()) {
    hovered_ = over;
    if (over) deliver(over, [](PointerTarget& t) { t.onPointerEnter(); });
  }
  if (p->down && over) {
    // A touch area that only listens (an event trigger set to share) leaves
    // the press to the game as well.
    auto* trigger = over->getComponent<EventTrigger>();
    if (!trigger || !trigger->sharePresses) pointer->capture();
    pressed_ = over;
    deliver(over, [&](PointerTarget& t) { t.onPointerDown(p->position); });
  } else if (pressed_ && p->held) {
    deliver(pressed_.get(), [&](PointerTarget& t) { t.onPointerDrag(p->position); });
  }
  if (p->up && pressed_) {
    GameObject* was = pressed_.get();
    pressed_ = nullptr;
    bool inside = false;
    if (auto* r = was->getComponent<RectLayout>()) inside = r->screenRect().contains(p->position);
    deliver(was, [&](PointerTarget& t) { t.onPointerUp(p->position, inside); });
  }
}

// ---- tables ----

const TypeInfo& Canvas::typeInfo() {
  static const TypeInfo info =
      TypeBuilder<Canvas>("Canvas")
          .field("referenceResolution", &Canvas::referenceResolution)
          .field("sortingOrder", &Canvas::sortingOrder).range(-32768, 32767)
          .build();
  return info;
}

const TypeInfo& RectLayout::typeInfo() {
  static const TypeInfo info = TypeBuilder<RectLayout>("RectLayout")
                                   .field("anchorMin", &RectLayout::anchorMin)
                                   .field("anchorMax", &RectLayout::anchorMax)
                                   .field("pivot", &RectLayout::pivot)
                                   .field("anchoredPosition", &RectLayout::anchoredPosition)
                                   .field("sizeDelta", &RectLayout::sizeDelta)
                                   .build();
  return info;
}

const TypeInfo& Image::typeInfo() {
  static const TypeInfo info = TypeBuilder<Image>("Image")
                                   .field("sprite", &Image::sprite)
                                   .field("color", &Image::color)
                                   .field("material", &Image::material)
                                   .field("fillMethod", &Image::fillMethod)
                                   .field("fillAmount", &Image::fillAmount)
                                   .field("filled", &Image::filled)
                                   .field("raycastTarget", &Image::raycastTarget)
                                   .build();
  return info;
}

const TypeInfo& Button::typeInfo() {
  static const TypeInfo info = TypeBuilder<Button>("Button")
                                   .field("interactable", &Button::interactable)
                                   .field("onClick", &Button::onClick)
                                   .build();
  return info;
}

const TypeInfo& Slider::typeInfo() {
  // The current value is not a field here; by name it is set through setValue, which clamps and
  // notifies, so a value tween can drive a slider.
  static const TypeInfo info = TypeBuilder<Slider>("Slider")
                                   .field("minValue", &Slider::minValue)
                                   .field("maxValue", &Slider::maxValue)
                                   .field("onValueChanged", &Slider::onValueChanged)
                                   .field("fill", &Slider::fill)
                                   .field("handle", &Slider::handle)
                                   .op("setValue", &Slider::setValue)
                                   .build();
  return info;
}

const TypeInfo& Animator::typeInfo() {
  static const TypeInfo info =
      TypeBuilder<Animator>("Animator")
          .field("times", &Animator::times).range(0, 3600)
          .field("scales", &Animator::scales).range(0, 100)
          .field("rotations", &Animator::rotations).range(-3600, 3600)
          .field("offsets", &Animator::offsets).range(-10000, 10000)
          .field("loop", &Animator::loop)
          .check([](Animator& a, Validation& v) {
            // The negated comparison also fails a time that is NaN. The first bad key ends the
            // check, so the list lengths are tested only once the times are in order.
            for (std::size_t i = 1; i < a.times.size(); ++i)
              if (!(a.times[i] > a.times[i - 1])) {
                v.fail("times", "keys in increasing time: key " + std::to_string(i) + " (" +
                                    std::to_string(a.times[i]) + " s) is not after key " + std::to_string(i - 1) +
                                    " (" + std::to_string(a.times[i - 1]) + " s)");
                return;
              }
            auto sameLength = [&](const char* name, std::size_t n) {
              if (n != 0 && n != a.times.size())
                v.fail(name, "none or one value for each of the " + std::to_string(a.times.size()) + " times, not " +
                                 std::to_string(n));
            };
            sameLength("scales", a.scales.size());
            sameLength("rotations", a.rotations.size());
            sameLength("offsets", a.offsets.size());
            if (a.times.empty() && (!a.scales.empty() || !a.rotations.empty() || !a.offsets.empty()))
              v.fail("times", "the keys need their times");
          })
          .build();
  return info;
}

const TypeInfo& EventTrigger::typeInfo() {
  static const TypeInfo info = TypeBuilder<EventTrigger>("EventTrigger")
                                   .field("sharePresses", &EventTrigger::sharePresses)
                                   .build();
  return info;
}

void EventTrigger::fire(Kind kind) {
  // A handler may add entries: go by index over the ones there now.
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n && i < entries_.size(); ++i)
    if (entries_[i].kind == kind) {
      // Copied before the call: a handler that adds entries may make the vector reallocate, which
      // would destroy the function while it runs. Added entries first run at the next firing.
      auto handler = entries_[i].handler;
      handler();
    }
}

}  // namespace bl
