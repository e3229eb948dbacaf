// The interface animator: a clip of keyframed scale, turn and offset, played
// from its start whenever the component is enabled, on game time; and the
// clip fields a data file may not get wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/core/loader.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// A shake over 0.4 s: up, a turn one way and back, a lift, then held.
void clip(bl::Animator& a, bool loop) {
  // The spans are uneven, 0.1 s and then 0.2 s, so progress has to be measured within a span and
  // not by key number. The last time, 0.4 s, is also the length a loop wraps on.
  a.times = {0.1f, 0.2f, 0.4f};
  a.scales = {{1, 1, 1}, {2, 2, 1}, {1, 0.5f, 1}};
  a.rotations = {0, 10, -10};
  a.offsets = {{0, 0}, {0, 20}, {40, 0}};
  a.loop = loop;
}

// One row of the table: the pose expected at clip time `t`. The numbers are worked out by hand
// from the keys in `clip`, so a change to a key there means redoing the rows that depend on it.
struct Sample {
  const char* name;
  bool loop;
  double t;
  bl::Vec3 scale;
  float rotation;
  bl::Vec2 offset;
};
void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }
class AnimatorSample : public ::testing::TestWithParam<Sample> {};

TEST_P(AnimatorSample, InterpolatesBetweenKeysAndHoldsOrLoopsAtTheEnd) {
  const Sample& s = GetParam();
  bl::Animator a;
  clip(a, s.loop);
  const bl::Animator::Pose p = a.sample(s.t);
  EXPECT_NEAR(p.scale.x, s.scale.x, 1e-4);
  EXPECT_NEAR(p.scale.y, s.scale.y, 1e-4);
  EXPECT_NEAR(p.scale.z, s.scale.z, 1e-4);
  EXPECT_NEAR(p.rotation, s.rotation, 1e-3);
  EXPECT_NEAR(p.offset.x, s.offset.x, 1e-3);
  EXPECT_NEAR(p.offset.y, s.offset.y, 1e-3);
}

// The looped rows land on poses that other rows check without a loop: 0.55 - 0.4 = 0.15 s, and
// 40.25 - 100 x 0.4 = 0.25 s. The row names become test names, so they must be unique and keep to
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorSample,
    ::testing::Values(Sample{"BeforeTheFirstKeyItsValue", false, 0.0, {1, 1, 1}, 0, {0, 0}},
                      Sample{"OnTheFirstKey", false, 0.1, {1, 1, 1}, 0, {0, 0}},
                      Sample{"HalfwayToTheSecond", false, 0.15, {1.5f, 1.5f, 1}, 5, {0, 10}},
                      Sample{"OnTheSecondKey", false, 0.2, {2, 2, 1}, 10, {0, 20}},
                      Sample{"AQuarterIntoTheLastSpan", false, 0.25, {1.75f, 1.625f, 1}, 5, {10, 15}},
                      Sample{"HeldAfterTheEnd", false, 3.0, {1, 0.5f, 1}, -10, {40, 0}},
                      // Looping: the time goes round the length of the clip (0.4 s).
                      Sample{"LoopedOnceRound", true, 0.55, {1.5f, 1.5f, 1}, 5, {0, 10}},
                      Sample{"LoopedManyTimesRound", true, 40.25, {1.75f, 1.625f, 1}, 5, {10, 15}}),
    [](const auto& i) { return std::string(i.param.name); });

// A channel without values must give what changes nothing when combined with the element: 1 for
// scale, which multiplies, and 0 for offset, which adds.
TEST(Animator, AnEmptyChannelLeavesItsValueAlone) {
  bl::Animator a;
  a.times = {0, 1};
  a.rotations = {0, 90};
  const bl::Animator::Pose p = a.sample(0.5);
  EXPECT_FLOAT_EQ(p.rotation, 45);
  EXPECT_FLOAT_EQ(p.scale.x, 1);
  EXPECT_FLOAT_EQ(p.offset.y, 0);
  EXPECT_FLOAT_EQ(bl::Animator{}.sample(2).scale.y, 1) << "no keys: the element as it is";
}

