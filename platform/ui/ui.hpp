#pragma once
// Interface widgets. A Canvas lays its children out in a portrait reference
// resolution (1080 x 1920 by default) scaled to the window; each element has a
// RectLayout (anchors, pivot, anchored position, size) inside its parent's
// rectangle. A press that lands on an element is the interface's: the game's
// pointer does not see it (no path starts or goes on under a button).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/events.hpp"
#include "platform/core/recipe.hpp"
#include "platform/render/material.hpp"

namespace bl {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // screen pixels from the bottom left
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 centre() const { return {x + w / 2, y + h / 2}; }
};

class Canvas : public Component {
  BL_COMPONENT(Canvas)
 public:
  Vec2 referenceResolution{1080, 1920};
  // Canvases of a higher order are drawn over lower ones and take presses
  // before them (an advertisement over every page); among equal orders the
  // interface keeps its usual order.
  int sortingOrder = 0;
  // Canvas units to screen pixels: the reference fits the window.
  float scaleFactor() const;
  Rect rect() const;  // the screen inside its safe insets

  void onEnable() override;
  void onDisable() override;
  // Every enabled canvas, in the order they were enabled.
  static const std::vector<Canvas*>& allEnabled();
};

class RectLayout : public Component {
  BL_COMPONENT(RectLayout)
 public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{};  // canvas units, from the anchors to the pivot
  Vec2 sizeDelta{100, 100};  // canvas units, added to the anchors' span

  // Where it is on the screen now, in pixels.
  Rect screenRect() const;
  // Where it is inside a parent rectangle, at a canvas scale.
  // `scale` turns reference pixels into screen pixels on each axis: the
  // canvas's factor times the scale of every element above this one.
  Rect rectIn(const Rect& parent, Vec2 scale) const;
  Canvas* canvas() const;

  void onEnable() override;
  void onDisable() override;
  // Every enabled element, parents before their children.
  static const std::vector<RectLayout*>& allEnabled();
};

// Receives the pointer's presses on its element.
class PointerTarget {
 public:
  virtual ~PointerTarget() = default;
  virtual void onPointerDown(Vec2 /*screen*/) {}
  virtual void onPointerUp(Vec2 /*screen*/, bool /*inside*/) {}
  virtual void onPointerEnter() {}
  virtual void onPointerDrag(Vec2 /*screen*/) {}
};

// Hands an element's presses to handlers that code adds: a touch area that
// is not a button (a finger that cuts while it is held).
class EventTrigger : public Component, public PointerTarget {
  BL_COMPONENT(EventTrigger)
 public:
  enum class Kind { PointerDown, PointerUp };
  // The game sees the presses on it too (a touch area over the play field).
  bool sharePresses = false;
  void add(Kind kind, std::function<void()> handler) { entries_.push_back({kind, std::move(handler)}); }
  std::size_t entryCount() const { return entries_.size(); }
  void onPointerDown(Vec2) override { fire(Kind::PointerDown); }
  void onPointerUp(Vec2, bool) override { fire(Kind::PointerUp); }

 private:
  void fire(Kind kind);
  struct Entry {
    Kind kind;
    std::function<void()> handler;
  };
  std::vector<Entry> entries_;
};

enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Component {
  BL_COMPONENT(Image)
 public:
  std::shared_ptr<Sprite> sprite;
  Color color = Color::white();
  std::shared_ptr<Material> material;
  FillMethod fillMethod = FillMethod::Horizontal;
  float fillAmount = 1;  // 0..1
  bool filled = false;   // draw only fillAmount of it
  bool raycastTarget = true;

  // The opacity the interface shows it with, on top of the colour's alpha;
  // fades to `target` over `seconds` of real time.
  void crossFadeAlpha(float target, float seconds);
  float displayedOpacity() const;
  // Sizes the element to the sprite's own size (its "size" parameter).
  void setNativeSize();

 private:
  float fadeFrom_ = 1, fadeTo_ = 1;
  double fadeStart_ = 0, fadeSeconds_ = 0;
};

class Button : public Component, public PointerTarget {
  BL_COMPONENT(Button)
 public:
  bool interactable = true;
  EventList onClick;
  int clicks() const { return clicks_; }
  void onPointerDown(Vec2) override { pressed_ = true; }
  void onPointerUp(Vec2, bool inside) override;

 private:
  bool pressed_ = false;
  int clicks_ = 0;
};

class Slider : public Component, public PointerTarget {
  BL_COMPONENT(Slider)
 public:
  float minValue = 0, maxValue = 1;
  EventList onValueChanged;  // called with the new value
  // What shows the value: an image filled to it (left to right), and a handle
  // whose anchors move to it along the slider.
  Ref<Image> fill;
  Ref<RectLayout> handle;

