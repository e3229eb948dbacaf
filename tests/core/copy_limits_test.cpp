// Copies made as other copies come to life: the engine's last guard against a
// template that is copied again by what its own copy makes (data the loader
// refuses when it knows which components copy; this is for the rest).
#include <gtest/gtest.h>

#include "platform/core/loader.hpp"
#include "tests/support/probe.hpp"

namespace {

// As it wakes, copies `what` (its own object when none) `copies` times.
class Copier : public bl::Component {
  BL_COMPONENT(Copier)
 public:
  int copies = 1;
  bl::Ref<bl::GameObject> what;
  void awake() override {
    for (int i = 0; i < copies; ++i) bl::instantiate(what ? *what : gameObject());
  }
};

const bl::TypeInfo& Copier::typeInfo() {
  static const bl::TypeInfo info =
      bl::TypeBuilder<Copier>("Copier").field("copies", &Copier::copies).field("what", &Copier::what).build();
  return info;
}

struct Counted {
  std::size_t made = 0, awake = 0;
};
Counted countRoots(bl::Engine& e) {
  Counted c;
  for (auto& go : e.sceneRoots()) {
    ++c.made;
    c.awake += go->activeSelf();
  }
  return c;
}

std::vector<std::string> errorLines() {
  std::vector<std::string> out;
  for (const bl::LogEntry& e : bl::Log::entries())
    if (e.level == bl::LogLevel::Error) out.push_back(e.text);
  return out;
}

struct CopyLimits : ::testing::Test {
  CopyLimits() {
    bl::registerType<Copier>();
    bl::Log::clear();
  }
  bl::Engine engine{BAYLINE_TEST_DATA "/check"};
};

TEST_F(CopyLimits, AChainOfCopiesEndsAtTheNestingLimitWithTheLastAsleep) {
  auto first = std::make_unique<bl::GameObject>("Copier");
  first->addComponent<Copier>();
  engine.adopt(std::move(first));
  // The first, and one copy at every depth up to the limit awake; the next asleep.
  const Counted c = countRoots(engine);
  EXPECT_EQ(c.made, 2u + bl::limits::kCopyNesting);
  EXPECT_EQ(c.awake, 1u + bl::limits::kCopyNesting);
  EXPECT_EQ(bl::findObjectsOfType<Copier>().size(), c.awake) << "what sleeps runs nothing";
  const auto lines = errorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "'Copier' is copied but left inactive: copies made as other copies come to life nest more than 32 deep; "
            "a template that is copied again by what its own copy makes goes on without end");
  test::frames(engine, 2);
  EXPECT_EQ(countRoots(engine).made, c.made) << "and nothing more is made after";
}

TEST_F(CopyLimits, OneCopyThatMakesTooManyObjectsHasTheRestAsleep) {
  // Templates: never live. One copy of the first makes 30000 of the plain one.
  bl::GameObject plain("Plain");
  bl::GameObject maker("Maker");
  auto* copier = maker.addComponent<Copier>();
  copier->copies = 30000;
  copier->what.reset(&plain);
  bl::instantiate(maker);
  // The maker's copy is one of the objects of the burst.
  std::size_t plains = 0, plainsAwake = 0;
  for (auto& go : engine.sceneRoots())
    if (go->name() == "Plain") {
      ++plains;
      plainsAwake += go->activeSelf();
    }
  EXPECT_EQ(plains, 30000u);
  EXPECT_EQ(plainsAwake, bl::limits::kObjectsPerCopy - 1);
  const auto lines = errorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("'Plain' is copied but left inactive: the copies made as one copy comes to life hold more "
                          "than 20000 objects"),
            std::string::npos)
      << lines[0];
  // The next copy is a burst of its own.
  bl::Log::clear();
  bl::instantiate(plain);
  EXPECT_TRUE(engine.sceneRoots().back()->activeSelf());
  EXPECT_TRUE(errorLines().empty());
}

}  // namespace
