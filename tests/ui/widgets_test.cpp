// Interface widgets: layout at two window sizes, fills, sliders, buttons, and
// presses that the interface keeps from the ground.
#include <gtest/gtest.h>

#include <functional>

#include "platform/input/pointer.hpp"
#include "platform/input/script.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Drives interface widgets in a small engine and compares their rectangles, values and
// notifications with numbers worked out by hand. The fixture makes one canvas; a test hangs
// elements under it, changes them or presses on them, and runs frames so that the engine takes the
// change in. Element sizes are in canvas units, while presses and screen rectangles are in pixels,
// half as many at 540 x 960. The journal and the screen size are shared between tests, so the
// fixture clears the one before a test and restores the other after it. The last test works
// without the fixture, on a whole game playing level 1.
struct Ui : ::testing::Test {
  Ui() {
    registerTestTypes();
    journal().clear();
    canvas = &engine.createObject("Canvas");
    canvas->addComponent<bl::Canvas>();
  }
  // The screen size is static, so it outlives the engine; without this a test that ends at 1080 x
  // 1920 would change the scale for the next one.
  ~Ui() override { bl::Screen::setSize(540, 960); }
  bl::GameObject& element(bl::Vec2 amin, bl::Vec2 amax, bl::Vec2 pivot, bl::Vec2 pos, bl::Vec2 size,
                          bl::Transform* parent = nullptr) {
    // Without a parent the element hangs directly from the canvas, so its anchors are fractions of
    // the whole screen.
    bl::GameObject& go = engine.createObject("element", parent ? parent : &canvas->transform());
    auto* r = go.addComponent<bl::RectLayout>();
    r->anchorMin = amin;
    r->anchorMax = amax;
    r->pivot = pivot;
    r->anchoredPosition = pos;
    r->sizeDelta = size;
    return go;
  }
  // With `release` the press and the release both come before the one frame, so a whole tap has to
  // be handled within it; otherwise the pointer is still held on return.
  void press(bl::Vec2 at, bool release) {
    auto* p = engine.system<bl::PointerSystem>();
    p->press(at);
    if (release) p->release();
    engine.frame(kFrame);
  }
  // Members are built before the constructor's body runs, so the engine is already there when the
  // body creates the canvas.
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  bl::GameObject* canvas = nullptr;
};

// A window size in pixels and the screen rectangles expected there, measured from the bottom left.
struct Layout {
  int w, h;
  bl::Rect corner, inset, child;
};
// GoogleTest finds this by argument lookup and names a failing parameter as, say, 540x960 instead
// of dumping its bytes.
void PrintTo(const Layout& l, std::ostream* os) { *os << l.w << "x" << l.h; }
class LayoutAt : public Ui, public ::testing::WithParamInterface<Layout> {};

