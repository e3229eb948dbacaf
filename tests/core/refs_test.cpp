// References that outlive their targets, scene loads, and copies of templates.
#include <gtest/gtest.h>

#include "platform/core/assets.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Every test gets its own engine on the test assets. The engine member is constructed before the
// constructor body runs, so it exists by the time the types are registered, and registration comes
// before the build list is read. The check is an EXPECT because gtest's fatal ASSERT macros return
// from the function, which a constructor does not allow.
struct RefFixture : ::testing::Test {
  RefFixture() {
    registerTestTypes();
    EXPECT_TRUE(engine.loadBuildList().empty());
  }
  bl::Engine engine{BAYLINE_TEST_DATA "/assets"};
};

// One way for B to be freed, given the engine and B itself. A request that is carried out later
// leaves B alive right after `act`, which is what `expectAlive` states.
struct Gone {
  const char* name;
  std::function<void(bl::Engine&, bl::GameObject&)> act;
  int framesAfter;
  bool expectAlive;  // right after `act`, before the frames
};
// gtest finds this by the argument's type; without it a failing case would be shown as raw bytes
// instead of its name.
void PrintTo(const Gone& g, std::ostream* os) { *os << g.name; }

class RefsReadNone : public RefFixture, public ::testing::WithParamInterface<Gone> {};

// References to the object, to a component and to its transform are taken before the object goes,
// since all three must read as none afterwards. The raw pointer `b` dangles once the frames have
// run, so only the references are asked from then on.
TEST_P(RefsReadNone, AfterTheirTargetIsFreed) {
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  bl::GameObject* b = engine.find("B");
  ASSERT_NE(b, nullptr);
  bl::Ref<bl::GameObject> obj(b);
  bl::Ref<Probe> comp(b->getComponent<Probe>());
  bl::Ref<bl::Transform> tr(&b->transform());
  GetParam().act(engine, *b);
  EXPECT_EQ(static_cast<bool>(obj), GetParam().expectAlive);
  frames(engine, GetParam().framesAfter);
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);
  EXPECT_FALSE(tr);
  EXPECT_EQ(obj.get(), nullptr);
}