// A box on a canvas with the shake clip on it, switched off so that each test chooses when it
// starts. The objects belong to a running engine, which the tests step through `run`.
struct Element : ::testing::Test {
  Element() {
    registerTestTypes();
    canvas = &engine.createObject("Canvas");
    canvas->addComponent<bl::Canvas>();
    go = &engine.createObject("Box", &canvas->transform());
    layout = go->addComponent<bl::RectLayout>();
    // The pose is deliberately not neutral. At scale 1 and position 0, a clip that overwrote the
    // pose would look the same as one that combines with it.
    layout->anchoredPosition = {100, 50};
    go->transform().setLocalScale({2, 2, 2});
    anim = go->addComponent<bl::Animator>();
    anim->setEnabled(false);
    clip(*anim, false);
  }
  // Steps whole frames until `seconds` is covered, so a time that is no multiple of `kFrame` is
  // rounded up. The 1e-9 stops rounding error in the sum from adding one frame too many.
  void run(double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += kFrame) engine.frame(kFrame);
  }
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  bl::GameObject* canvas = nullptr;
  bl::GameObject* go = nullptr;
  bl::RectLayout* layout = nullptr;
  bl::Animator* anim = nullptr;
};

TEST_F(Element, PlaysRelativeToItsPoseAndIsPutBackWhenDisabled) {
  run(0.1);
  EXPECT_FLOAT_EQ(go->transform().localScale().x, 2) << "a disabled animator leaves the element alone";
  anim->setEnabled(true);
  run(0.15);
  // 0.15 s in: halfway from the first key to the second.
  EXPECT_NEAR(go->transform().localScale().x, 3, 0.15) << "the clip's scale multiplies the element's";
  // In this span the turn gains 10 degrees in 0.1 s, so half a degree allows the clip time to be
  // about 5 ms off.
  EXPECT_NEAR(go->transform().localEulerAngles().z, 5, 0.5);
  EXPECT_NEAR(layout->anchoredPosition.y, 60, 1.5) << "the offset adds to the anchored position";
  EXPECT_FLOAT_EQ(layout->anchoredPosition.x, 100);
  EXPECT_TRUE(anim->playing());
  // Runs far past the last key. The held pose is then scale y 2 x 0.5 = 1 and position x 100 + 40
  // = 140.
  run(1);
  EXPECT_FALSE(anim->playing()) << "a clip without a loop ends";
  EXPECT_FLOAT_EQ(go->transform().localScale().y, 1) << "and holds its last key";
  EXPECT_FLOAT_EQ(layout->anchoredPosition.x, 140);
  // No frame runs between this call and the checks, so the pose has to be back by the time
  // `setEnabled` returns.
  anim->setEnabled(false);
  EXPECT_FLOAT_EQ(go->transform().localScale().x, 2);
  EXPECT_NEAR(go->transform().localEulerAngles().z, 0, 1e-3);
  EXPECT_FLOAT_EQ(layout->anchoredPosition.x, 100);
  EXPECT_FLOAT_EQ(layout->anchoredPosition.y, 50);
}

TEST_F(Element, StartsAgainEachTimeItIsEnabledOrItsObjectShows) {
  anim->setEnabled(true);
  run(0.3);
  // Off and on again with no frame between: the restart must not depend on a frame seeing the
  // animator disabled.
  anim->setEnabled(false);
  anim->setEnabled(true);
  EXPECT_DOUBLE_EQ(anim->time(), 0) << "enabling starts from the top";
  run(0.15);
  EXPECT_NEAR(anim->time(), 0.15, 0.02);
  // Hides the object and leaves the animator's own switch alone; hiding must restore the pose and
  // showing must restart the clip, just as the switch does.
  go->setActive(false);
  EXPECT_FLOAT_EQ(go->transform().localScale().x, 2) << "a hidden element is back in its pose";
  go->setActive(true);
  EXPECT_DOUBLE_EQ(anim->time(), 0);
  EXPECT_FLOAT_EQ(go->transform().localScale().x, 2) << "the first key is its pose";
}

TEST_F(Element, RunsOnGameTimeAndLoopsWithoutEnd) {
  anim->loop = true;
  anim->setEnabled(true);
  engine.setTimeScale(0);
  run(1);
  EXPECT_DOUBLE_EQ(anim->time(), 0) << "a paused game holds the clip";
  engine.setTimeScale(1);
  // 10.05 s is 25 rounds of 0.4 s and 0.05 s more. Ending well clear of the wrap matters: right
  // beside it, a difference of one frame would move the time from nearly 0.4 to 0 and break the
  // comparison below.
  run(10.05);
  EXPECT_TRUE(anim->playing());
  EXPECT_LT(anim->time(), 0.4 + 1e-6) << "the time stays inside one run of the clip";
  EXPECT_NEAR(std::fmod(10.05, 0.4), anim->time(), 0.03);
}