  float value() const { return value_; }
  // Clamps to the range; notifies only when the value changes.
  void setValue(float v);
  // Sets it without notifying (loading a stored setting).
  void setValueWithoutNotify(float v);
  void onPointerDown(Vec2 p) override { follow(p); }
  void onPointerDrag(Vec2 p) override { follow(p); }

 private:
  void follow(Vec2 p);
  void show();
  float value_ = 0;
};

// A short clip of an element's motion, played from its start each time the
// component is enabled, on game time: keyframes of its scale, its turn about
// z and its offset, eased linearly from key to key. The keys are relative to
// the pose the element had when the clip began (a scale multiplies it, a turn
// and an offset add to it); after the last key the clip holds it, or starts
// again with `loop`. Disabling the component puts the element back in that
// pose. A turn shows on the element's image, about the centre of its
// rectangle, and turns the images below it with it; texts do not turn.
class Animator : public Component {
  BL_COMPONENT(Animator)
 public:
  // Seconds from the start of the clip, increasing, the first at 0 or later.
  std::vector<float> times;
  // Each empty (the clip leaves it alone) or one value per time.
  std::vector<Vec3> scales;      // factors of the local scale
  std::vector<float> rotations;  // degrees about z
  std::vector<Vec2> offsets;     // canvas units added to the anchored position
  bool loop = false;

  struct Pose {
    Vec3 scale{1, 1, 1};
    float rotation = 0;
    Vec2 offset{};
  };
  // The clip's values `t` seconds after its start (looped or held at the end).
  Pose sample(double t) const;
  double time() const { return time_; }
  double length() const { return times.empty() ? 0 : times.back(); }
  // Still moving: false once a clip without a loop has reached its last key.
  bool playing() const { return isActiveAndEnabled() && (loop ? length() > 0 : time_ < length()); }

  void onEnable() override;
  void onDisable() override;
  void update() override;

 private:
  void apply();
  double time_ = 0;
  bool posed_ = false;  // the base pose below is held
  Vec3 baseScale_{1, 1, 1}, baseEuler_{};
  Vec2 baseOffset_{};
};

// How an element's images are turned when drawn: for itself and every
// interface element above it (innermost first) that is turned about z, the
// centre of its rectangle on the screen and the angle in degrees. Empty for
// an element that nothing turns.
struct Turn {
  Vec2 centre;
  float degrees;
};
std::vector<Turn> interfaceTurns(const GameObject& go);
// A screen point turned as `turns` say.
Vec2 applyTurns(const std::vector<Turn>& turns, Vec2 p);

// Finds what the pointer is over and hands presses to the interface.
class UiSystem : public EngineSystem {
 public:
  void sampleInput() override;
  void objectFreed(GameObject&) override { structureChanged(); }
  // The topmost element under a screen point that takes presses, or none.
  static GameObject* elementAt(Vec2 screen);
  // Something the layout cannot see by comparing what it holds changed: an
  // element or canvas came or went, or the hierarchy moved. The next frame
  // lays every canvas out again.
  static void structureChanged();

 private:
  // Lays every canvas out, top down, and finds the topmost element that takes
  // presses under `probe` (when given).
  GameObject* layOut(const Vec2* probe);
  // Lays out again only what changed since the last layout: nothing at all
  // while an interface sits still (a page left open for minutes).
  void layOutChanges();
  std::vector<Canvas*> canvasesInOrder() const;

  // What a layout read of one object, to tell the next frame whether it
  // has to be laid out again. Kept in the layout's order, parents first.
  // Compared bit for bit: the layout's own equality has a tolerance.
  struct Seen {
    float v[20];  // the layout's anchors, pivot, position, size; the local pose
    bool layoutEnabled;
    bool same(const Seen& o) const;
  };
  struct Entry {
    GameObject* go;
    RectLayout* layout;  // none: an object between elements, or one whose layout is off
    int depth;           // 0 for a canvas
    Seen seen;
    std::uint64_t version;  // the transform's when `seen` was last found current
  };
  static Seen read(const GameObject& go, const RectLayout* layout);
  // Whether the element holds what `seen` says.
  static bool unchanged(Entry& e);
  std::vector<Entry> entries_;
  struct CanvasSeen {
    Canvas* canvas;
    Vec2 reference;
    int order;
  };
  std::vector<CanvasSeen> canvases_;
  int screenW_ = -1, screenH_ = -1;
  Rect safe_;
  std::uint64_t reparents_ = 0;

  Ref<GameObject> pressed_;
  Ref<GameObject> hovered_;
  Vec2 lastPosition_{-1, -1};
};

// Fraction-of-fill geometry: the part of a rectangle an image shows, as a
// fan of points (for radial fills) or a smaller rectangle.
std::vector<Vec2> fillShape(const Rect& r, FillMethod method, float amount);

}  // namespace bl