// The delayed case waits 0.5 s, which is 30 frames at 60 a second, so 31 frames leave one to
// spare. The last argument turns each case's name into the test's name, so the names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RefsReadNone,
    ::testing::Values(
        Gone{"DestroyFreesAtFrameEnd", [](bl::Engine& e, bl::GameObject& g) { e.destroy(g); }, 1, true},
        Gone{"DelayedDestroy", [](bl::Engine& e, bl::GameObject& g) { e.destroy(g, 0.5f); }, 31, true},
        Gone{"SceneLoadByIndex", [](bl::Engine& e, bl::GameObject&) { e.loadScene(1); }, 1, true},
        Gone{"SceneReloadByName", [](bl::Engine& e, bl::GameObject&) { e.loadScene("first"); }, 1, true}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(RefFixture, SingleInstanceRulesAcrossSceneLoads) {
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  // Statics outlive the test body, so a run repeated in the same process would begin with the
  // references of the last one. Both are cleared before use for that reason.
  static bl::Ref<Probe> first, newest;
  first = nullptr;
  newest = nullptr;
  // Both rules see the same probes in the same order. The first rule holds on to the one it met
  // first, "a", while the newest rule is overwritten at each step and ends on "b".
  for (Probe* p : engine.findObjectsOfType<Probe>()) {
    bl::keepFirstInstance(first, p);
    bl::keepNewestInstance(newest, p);
  }
  EXPECT_EQ(first->label, "a");
  EXPECT_EQ(newest->label, "b") << "inactive objects are not found";
  Probe* survivor = engine.find("A")->getComponent<Probe>();
  // Only A's object is carried over. B goes with its scene, and that empties both `newest` and the
  // survivor's `other`, which pointed at B.
  engine.dontDestroyOnLoad(survivor->gameObject());
  engine.loadScene("second");
  frames(engine, 1);
  EXPECT_EQ(engine.activeSceneName(), "second");
  EXPECT_EQ(engine.activeSceneIndex(), 1);
  EXPECT_TRUE(first) << "the survivor keeps its registration";
  EXPECT_FALSE(newest);
  EXPECT_FALSE(survivor->other) << "its reference into the old scene reads as none";
  ASSERT_NE(engine.find("C"), nullptr);
  Probe* c = engine.find("C")->getComponent<Probe>();
  // The slot is still held by the survivor, so the first-instance rule turns the new probe down
  // with false, while the newest rule takes it.
  EXPECT_FALSE(bl::keepFirstInstance(first, c));
  bl::keepNewestInstance(newest, c);
  EXPECT_EQ(newest.get(), c);
}

// The expected counts and B's position come from the first scene of the build list, so a change to
// that asset has to be matched here.
TEST_F(RefFixture, FindByNameTagAndType) {
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  EXPECT_NE(engine.find("A"), nullptr);
  EXPECT_EQ(engine.find("Hidden"), nullptr) << "finds skip inactive objects";
  EXPECT_EQ(engine.findAllWithTag("Thing").size(), 2u);
  EXPECT_EQ(engine.findWithTag("Thing")->name(), "A");
  EXPECT_EQ(engine.findObjectsOfType<Probe>().size(), 2u);
  EXPECT_EQ(engine.find("B")->transform().position(), (bl::Vec3{1, 2, 3}));
}

// A copy must have its inner references moved to its own parts. Were they copied as they are,
// `partner`, `other`, `marker` and the event list would still lead into the template, and poking
// the copy would change the template's child.
TEST_F(RefFixture, CopiesOfAPrefabPointInsideTheCopy) {
  std::vector<bl::LoadError> errors;
  bl::GameObject* tmpl = engine.assets().prefab("prefabs/pair", errors);
  // The streamed message is evaluated only when the assertion fails, so `front()` is not called on
  // an empty list.
  ASSERT_TRUE(errors.empty()) << errors.front().format();
  ASSERT_NE(tmpl, nullptr);
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  bl::GameObject& copy = engine.instantiate(*tmpl, bl::Vec3{10, 0, 0}, bl::Quat::euler(0, 90, 0));
  Probe* root = copy.getComponent<Probe>();
  Probe* kid = copy.transform().child(0)->gameObject().getComponent<Probe>();
  EXPECT_EQ(root->number, 7);
  EXPECT_EQ(root->mode, Probe::Mode::Busy);
  EXPECT_EQ(kid->mode, Probe::Mode::Done) << "an enum given by its ordinal";
  EXPECT_EQ(root->partner.get(), kid);
  EXPECT_EQ(root->other.get(), &kid->gameObject());
  EXPECT_EQ(root->marker.get(), &kid->transform());
  // The size is asserted first because the next lines index the list. Its entries cover the copy's
  // root, its child and an empty reference, which has to stay empty.
  ASSERT_EQ(root->items.size(), 3u);
  EXPECT_EQ(root->items[0].get(), &copy);
  EXPECT_EQ(root->items[1].get(), &kid->gameObject());
  EXPECT_FALSE(root->items[2]);
  // Poking the copy's root sets its child's number to 5, while the template's child must still
  // read 0.
  root->onPoke.invoke();
  EXPECT_EQ(kid->number, 5) << "the event list targets the copy's child";
  EXPECT_EQ(tmpl->transform().child(0)->gameObject().getComponent<Probe>()->number, 0);
  // Placed at the given pose; the child keeps its local offset.
  EXPECT_EQ(copy.transform().position(), (bl::Vec3{10, 0, 0}));
  // The child ends up 2 along x from the root. The quarter turn about y has brought an offset
  // along the root's own z axis onto the world's x axis.
  EXPECT_EQ(kid->transform().position(), (bl::Vec3{12, 0, 0}));
}

// A's probe refers to B, which is not part of A, so there is no counterpart in the copy to point
// to and the reference stays on B. B also serves as the new parent here, which must not affect
// that.
TEST_F(RefFixture, CopyOfALiveObjectKeepsOutsideReferences) {
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  bl::GameObject& a = *engine.find("A");
  bl::GameObject& copy = engine.instantiate(a, &engine.find("B")->transform());
  Probe* p = copy.getComponent<Probe>();
  EXPECT_EQ(p->other.get(), engine.find("B")) << "a reference outside the original is kept";
  EXPECT_EQ(copy.transform().parent(), &engine.find("B")->transform());
  EXPECT_TRUE(copy.isLive());
}

}  // namespace

namespace {

TEST_F(RefFixture, TheOnlyInstanceSurvivesLoadsAndLaterOnesGo) {
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  static bl::Ref<Probe> only;
  only = nullptr;
  Probe& first = makeProbe(engine, "first");
  Probe& second = makeProbe(engine, "second");
  // The first probe takes the slot and its object is marked to survive loads. The second is
  // refused and its object is destroyed, but only when the frame runs, so a reference to it can
  // still be taken after the call. Past that frame `second` dangles and only `gone` may be asked.
  EXPECT_TRUE(bl::keepOnlyInstance(only, &first));
  EXPECT_FALSE(bl::keepOnlyInstance(only, &second));
  bl::Ref<Probe> gone(&second);
  engine.loadScene("second");
  frames(engine, 1);
  EXPECT_EQ(only.get(), &first) << "it survived the load";
  EXPECT_TRUE(first.gameObject().survivesLoads());
  EXPECT_FALSE(gone) << "the later one destroyed its whole object";
}

}  // namespace
