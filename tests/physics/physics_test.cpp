// Contacts, triggers, bodies and rays.
#include <gtest/gtest.h>

#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Builds small scenes of labelled boxes in a real engine and checks what physics reports about
// them. Each box carries a Probe whose notes land in the shared journal; a test places boxes,
// changes something, then runs frames and compares the contact and trigger lines noted meanwhile.
// Moves and forces need frames before their results can be read, while ray tests query at once.
// The last table needs no engine: it asks a lone polygon collider for the ground below a point.
struct World : ::testing::Test {
  // The engine member is built before this body runs, so lines journalled during its construction
  // are cleared here too.
  World() {
    registerTestTypes();
    journal().clear();
  }
  // A box of the given size at `pos` with a Probe; a frozen body when `body`.
  Probe& box(const std::string& label, bl::Vec3 pos, bl::Vec3 size, bool body = false, bool trigger = false,
             bl::Transform* parent = nullptr) {
    auto go = std::make_unique<bl::GameObject>(label);
    go->setTag(label);
    go->transform().setPosition(pos);
    if (body) go->addComponent<bl::Rigidbody>()->constraints = bl::FreezeAll;
    auto* c = go->addComponent<bl::BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    auto* p = go->addComponent<Probe>();
    p->label = label;
    // Ownership passes to the engine here; the returned reference points into that object and is
    // good only while it lives.
    engine.adopt(std::move(go), parent);
    return *p;
  }
  // What contacts noted during `n` frames (lifecycle lines left out).
  std::vector<std::string> contacts(int n) {
    // Clearing first limits the result to these n frames. A line noted between two calls is lost,
    // so an expected contact end must be reported during the frames, not by the call that caused
    // it.
    journal().clear();
    frames(engine, n);
    std::vector<std::string> out;
    for (auto& s : journal())
      if (s.find(".contact") != std::string::npos || s.find(".trigger") != std::string::npos) out.push_back(s);
    return out;
  }
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
};

using Lines = std::vector<std::string>;

TEST_F(World, AFrozenBodyMovedByItsTransformTouchesAndLeaves) {
  // The bay's top is at y = 0.1 and the car's underside at y = 0, so the boxes overlap by 0.1 once
  // the car is moved to x = 0. At x = 10 the car starts at 9.5, well clear of the bay's edge at 2.
  Probe& bay = box("bay", {0, 0, 0}, {4, 0.2f, 4});
  Probe& car = box("car1", {10, 0.5f, 0}, {1, 1, 1}, true);
  EXPECT_TRUE(contacts(3).empty());
  car.transform().setPosition({0, 0.5f, 0});
  EXPECT_EQ(contacts(3), (Lines{"bay.contact+ car1", "car1.contact+ bay"}));
  EXPECT_TRUE(contacts(5).empty()) << "a lasting contact starts once";
  car.transform().setPosition({10, 0.5f, 0});
  EXPECT_EQ(contacts(3), (Lines{"bay.contact- car1", "car1.contact- bay"}));
  EXPECT_EQ(car.transform().position(), (bl::Vec3{10, 0.5f, 0})) << "a frozen body stays where it is put";
  (void)bay;
}

TEST_F(World, TriggersReportEntryOnly) {
  box("marker", {0, 0, 0}, {2, 2, 2}, false, true);
  Probe& car = box("car1", {10, 0, 0}, {1, 1, 1}, true);
  car.transform().setPosition({0, 0, 0});
  EXPECT_EQ(contacts(3), (Lines{"marker.trigger car1", "car1.trigger marker"}));
  car.transform().setPosition({10, 0, 0});
  EXPECT_TRUE(contacts(3).empty());
}

struct Leave {
  const char* name;
  std::function<void(bl::Engine&, Probe&)> act;
};
void PrintTo(const Leave& l, std::ostream* os) { *os << l.name; }
class EndsItsContacts : public World, public ::testing::WithParamInterface<Leave> {};

