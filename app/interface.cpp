/*
 * Reads the live scene to tell which interface elements a player can see and where a press on a
 * named one should land. Both public functions hand a callback to eachElement, which gathers the
 * active elements, sorts them by canvas and only then calls back, bottom to top. The listing
 * filters further by size, screen and visibility, while the lookup takes hidden elements too.
 * Nothing is kept between calls.
 */
#include "app/interface.hpp"

#include <algorithm>
#include <functional>

#include "platform/render/camera.hpp"
#include "platform/ui/text.hpp"

namespace bayline {

namespace {

// The renderer draws nothing of an image this transparent.
constexpr float kInvisibleAlpha = 0.003f;

// Calls `f` for every active element, in drawing order, with its layout:
// the hierarchy's order within each canvas sorting order, lowest first.
void eachElement(const std::function<void(bl::GameObject&, bl::RectLayout&)>& f) {
  struct Found {
    int order;
    bl::GameObject* go;
    bl::RectLayout* layout;
  };
  std::vector<Found> found;
  auto visit = [&](auto& self, bl::GameObject& go) -> void {
    // An inactive object ends the walk of its branch, whereas one without a usable layout or
    // canvas is merely skipped and its children are still visited.
    if (!go.activeInHierarchy()) return;
    if (auto* layout = go.getComponent<bl::RectLayout>(); layout && layout->isActiveAndEnabled())
      if (bl::Canvas* canvas = layout->canvas(); canvas && canvas->isActiveAndEnabled())
        found.push_back({canvas->sortingOrder, &go, layout});
    for (const auto& child : go.children()) self(self, *child);
  };
  const bl::Engine& engine = bl::Engine::current();
  for (const auto& root : engine.sceneRoots()) visit(visit, *root);
  for (const auto& root : engine.survivingRoots()) visit(visit, *root);
  // Stable, so elements of equal order keep the walk's order: orders 0, 5, 0 come out as first,
  // third, second.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.order < b.order; });
  for (const Found& e : found) f(*e.go, *e.layout);
}

// As the interface decides where a press lands.
bool takesPresses(const bl::GameObject& go) {
  for (const auto& c : go.components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* img = dynamic_cast<const bl::Image*>(c.get()); img && img->raycastTarget) return true;
    if (dynamic_cast<const bl::PointerTarget*>(c.get())) return true;
  }
  return false;
}

bool onScreen(const bl::Rect& r) {
  const float w = static_cast<float>(bl::Screen::width()), h = static_cast<float>(bl::Screen::height());
  return r.x < w && r.y < h && r.x + r.w > 0 && r.y + r.h > 0;
}

}  // namespace

std::vector<ShownElement> shownElements() {
  std::vector<ShownElement> out;
  eachElement([&](bl::GameObject& go, bl::RectLayout& layout) {
    const bl::Rect r = layout.screenRect();
    // The size test is a negation so that a NaN size is dropped too.
    if (!(r.w > 0 && r.h > 0) || !onScreen(r)) return;
    bool seen = false;
    ShownElement e;
    for (const auto& c : go.components()) {
      if (!c->isActiveAndEnabled()) continue;
      if (const auto* img = dynamic_cast<const bl::Image*>(c.get())) {
        const bool filledAway = img->filled && img->fillAmount <= 0;
        // One visible image is enough. Colour alpha 0.5 at opacity 0.004 gives 0.002, which is
        // under the limit and does not count.
        seen |= img->color.a * img->displayedOpacity() > kInvisibleAlpha && !filledAway;
      } else if (const auto* t = dynamic_cast<const bl::Text*>(c.get())) {
        if (t->text.empty() || t->color.a <= kInvisibleAlpha) continue;
        seen = true;
        e.hasText = true;
        e.text = t->text;
      }
    }
    if (!seen) return;
    e.name = go.name();
    e.rect = r;
    e.takesPresses = takesPresses(go);
    out.push_back(std::move(e));
  });
  return out;
}

bool findElement(const std::string& name, bl::Vec2& centre, std::vector<std::string>& names) {
  bl::RectLayout* found = nullptr;
  bool foundTakesPresses = false;
  names.clear();
  eachElement([&](bl::GameObject& go, bl::RectLayout& layout) {
    names.push_back(go.name());
    if (go.name() != name) return;
    const bool presses = takesPresses(go);
    // A later match lies on top and replaces the earlier one, but one that takes no presses never
    // displaces one that does: with a button and then a label of the same name, the button stays.
    if (presses || !foundTakesPresses) {
      found = &layout;
      foundTakesPresses = presses;
    }
  });
  if (!found) return false;
  centre = found->screenRect().centre();
  return true;
}

}  // namespace bayline
