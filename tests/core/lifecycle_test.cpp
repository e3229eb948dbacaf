// Order of the lifecycle moments within a frame and across frames.
#include <gtest/gtest.h>

#include "tests/support/probe.hpp"

using namespace test;
using Frames = std::vector<std::vector<std::string>>;

namespace {

// Puts probes into an engine and compares the moments they write to the shared journal with an
// exact expected order. For a table case the journal is taken once after setup, then cleared and
// taken again around every frame, so a moment that slips into a neighbouring frame fails the
// comparison. Two further tests count fixed steps against updates, and follow a parent and its
// child through a destruction that waits for the next frame to end.
struct Case {
  const char* name;
  std::function<void(bl::Engine&)> setup;  // before the first frame
  Frames expected;                         // [0]: during setup, then one entry per frame
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Label, enabled and active are set before adopt, because adopting an active object logs its awake
// at once, under the label. Only ownership moves to the engine, so the returned reference still
// names the same probe; hooks set through it come too late for awake.
Probe& spawnProbe(const std::string& label, bool active = true, bool enabled = true) {
  auto go = std::make_unique<bl::GameObject>(label);
  auto* p = go->addComponent<Probe>();
  p->label = label;
  p->setEnabled(enabled);
  go->setActive(active);
  bl::Engine::current().adopt(std::move(go));
  return *p;
}

class Lifecycle : public ::testing::TestWithParam<Case> {};

TEST_P(Lifecycle, MomentsComeInFrameOrder) {
  registerTestTypes();
  bl::Engine engine(BAYLINE_TEST_DATA "/assets");
  journal().clear();
  GetParam().setup(engine);
  Frames got{journal()};
  // Entry 0 was taken after setup, so one frame runs for each further entry: the three entries of
  // OneObject mean two frames.
  for (std::size_t f = 1; f < GetParam().expected.size(); ++f) {
    journal().clear();
    engine.frame(kFrame);
    got.push_back(journal());
  }
  EXPECT_EQ(got, GetParam().expected);
}

// Start, fixed, update and late each go over all objects before the next begins, while awake and
// enable come in the middle of whatever created or activated the object.
const Case kCases[] = {
    {"OneObject", [](bl::Engine&) { spawnProbe("a"); },
     {{"a.awake", "a.enable"}, {"a.start", "a.update", "a.late"}, {"a.fixed", "a.update", "a.late"}}},

    {"CreatedInUpdateStartsNextFrame",
     [](bl::Engine&) {
       // The count already includes the running update, so 1 means the first frame. Without the
       // check, each later update of a would spawn one more b.
       spawnProbe("a").onUpdate = [](Probe& self) {
         if (self.updates == 1) spawnProbe("b");
       };
     },
     {{"a.awake", "a.enable"},
      {"a.start", "a.update", "b.awake", "b.enable", "a.late"},
      {"b.start", "a.fixed", "b.fixed", "a.update", "b.update", "a.late", "b.late"}}},

    {"CreatedInStartStartsSameFrame",
     [](bl::Engine&) { spawnProbe("a").onStart = [](Probe&) { spawnProbe("b"); }; },
     {{"a.awake", "a.enable"},
      {"a.start", "b.awake", "b.enable", "b.start", "a.update", "b.update", "a.late", "b.late"}}},

    {"InactiveObjectWaitsForActivation",
     [](bl::Engine&) {
       Probe& b = spawnProbe("b", false);
       spawnProbe("a").onUpdate = [ref = bl::Ref<Probe>(&b)](Probe& self) {
         if (self.updates == 2) ref->gameObject().setActive(true);
       };
     },
     {{"a.awake", "a.enable"},
      {"a.start", "a.update", "a.late"},
      {"a.fixed", "a.update", "b.awake", "b.enable", "a.late"},
      // b was made first, so it comes first in every moment
      {"b.start", "b.fixed", "a.fixed", "b.update", "a.update", "b.late", "a.late"}}},

    {"DisabledComponentIsCreatedButNotStarted", [](bl::Engine&) { spawnProbe("a", true, false); },
     {{"a.awake"}, {}, {}}},

    {"DestroyedInOwnUpdateStopsAtOnceAndIsFreedAtFrameEnd",
     [](bl::Engine&) { spawnProbe("a").onUpdate = [](Probe& self) { bl::destroy(self.gameObject()); }; },
     {{"a.awake", "a.enable"}, {"a.start", "a.update", "a.disable", "a.destroy"}, {}}},

    {"DeactivateAndReactivate",
     [](bl::Engine&) {
       // Both switches take effect inside the one update: disable and enable are logged, awake and
       // start are not repeated, and a.late still follows in the same frame.
       spawnProbe("a").onUpdate = [](Probe& self) {
         if (self.updates == 1) {
           self.gameObject().setActive(false);
           self.gameObject().setActive(true);
         }
       };
     },
     {{"a.awake", "a.enable"}, {"a.start", "a.update", "a.disable", "a.enable", "a.late"}}},

    {"ParentAndChildComeToLifeTogether",
     [](bl::Engine& e) {
       auto parent = std::make_unique<bl::GameObject>("parent");
       parent->addComponent<Probe>()->label = "p";
       auto child = std::make_unique<bl::GameObject>("child");
       child->addComponent<Probe>()->label = "c";
       parent->adoptChild(std::move(child));
       e.adopt(std::move(parent));
     },
     {{"p.awake", "p.enable", "c.awake", "c.enable"}, {"p.start", "c.start", "p.update", "c.update", "p.late", "c.late"}}},
};

INSTANTIATE_TEST_SUITE_P(Table, Lifecycle, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Lifecycle, PhysicsStepsRunFiftyTimesASecond) {
  registerTestTypes();
  bl::Engine engine(BAYLINE_TEST_DATA "/assets");
  spawnProbe("a");
  journal().clear();
  frames(engine, 60);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.fixed"), 50);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "a.update"), 60);
}

TEST(Lifecycle, DestroyingParentDestroysChildrenAndAddsComponentsAtRunTime) {
  registerTestTypes();
  bl::Engine engine(BAYLINE_TEST_DATA "/assets");
  Probe& parent = spawnProbe("p");
  frames(engine, 1);
  journal().clear();
  bl::GameObject& child = engine.createObject("child", &parent.transform());
  auto* late = child.addComponent<Probe>();  // live object: created at once
  // The label is still unset here, so "p" is the one a new Probe starts with, not the parent's;
  // the parent's own entries were cleared above.
  EXPECT_EQ(journal(), (std::vector<std::string>{"p.awake", "p.enable"}));
  late->label = "late";
  journal().clear();
  engine.destroy(parent.gameObject());
  EXPECT_TRUE(journal().empty()) << "nothing is freed before the frame ends";
  frames(engine, 1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"p.disable", "p.destroy", "late.disable", "late.destroy"}));
  EXPECT_EQ(engine.liveComponentCount(), 0u);
}

}  // namespace