TEST_P(LayoutAt, ScalesTheReferenceToTheWindow) {
  bl::Screen::setSize(GetParam().w, GetParam().h);
  // 200 x 100 at the top right, 20 units in; a panel inset 40 units; a child centred in the panel.
  auto& corner = element({1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
  // Anchors at opposite corners stretch the panel with its parent, and sizeDelta is added to that
  // size: -80 leaves 40 units free on each side.
  auto& inset = element({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-80, -80});
  auto& child = element({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 100}, {100, 50}, &inset.transform());
  auto same = [](bl::Rect a, bl::Rect b) {
    return std::fabs(a.x - b.x) < 0.01f && std::fabs(a.y - b.y) < 0.01f && std::fabs(a.w - b.w) < 0.01f &&
           std::fabs(a.h - b.h) < 0.01f;
  };
  // No frame has run since the elements were made, so screenRect() has to answer from the layout
  // values as they stand.
  EXPECT_TRUE(same(corner.getComponent<bl::RectLayout>()->screenRect(), GetParam().corner));
  EXPECT_TRUE(same(inset.getComponent<bl::RectLayout>()->screenRect(), GetParam().inset));
  EXPECT_TRUE(same(child.getComponent<bl::RectLayout>()->screenRect(), GetParam().child));
}

// At 540 x 960 a unit is half a pixel: the corner's right edge is 540 - 10 = 530 and its width
// 100, so x is 430. The child's centre is 50 pixels above the panel's, at (270, 530), which gives
// x = 270 - 25 = 245 and y = 530 - 12.5 = 517.5. The second size doubles each number.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LayoutAt,
    ::testing::Values(Layout{540, 960, {430, 900, 100, 50}, {20, 20, 500, 920}, {245, 517.5f, 50, 25}},
                      Layout{1080, 1920, {860, 1800, 200, 100}, {40, 40, 1000, 1840}, {490, 1035, 100, 50}}));

// The interface lays out again only what changed since the last frame: after
// any change an element's transform stands at the centre of its rectangle, as
// the whole layout would put it, and a frame with no change moves nothing.
TEST_F(Ui, ElementsFollowEveryChangeOfTheirLayoutAndNothingElse) {
  struct Case {
    const char* what;
    std::function<void(bl::GameObject& panel, bl::GameObject& child, bl::GameObject& other)> change;
  };
  // The lambdas take `auto&`, so the object's type is dependent and getComponent needs the
  // `template` keyword before it.
  const Case cases[] = {
      {"the child's offset", [](auto&, auto& c, auto&) { c.template getComponent<bl::RectLayout>()->anchoredPosition = {30, -40}; }},
      {"the panel's size", [](auto& p, auto&, auto&) { p.template getComponent<bl::RectLayout>()->sizeDelta = {300, 500}; }},
      {"the panel's anchors", [](auto& p, auto&, auto&) { p.template getComponent<bl::RectLayout>()->anchorMin = {0.2f, 0.1f}; }},
      {"the panel's scale", [](auto& p, auto&, auto&) { p.transform().setLocalScale({0.5f, 2, 1}); }},
      {"the child moved by other code", [](auto&, auto& c, auto&) { c.transform().setPosition({1, 2, 0}); }},
      {"the panel moved by other code", [](auto& p, auto&, auto&) { p.transform().setLocalPosition({-300, 10, 0}); }},
      {"a change while hidden", [](auto& p, auto& c, auto&) {
         // The offset changes while the panel is inactive, so the change must still be noticed
         // once the panel is shown again.
         p.setActive(false);
         c.template getComponent<bl::RectLayout>()->anchoredPosition = {-50, 70};
         p.setActive(true);
       }},
      {"the child's layout off and on", [](auto&, auto& c, auto&) {
         auto* r = c.template getComponent<bl::RectLayout>();
         r->setEnabled(false);
         // The size shrinks about the top right pivot, which moves the centre; a layout that
         // missed edits made while disabled would leave the transform at the old one.
         r->sizeDelta = {10, 10};
         r->setEnabled(true);
       }},
      {"another parent", [](auto&, auto& c, auto& o) { c.transform().setParent(&o.transform(), false); }},
      {"the window's size", [](auto&, auto&, auto&) { bl::Screen::setSize(1080, 1920); }},
      {"the canvas's reference", [this](auto&, auto&, auto&) { canvas->getComponent<bl::Canvas>()->referenceResolution = {540, 960}; }},
  };
  for (const Case& k : cases) {
    // Two of the cases change the window and the reference, so both are put back before the next
    // case builds its elements.
    bl::Screen::setSize(540, 960);
    canvas->getComponent<bl::Canvas>()->referenceResolution = {1080, 1920};
    auto& panel = element({0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 0}, {400, 600});
    // A plain object between the panel and its child: its pose carries the child too.
    bl::GameObject& between = engine.createObject("between", &panel.transform());
    auto& child = element({1, 1}, {1, 1}, {1, 1}, {-10, -10}, {80, 60}, &between.transform());
    auto& other = element({0, 0}, {0, 0}, {0, 0}, {20, 20}, {100, 100});
    engine.frame(kFrame);
    // Compares only x and y, in pixels, with a small tolerance for float rounding.
    auto centred = [&](bl::GameObject& go) {
      const bl::Vec2 c = go.getComponent<bl::RectLayout>()->screenRect().centre();
      const bl::Vec3 at = go.transform().position();
      return std::fabs(at.x - c.x) < 1e-3f && std::fabs(at.y - c.y) < 1e-3f;
    };
    // An assertion here ends the whole test, since a case that starts out of place would prove
    // nothing about its change.
    ASSERT_TRUE(centred(child) && centred(panel)) << k.what;
    const bl::Vec3 before = child.transform().position();
    engine.frame(kFrame);
    EXPECT_EQ(child.transform().position(), before) << k.what << ": a frame with no change";
    k.change(panel, child, other);
    engine.frame(kFrame);
    EXPECT_TRUE(centred(child)) << k.what;
    EXPECT_TRUE(centred(panel)) << k.what;
    EXPECT_TRUE(centred(other)) << k.what;
    // The child goes with the panel, or with `other` in the case that gave it another parent. The
    // frame after lets the engine finish with them before the next case.
    engine.destroy(panel);
    engine.destroy(other);
    engine.frame(kFrame);
  }
}

TEST_F(Ui, FillsShowTheirShareOfTheRectangle) {
  const bl::Rect r{0, 0, 100, 50};
  // Point 1 lies on the moving right edge: 0.25 of 100 is 25. For the vertical fill point 2 lies
  // on the moving top edge: 0.5 of 50 is 25.
  auto h = bl::fillShape(r, bl::FillMethod::Horizontal, 0.25f);
  EXPECT_FLOAT_EQ(h[1].x, 25);
  auto v = bl::fillShape(r, bl::FillMethod::Vertical, 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, 25);
  // A radial shape starts with the rectangle's centre and then follows the outline clockwise.
  auto quarter = bl::fillShape(r, bl::FillMethod::Radial360, 0.25f);
  EXPECT_EQ(quarter.front(), (bl::Vec2{50, 25}));
  EXPECT_EQ(quarter[1], (bl::Vec2{50, 50})) << "radial fills start at the top";
  EXPECT_EQ(quarter.back(), (bl::Vec2{100, 25})) << "a quarter ends at three o'clock";
  EXPECT_FLOAT_EQ(bl::fillShape(r, bl::FillMethod::Horizontal, 2)[1].x, 100) << "clamped to the whole";
}

TEST_F(Ui, ImagesFadeTheirShownOpacity) {
  auto* img = element({0, 0}, {0, 0}, {0, 0}, {0, 0}, {10, 10}).addComponent<bl::Image>();
  img->crossFadeAlpha(0, 1);
  // Half of the one-second fade takes about 30 frames, so the 40 more below run past its end and
  // the opacity must stop at exactly 0.
  frames(engine, 30);
  EXPECT_NEAR(img->displayedOpacity(), 0.5f, 0.02f);
  frames(engine, 40);
  EXPECT_EQ(img->displayedOpacity(), 0);
  EXPECT_EQ(img->color.a, 1) << "the colour itself is untouched";
}

TEST_F(Ui, SlidersNotifyOnlyOnChange) {
  Probe& listener = makeProbe(engine, "l");
  auto& go = element({0, 0}, {0, 0}, {0, 0}, {0, 0}, {400, 40});  // 200 x 20 pixels at the bottom left
  auto* s = go.addComponent<bl::Slider>();
  // The call is given no argument of its own; the journal shows that the listener receives the
  // slider's value instead.
  s->onValueChanged.calls.push_back({&listener.gameObject(), "Probe", "SetSpeed", {}});
  journal().clear();
  s->setValue(0.25f);
  s->setValue(0.25f);
  // 7 is clamped to 1, which differs from 0.25 and so notifies. The repeated 0.25 before it and
  // the silent 0.5 after it add nothing, leaving two journal entries.
  s->setValue(7);
  s->setValueWithoutNotify(0.5f);
  EXPECT_EQ(journal(), (std::vector<std::string>{"l.SetSpeed 0.250000", "l.SetSpeed 1.000000"}));
  EXPECT_EQ(s->value(), 0.5f);
  journal().clear();
  press({50, 10}, true);  // a quarter of the way along
  EXPECT_FLOAT_EQ(s->value(), 0.25f);
  // The last value the listener was told was 1, so 0.25 here shows that the press notified it too.
  EXPECT_EQ(listener.speed, 0.25f);
}

TEST_F(Ui, ButtonsClickOnAReleaseInsideOnly) {
  Probe& listener = makeProbe(engine, "l");
  auto& go = element({0, 0}, {0, 0}, {0, 0}, {0, 0}, {200, 200});  // 100 x 100 pixels
  auto* b = go.addComponent<bl::Button>();
  b->onClick.calls.push_back({&listener.gameObject(), "Probe", "SetNumber", 9});
  press({50, 50}, true);
  EXPECT_EQ(b->clicks(), 1);
  EXPECT_EQ(listener.number, 9);
  auto* p = engine.system<bl::PointerSystem>();
  // The press is held over a frame, so the button has taken it before the pointer leaves its 100 x
  // 100 pixels.
  p->press({50, 50});
  engine.frame(kFrame);
  p->move({300, 300});
  p->release();
  engine.frame(kFrame);
  EXPECT_EQ(b->clicks(), 1) << "released outside: no click";
  b->interactable = false;
  press({50, 50}, true);
  EXPECT_EQ(b->clicks(), 1);
}

TEST(UiInGame, APressOnAButtonNeverReachesTheGround) {
  // A button laid over the first car of level 1; a drag from the car to its bay.
  Game g(1, solution(1));
  // The level must be up before its canvas, camera and car can be looked up, and the button must
  // be in place before the drag begins.
  g.run(0.05);
  bl::GameObject& canvas = *bl::find("Canvas");
  bl::GameObject& over = bl::Engine::current().createObject("Cover", &canvas.transform());
  auto* r = over.addComponent<bl::RectLayout>();
  bl::Vec3 car = bl::Camera::main()->worldToScreenPoint(g.car<Car1>()->transform().position());
  // Both anchors at the bottom left make the offset count from the screen's origin, as the
  // camera's screen point does.
  r->anchorMin = r->anchorMax = {0, 0};
  r->anchoredPosition = {car.x * 2, car.y * 2};  // canvas units are half pixels at 540 x 960
  r->sizeDelta = {240, 240};
  auto* b = over.addComponent<bl::Button>();
  g.run(4);
  EXPECT_EQ(b->clicks(), 0) << "released over the bay, away from the button: no click";
  EXPECT_TRUE(g.car<Car1>()->car1pos.empty()) << "no path was drawn";
  EXPECT_EQ(g.logged("car1pos"), 0);
  // Still in play: the drag that the button took neither won nor lost the level.
  EXPECT_EQ(g.state(), GameManager::e_GameState::GamePlay);
  // A tap on it is a click, and still nothing on the ground.
  g.touch({car.x, car.y}, true);
  g.run(0.1);
  EXPECT_EQ(b->clicks(), 1);
  EXPECT_EQ(g.logged("car1pos"), 0);
}

}  // namespace