TEST_F(Element, ATurnDrawsTheImagesOfTheElementAndItsChildrenAboutItsCentre) {
  bl::GameObject& child = engine.createObject("Lid", &go->transform());
  auto* r = child.addComponent<bl::RectLayout>();
  r->anchoredPosition = {0, 30};
  run(0.02);
  EXPECT_TRUE(bl::interfaceTurns(child).empty()) << "nothing turned";
  go->transform().setLocalEulerAngles({0, 0, 90});
  const std::vector<bl::Turn> turns = bl::interfaceTurns(child);
  // One turn only, the parent's: the child has none of its own and adds no entry.
  ASSERT_EQ(turns.size(), 1u);
  const bl::Vec2 centre = layout->screenRect().centre();
  EXPECT_FLOAT_EQ(turns[0].centre.x, centre.x);
  // A point right of the centre ends above it.
  const bl::Vec2 p = bl::applyTurns(turns, {centre.x + 10, centre.y});
  // With y upward, 90 degrees is anticlockwise: the offset (10, 0) from the centre becomes (0,
  // 10).
  EXPECT_NEAR(p.x, centre.x, 1e-3);
  EXPECT_NEAR(p.y, centre.y + 10, 1e-3);
}

// Clip fields a data file gets wrong: the check and the game name the place.
struct BadClip {
  const char* name;
  // JSON text pasted as it stands into the scene as the animator's `fields` object.
  const char* fields;
  const char* field;    // the field the error is on
  const char* message;  // part of it
};
void PrintTo(const BadClip& c, std::ostream* os) { *os << c.name; }
class AnimatorFields : public ::testing::TestWithParam<BadClip> {};

TEST_P(AnimatorFields, AreRefusedWithTheFileThePlaceAndWhatWasExpected) {
  const BadClip& c = GetParam();
  bl::registerPlatformTypes();
  // The process id keeps test processes running side by side out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("bayline-animator-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / (std::string(c.name) + ".json")).string();
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before `checkFile` reads it.
  std::ofstream(file) << R"({"kind": "scene", "objects": [{"name": "Box", "components": [{"type": "Animator", "fields": )"
                      << c.fields << "}]}]}";
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  const std::vector<bl::LoadError> errors = bl::checkFile(file, store);
  // Has to stop the test, since the checks below read `errors[0]`.
  ASSERT_FALSE(errors.empty()) << "a broken clip passes";
  EXPECT_EQ(errors[0].file, file);
  // A fault in one key carries its index, as in `times[0]`; a fault of the channel as a whole,
  // such as its order or count, names just the channel.
  EXPECT_EQ(errors[0].path, std::string("$.objects[0].components[0].fields.") + c.field) << errors[0].format();
  EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].format();
  std::vector<bl::LoadError> loading;
  EXPECT_TRUE(bl::loadSceneFile(file, store, loading).empty()) << "the game refuses it too";
  EXPECT_FALSE(loading.empty());
}

// Each row breaks one rule. Without `times` the count to match is zero, so even a single offset is
// one too many.
INSTANTIATE_TEST_SUITE_P(
    Table, AnimatorFields,
    ::testing::Values(
        BadClip{"TimesOutOfOrder", R"({"times": [0, 0.3, 0.2]})", "times", "key 2 (0.200000 s) is not after key 1"},
        BadClip{"TwoKeysAtOnce", R"({"times": [0, 0.5, 0.5]})", "times", "increasing time"},
        BadClip{"NegativeTime", R"({"times": [-1, 0]})", "times[0]", "0"},
        BadClip{"FewerScalesThanTimes", R"({"times": [0, 1], "scales": [[1, 1, 1]]})", "scales",
                "none or one value for each of the 2 times, not 1"},
        BadClip{"MoreTurnsThanTimes", R"({"times": [0], "rotations": [0, 5]})", "rotations", "not 2"},
        BadClip{"OffsetsWithoutTimes", R"({"offsets": [[0, 0]]})", "offsets", "not 1"},
        BadClip{"AScaleOfTwoNumbers", R"({"times": [0], "scales": [[1, 1]]})", "scales[0]", "3D vector"},
        BadClip{"LoopNotABool", R"({"loop": 1})", "loop", "true or false"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