TEST_P(EndsItsContacts, WhenABodyGoesWhileTouching) {
  box("bay", {0, 0, 0}, {4, 0.2f, 4});
  Probe& car = box("car1", {0, 0.5f, 0}, {1, 1, 1}, true);
  ASSERT_EQ(contacts(3).size(), 2u);
  GetParam().act(engine, car);
  // Only the bay gets a line; the car that left gets none. Its tag must still be known when the
  // end is reported, even if the object was destroyed.
  EXPECT_EQ(contacts(3), (Lines{"bay.contact- car1"})) << "the other side is told, with the tag it had";
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndsItsContacts,
    ::testing::Values(Leave{"Destroyed", [](bl::Engine& e, Probe& p) { e.destroy(p.gameObject()); }},
                      Leave{"Deactivated", [](bl::Engine&, Probe& p) { p.gameObject().setActive(false); }},
                      Leave{"ColliderOff",
                            [](bl::Engine&, Probe& p) { p.gameObject().getComponent<bl::BoxCollider>()->setEnabled(false); }}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(World, StartsComeInAStableOrder) {
  box("bay1", {0, 0, 0}, {2, 0.2f, 2});
  box("bay2", {5, 0, 0}, {2, 0.2f, 2});
  Probe& a = box("car1", {0, 10, 0}, {1, 1, 1}, true);
  Probe& b = box("car2", {5, 10, 0}, {1, 1, 1}, true);
  // The second car is moved first, yet the bay1 lines are expected first: the order must not
  // follow the order of the moves.
  b.transform().setPosition({5, 0.5f, 0});
  a.transform().setPosition({0, 0.5f, 0});
  EXPECT_EQ(contacts(2), (Lines{"bay1.contact+ car1", "car1.contact+ bay1", "bay2.contact+ car2", "car2.contact+ bay2"}));
}

TEST_F(World, ColliderUnderTheSameBodyNeverTouchIt) {
  Probe& car = box("car1", {0, 0.5f, 0}, {1, 1, 1}, true);
  // The trigger box overlaps the car whether its position counts as local or world, so silence
  // here comes from the shared body and not from distance.
  box("Car1Pos", {0, 0.5f, 0}, {3, 3, 3}, false, true, &car.transform());
  EXPECT_TRUE(contacts(3).empty());
}

TEST_F(World, ReleasedBodiesFallRestAndAreThrownByExplosions) {
  box("Ground", {0, -0.5f, 0}, {100, 1, 100});
  Probe& car = box("car1", {0, 3, 0}, {1, 1, 1}, true);
  auto* body = car.gameObject().getComponent<bl::Rigidbody>();
  frames(engine, 30);
  EXPECT_EQ(car.transform().position(), (bl::Vec3{0, 3, 0})) << "frozen: gravity does not move it";
  body->constraints = bl::FreezeNone;
  frames(engine, 120);
  EXPECT_NEAR(car.transform().position().y, 0.5f, 0.05f) << "falls and rests on the ground";
  // The blast centre lies one unit behind the car in z, so the push is towards +z; the radius of
  // 50 easily reaches it.
  body->addExplosionForce(200, {0, 0, -1}, 50);
  frames(engine, 2);  // the next physics step
  EXPECT_GT(body->velocity().z, 1.0f) << "pushed away from the point";
  // The body still carries speed from the blast; freezing must bring it to exactly zero, not just
  // hold the position.
  body->constraints = bl::FreezeAll;
  car.transform().setPosition({0, 0.5f, 0});
  frames(engine, 5);
  EXPECT_EQ(car.transform().position(), (bl::Vec3{0, 0.5f, 0}));
  EXPECT_EQ(body->velocity(), (bl::Vec3{0, 0, 0}));
}

TEST_F(World, RaysFindTheClosestColliderTriggersIncluded) {
  box("Ground", {0, -0.5f, 0}, {100, 1, 100});
  Probe& marker = box("Car1Endpos", {0, 1, 10}, {2, 2, 2}, false, true);
  bl::RaycastHit hit;
  ASSERT_TRUE(bl::Physics::raycast({0, 20, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject->tag(), "Ground");
  EXPECT_EQ(hit.point, (bl::Vec3{0, 0, 0}));
  EXPECT_NEAR(hit.distance, 20, 1e-4);
  // At z = 10 the marker spans y 0 to 2, so its top is met before the ground at y = 0. The earlier
  // ray at z = 0 misses it, as it covers only z 9 to 11.
  ASSERT_TRUE(bl::Physics::raycast({0, 20, 10}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject->tag(), "Car1Endpos");
  EXPECT_FALSE(bl::Physics::raycast({0, 20, 0}, {0, -1, 0}, hit, 10)) << "beyond the length limit";
  // No frame runs between this move and the next ray, so the query can't rely on a physics step to
  // pick up the new position.
  marker.transform().setPosition({30, 1, 10});  // rays see where things are now
  ASSERT_TRUE(bl::Physics::raycast({0, 20, 10}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject->tag(), "Ground");
  // The bay's top is at y = 0.03, just above the ground, so it would be the closest hit if it were
  // still a ray target.
  Probe& bay = box("car1", {-30, 0, 10}, {3, 0.06f, 5});
  bay.gameObject().getComponent<bl::BoxCollider>()->raycastTarget = false;
  ASSERT_TRUE(bl::Physics::raycast({-30, 20, 10}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject->tag(), "Ground") << "a bay is passed through to the ground beneath";
  marker.gameObject().setActive(false);
  ASSERT_TRUE(bl::Physics::raycast({30, 20, 10}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject->tag(), "Ground") << "switched-off colliders are not hit";
}

}  // namespace

// Where a point dropped straight down meets a polygon of several paths: a
// 10 x 10 block with a 4 x 4 hole whose floor is at y = 3.
struct Drop {
  const char* name;
  bl::Vec2 from;
  bool found;
  // Compared only when found is true; the rows that find nothing carry a 0 that is never read.
  float y;
};

class GroundBelow : public ::testing::TestWithParam<Drop> {};

TEST_P(GroundBelow, MeetsTheFirstSurfaceGoingDown) {
  bl::GameObject go("ground");
  auto* poly = go.addComponent<bl::PolygonCollider2D>();
  // Both paths run in the same direction, so the hole must come from one lying inside the other,
  // not from opposite winding.
  poly->setPaths({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}});
  const Drop& d = GetParam();
  // No row expects -99, so a hit reported without writing y fails the comparison.
  float y = -99;
  EXPECT_EQ(poly->groundBelow(d.from, y), d.found);
  if (d.found) {
    EXPECT_FLOAT_EQ(y, d.y);
  }
}

// A point already in solid ground, such as {1, 5}, gets its own height back, while {5, 5} in the
// hole drops to 3.
INSTANTIATE_TEST_SUITE_P(Table, GroundBelow,
                         ::testing::Values(Drop{"AboveTheTop", {5, 12}, true, 10},
                                           Drop{"InTheHoleOnItsFloor", {5, 5}, true, 3},
                                           Drop{"InTheSolidItself", {1, 5}, true, 5},
                                           Drop{"BesideIt", {11, 5}, false, 0},
                                           Drop{"BelowIt", {5, -1}, false, 0}),
                         [](const auto& p) { return std::string(p.param.name); });
