// Loader errors name the file, the JSON path and what was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/commands.hpp"
#include "platform/core/loader.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// Writes small JSON files, loads them and checks either the first error reported or the objects
// built. The string helpers wrap a fragment into a whole scene with the object under test first,
// which is why the expected paths of the error table can be written out by hand. The later tests
// go on to a failed load in a running engine, a value of each kind, prefab copies with overrides,
// and the check by file kind. They lean on the asset files under the test data folder, so a change
// to those prefabs can change what is expected here.
std::string tempFile(const std::string& name, const std::string& text) {
  // The process id keeps test processes that run side by side out of each other's files. Within
  // one process, a name used twice overwrites the earlier file.
  auto dir = std::filesystem::temp_directory_path() / ("bayline-loader-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / name).string();
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the caller hands the path to the loader.
  std::ofstream(path) << text;
  return path;
}

// A scene of one object whose Probe has the given fields, plus a plain object "plain".
std::string sceneWith(const std::string& object) {
  // The object under test is objects[0] and "plain" comes after it, as objects[1]. A caller may
  // pass two objects joined by a comma, which moves "plain" to objects[2] but leaves the paths of
  // the first as they are.
  return R"({"kind": "scene", "objects": [)" + object + R"(, {"id": "plain", "name": "Plain"}]})";
}
// The id "me" lets the fields refer to the very object they belong to, as the event targets below
// do. The text is spliced in as it stands, so it must be valid JSON members without the outer
// braces.
std::string probeWith(const std::string& fields) {
  return R"({"id": "me", "components": [{"type": "Probe", "fields": {)" + fields + "}}]}";
}

// Used to build deep nesting and the matching error path from the same count. A count of zero or
// less gives an empty string.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Only the first error is compared, so a case should contain a single mistake or put the expected
// one first. The path must match exactly, while the message may be any part of the real one.
struct Broken {
  const char* name;
  std::string text;
  std::string path;     // JSON path of the first error
  std::string message;  // part of its message
};
// GoogleTest finds this through the namespace of Broken and prints the case name when a test
// fails, instead of the bytes of the struct.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class LoaderErrors : public ::testing::TestWithParam<Broken> {};

// Loads the text of one case from a file of its own and holds the first error against the table.
// Whatever is wrong, the list of roots must come back empty, even though the scene also holds the
// faultless object "plain".
TEST_P(LoaderErrors, NameFilePathAndWhatWasExpected) {
  registerTestTypes();
  // The table uses LevelData as well as Probe, so the types of the application are registered next
  // to the test types.
  bayline::registerAllTypes();
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  std::string file = tempFile(std::string(GetParam().name) + ".json", GetParam().text);
  std::vector<bl::LoadError> errors;
  auto roots = bl::loadSceneFile(file, store, errors);
  EXPECT_TRUE(roots.empty()) << "a file with errors hands out nothing";
  // Must stop the test on an empty list, because the lines below read errors[0].
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].file, file);
  EXPECT_EQ(errors[0].path, GetParam().path);
  EXPECT_NE(errors[0].message.find(GetParam().message), std::string::npos) << errors[0].format();
}

// Path to a field of the first component of the first object, where probeWith puts it: kF +
// "number" is "$.objects[0].components[0].fields.number". It fits only cases whose scene starts
// with probeWith.
const std::string kF = "$.objects[0].components[0].fields.";

INSTANTIATE_TEST_SUITE_P(
    Table, LoaderErrors,
    ::testing::Values(
        Broken{"WrongType", sceneWith(probeWith(R"("number": "seven")")), kF + "number",
               "expected a whole number (32-bit), found \"seven\""},
        Broken{"FractionForInt", sceneWith(probeWith(R"("number": 1.5)")), kF + "number", "whole number"},
        Broken{"ShortVector", sceneWith(probeWith(R"("offset": [1, 2])")), kF + "offset",
               "expected a 3D vector [x, y, z]"},
        Broken{"UnknownField", sceneWith(probeWith(R"("speeed": 2)")), kF + "speeed",
               "Probe has no field 'speeed'; its fields are: label, number, speed"},
        Broken{"UnknownObjectKey", sceneWith(R"({"name": "x", "colour": 1})"), "$.objects[0].colour",
               "unknown key 'colour'; expected one of: id, name, tag"},
        Broken{"UnknownComponent", sceneWith(R"({"components": [{"type": "Prob"}]})"),
               "$.objects[0].components[0].type", "unknown component type 'Prob'"},
        Broken{"DanglingReference", sceneWith(probeWith(R"("other": {"ref": "nobody"})")), kF + "other",
               "no object with id 'nobody' in this file"},
        Broken{"ReferenceWithoutTheComponent", sceneWith(probeWith(R"("partner": {"ref": "plain"})")),
               kF + "partner", "object 'Plain' has no Probe component"},
        Broken{"BadEnum", sceneWith(probeWith(R"("mode": "Sleeping")")), kF + "mode",
               "expected one of Idle, Busy, Done (or its ordinal 0..2)"},
        Broken{"MissingPrefab", sceneWith(R"({"prefab": "prefabs/none"})"), "$.objects[0].prefab",
               "no prefab file " BAYLINE_TEST_DATA "/assets/prefabs/none.json"},
        Broken{"PathOutsideAssets", sceneWith(probeWith(R"("other": "../secrets")")), kF + "other",
               "not an asset path"},
        Broken{"UnknownOperation",
               sceneWith(probeWith(R"("onPoke": [{"target": {"ref": "me"}, "component": "Probe", "op": "Pang"}])")),
               kF + "onPoke[0].op", "Probe has no operation 'Pang'; it has: Ping, Pong, SetNumber, SetSpeed"},
        Broken{"OperationArgument",
               sceneWith(probeWith(R"("onPoke": [{"target": {"ref": "me"}, "component": "Probe", "op": "SetNumber", "arg": "x"}])")),
               kF + "onPoke[0].arg", "Probe.SetNumber takes int"},
        Broken{"DuplicateId", sceneWith(R"({"id": "plain"})"), "$.objects[1].id", "used twice"},
        Broken{"NotJson", "{\"kind\": \"scene\",\n \"objects\": [\n  {\"name\": }]}", "$",
               "not valid JSON at line 3"},
        Broken{"WrongKind", R"({"kind": "prefab", "root": {}})", "$.kind", "expected \"kind\": \"scene\""},
        Broken{"RequiredFieldMissing", sceneWith(R"({"components": [{"type": "LevelData", "fields": {"_iTotalCars": 1}}]})"),
               "$.objects[0].components[0].fields", "LevelData needs '_tCar1Pos' (transform reference)"},
        // Overrides of a copy of prefabs/page (Page > Card > Title, Retry; Twin, Twin).
        Broken{"OverrideOfAMissingComponent", sceneWith(R"({"prefab": "prefabs/page", "fields": {"Image": {}}})"),
               "$.objects[0].fields.Image", "'Page' has no Image component; its components are: Probe"},
        Broken{"OverrideOfASecondComponentThatIsNot", sceneWith(R"({"prefab": "prefabs/page", "fields": {"Probe[1]": {}}})"),
               "$.objects[0].fields.Probe[1]", "'Page' has 1 Probe component, not 2"},
        Broken{"OverrideWithABadIndex", sceneWith(R"({"prefab": "prefabs/page", "fields": {"Probe[-1]": {}}})"),
               "$.objects[0].fields.Probe[-1]", "expected a component type such as \"Image\", or \"Image[1]\""},
        Broken{"OverrideOfAnIndexWithoutAType", sceneWith(R"({"prefab": "prefabs/page", "fields": {"[0]": {}}})"),
               "$.objects[0].fields.[0]", "expected a component type such as \"Image\""},
        Broken{"OverrideNotAnObject", sceneWith(R"({"prefab": "prefabs/page", "fields": {"Probe": 3}})"),
               "$.objects[0].fields.Probe", "expected an object of Probe field values, found an integer"},
        Broken{"OverridesNotAnObject", sceneWith(R"({"prefab": "prefabs/page", "fields": [1]})"),
               "$.objects[0].fields", "expected an object of component types to field values"},
        Broken{"OverrideOfAMisspeltField", sceneWith(R"({"prefab": "prefabs/page", "fields": {"Probe": {"labl": "x"}}})"),
               "$.objects[0].fields.Probe.labl", "Probe has no field 'labl'; its fields are: label, number"},
        Broken{"OverrideOfTheWrongType", sceneWith(R"({"prefab": "prefabs/page", "fields": {"Probe": {"number": 1.5}}})"),
               "$.objects[0].fields.Probe.number", "expected a whole number (32-bit), found 1.5"},
        Broken{"OverrideRefersToNobody",
               sceneWith(R"({"prefab": "prefabs/page", "fields": {"Probe": {"other": {"ref": "nobody"}}}})"),
               "$.objects[0].fields.Probe.other", "no object with id 'nobody' in this file"},
        Broken{"CopyTakesNoComponents", sceneWith(R"({"prefab": "prefabs/page", "components": []})"),
               "$.objects[0].components",
               "unknown key 'components'; expected one of: prefab, id, name, tag, active, position, euler, scale, "
               "fields, inside, children"},
        Broken{"AddedChildIsChecked", sceneWith(R"({"prefab": "prefabs/page", "children": [{"nmae": "x"}]})"),
               "$.objects[0].children[0].nmae", "unknown key 'nmae'"},
        Broken{"InsideAMissingChild", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card/Retyr": {}}})"),
               "$.objects[0].inside.Card/Retyr",
               "'Card' has no child 'Retyr' (in the path 'Card/Retyr'); its children are: 'Title', 'Retry'"},
        Broken{"InsideBelowALeaf", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card/Title/Text": {}}})"),
               "$.objects[0].inside.Card/Title/Text", "'Title' has no child 'Text' (in the path 'Card/Title/Text'); it has none"},
        Broken{"InsideATwin", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Twin": {"active": false}}})"),
               "$.objects[0].inside.Twin", "'Page' has 2 children named 'Twin'; give them distinct names"},
        Broken{"InsideAnEmptySegment", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card//Retry": {}}})"),
               "$.objects[0].inside.Card//Retry", "'Card//Retry' is not a path of child names"},
        Broken{"InsideTakesNoId", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card": {"id": "card"}}})"),
               "$.objects[0].inside.Card.id",
               "unknown key 'id'; expected one of: name, tag, active, position, euler, scale, fields, children"},
        Broken{"InsideAThirdComponent", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card": {"fields": {"Probe[2]": {}}}}})"),
               "$.objects[0].inside.Card.fields.Probe[2]", "'Card' has 2 Probe components, not 3"},
        Broken{"InsideFieldValue", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card/Retry": {"fields": {"Probe": {"mode": "Nap"}}}}})"),
               "$.objects[0].inside.Card/Retry.fields.Probe.mode", "expected one of "},
        Broken{"InsideATransformOutOfBounds", sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card": {"scale": [0, 1, 1]}}})"),
               "$.objects[0].inside.Card.scale[0]", "expected a number in [0.0001, 10000], found 0"},
        Broken{"InsideNotAnObject", sceneWith(R"({"prefab": "prefabs/page", "inside": ["Card"]})"),
               "$.objects[0].inside", "expected an object of child paths to overrides"},
        // Children added inside a copy count towards the nesting limit with the
        // copy's own depth: Page > Card > Retry is three deep, so 61 more fill it.
        Broken{"InsideChildrenTooDeep",
               sceneWith(R"({"prefab": "prefabs/page", "inside": {"Card/Retry": {"children": [)" +
                         repeated(R"({"children": [)", 61) + "{}" + repeated("]}", 61) + "]}}}"),
               "$.objects[0].inside.Card/Retry.children[0]" + repeated(".children[0]", 61),
               "objects nest deeper than 64 levels"},
        // References by path.
        Broken{"PathToAMissingChild",
               sceneWith(probeWith(R"("other": {"ref": "copy", "path": "Card/Nope"})") + R"(, {"prefab": "prefabs/page", "id": "copy"})"),
               kF + "other.path", "'Card' has no child 'Nope' (in the path 'Card/Nope'); its children are: 'Title', 'Retry'"},
        Broken{"PathNotAString", sceneWith(probeWith(R"("other": {"ref": "plain", "path": 3})")), kF + "other",
               "expected a reference {\"ref\": \"ID\"} or {\"ref\": \"ID\", \"path\": \"Child/Grandchild\"} or null"},
        Broken{"PathWithAnotherKey", sceneWith(probeWith(R"("other": {"ref": "plain", "path": "A", "deep": true})")), kF + "other",
               "expected a reference"},
        Broken{"PathToAnObjectWithoutTheComponent",
               sceneWith(probeWith(R"("partner": {"ref": "copy", "path": "Card/Title"})") + R"(, {"prefab": "prefabs/page", "id": "copy"})"),
               kF + "partner", "object 'Title' has no Probe component"},
        Broken{"PathOfAnEventTarget",
               sceneWith(probeWith(R"("onPoke": [{"target": {"ref": "copy", "path": "Twin"}, "component": "Probe", "op": "Ping"}])") +
                         R"(, {"prefab": "prefabs/page", "id": "copy"})"),
               kF + "onPoke[0].target.path", "'Page' has 2 children named 'Twin'"},
        Broken{"PathToAChildOnlyAnotherCopyHas",
               sceneWith(probeWith(R"("marker": {"ref": "copy", "path": "Extra"})") + R"(, {"prefab": "prefabs/page", "id": "copy"})"),
               kF + "marker.path", "its children are: 'Card', 'Twin', 'Twin'"}),
    [](const auto& c) { return std::string(c.param.name); });

// Asks a running engine for a scene that has an error and checks that the old scene carries on.
// The mistake sits in the second object of the file, so a loader that handed out objects as it
// read them would already have let the first one through.
TEST(Loader, ABrokenSceneIsNeverHalfLoadedIntoTheRunningOne) {
  registerTestTypes();
  test::StandardEngine engine(BAYLINE_TEST_DATA "/assets");
  // Both loading calls return their errors, so an empty result means success. The test needs a
  // good scene running first, or there would be nothing to preserve.
  ASSERT_TRUE(engine.loadBuildList().empty());
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  journal().clear();
  // Cleared after the good scene has loaded, so that the single entry expected below can only come
  // from the failed one.
  bl::Log::clear();
  engine.loadScene("broken");
  // The request returns no result that the test looks at; its outcome shows in the log once frames
  // have run. With two frames, the one expected entry also shows that the failure is not reported
  // again in the second.
  frames(engine, 2);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "ghost.awake"), 0);
  EXPECT_EQ(engine.activeSceneName(), "first");
  EXPECT_NE(engine.find("A"), nullptr) << "the running scene stays as it was";
  // The count is asserted before entry 0 is read, here and in the failure message.
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_NE(bl::Log::entries()[0].text.find("broken.json: $.objects[1].components[0].fields.label: expected a string"),
            std::string::npos)
      << bl::Log::entries()[0].text;
}

TEST(Loader, ValuesOfEveryKindAndDumps) {
  registerTestTypes();
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  // Some values are given in a shorter form than the field holds: a whole number for speed, three
  // numbers for a tint with four parts, and the ordinal 1 for mode, whose names are Idle, Busy,
  // Done.
  std::string file = tempFile("good.json", sceneWith(probeWith(R"(
      "label": "x", "number": 3, "speed": 2, "flag": true, "offset": [1, 2, 3], "tint": [1, 0, 0],
      "numbers": [4, 5], "other": "prefabs/pair", "marker": {"ref": "plain"}, "mode": 1,
      "partner": {"ref": "me"})")));
  std::vector<bl::LoadError> errors;
  auto roots = bl::loadSceneFile(file, store, errors);
  // The streamed part is evaluated only when the assertion fails, so errors[0] is never read from
  // an empty list.
  ASSERT_TRUE(errors.empty()) << errors[0].format();
  ASSERT_EQ(roots.size(), 2u);
  Probe* p = roots[0]->getComponent<Probe>();
  // Loading only builds the objects. They are not live until an engine adopts them, so this test
  // can look at their fields without an engine.
  EXPECT_FALSE(roots[0]->isLive());
  // The file gives three numbers; the missing alpha becomes 1.
  EXPECT_EQ(p->tint, (bl::Color{1, 0, 0, 1}));
  EXPECT_EQ(p->other->name(), "Pair") << "a prefab by its path";
  // The field refers to a transform, but the file names just the object; the loader picks the
  // matching part of it. For partner, the same form of reference yields the object's Probe.
  EXPECT_EQ(p->marker.get(), &roots[1]->transform());
  EXPECT_EQ(p->partner.get(), p);
  // The expected text is exactly 70 characters long and stops after offset. If a field up to there
  // is added or changes its form, the 70 has to change with it.
  EXPECT_EQ(bl::dumpFields(*p).substr(0, 70),
            R"({"label":"x","number":3,"speed":2.0,"flag":true,"offset":[1.0,2.0,3.0])")
      << "fields in the order of the table";
}

// A copy with overrides of every kind, a second copy left alone, and
// references that reach inside the first by path. The paths of "inside" name
// objects as the prefab does; a reference's path names them as they end up.
TEST(Loader, ACopyTakesOverridesAndReferencesReachInsideItByPath) {
  registerTestTypes();
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  // References run both ways: Card in the first copy points to "plain", which comes later, and
  // "plain" points back into both copies. So no reference can be settled before the whole file is
  // read. The first copy is reached as "Box/Retry" after its renaming, the second still as
  // "Card/Retry".
  std::string file = tempFile("copies.json", R"({"kind": "scene", "objects": [
      {"prefab": "prefabs/page", "id": "fail", "name": "FailPage", "tag": "Page", "active": false,
       "position": [1, 2, 3],
       "fields": {"Probe": {"label": "fail", "partner": {"ref": "fail", "path": "Box/Retry"}}},
       "inside": {
         "Card": {"name": "Box", "fields": {"Probe[1]": {"number": 20, "marker": {"ref": "plain"}}}},
         "Card/Retry": {"active": false, "position": [0, 0, 5], "children": [{"name": "Badge"}],
                        "fields": {"Probe": {"numbers": [7],
                                             "onPoke": [{"target": {"ref": "plain"}, "component": "Probe", "op": "Pong"}]}}}},
       "children": [{"id": "extra", "name": "Extra"}]},
      {"prefab": "prefabs/page", "id": "untouched"},
      {"id": "plain", "name": "Plain", "components": [{"type": "Probe", "fields": {
         "other": {"ref": "fail", "path": "Box/Retry/Badge"}, "marker": {"ref": "fail", "path": "Extra"},
         "items": [{"ref": "untouched", "path": "Card/Retry"}, {"ref": "extra"}]}}]},
      {"prefab": "prefabs/framed", "id": "framed"}]})");
  std::vector<bl::LoadError> errors;
  auto roots = bl::loadSceneFile(file, store, errors);
  ASSERT_TRUE(errors.empty()) << errors[0].format();
  ASSERT_EQ(roots.size(), 4u);
  bl::GameObject& fail = *roots[0];
  EXPECT_EQ(fail.name(), "FailPage");
  EXPECT_EQ(fail.tag(), "Page");
  EXPECT_FALSE(fail.activeSelf());
  EXPECT_EQ(fail.transform().localPosition(), (bl::Vec3{1, 2, 3}));
  // Card and the two Twins come from the prefab and Extra from the scene, which puts Extra at
  // index 3.
  ASSERT_EQ(fail.children().size(), 4u);
  EXPECT_EQ(fail.children()[3]->name(), "Extra") << "added children come after the prefab's own";

  // The tests below go by position, because names change: Card is child 0 of the page, and Retry
  // is child 1 of Card, after Title.
  bl::GameObject& card = *fail.children()[0];
  EXPECT_EQ(card.name(), "Box") << "renamed; the path after it still names it as the prefab does";
  auto cardProbes = card.getComponents<Probe>();
  // Asserted before indexing. "Probe[1]" in the file means the second of these two, since the
  // index counts from 0.
  ASSERT_EQ(cardProbes.size(), 2u);
  EXPECT_EQ(cardProbes[0]->number, 1) << "only the second Probe was overridden";
  EXPECT_EQ(cardProbes[1]->number, 20);
  EXPECT_EQ(cardProbes[1]->label, "card second") << "fields not named keep the prefab's values";
  EXPECT_EQ(cardProbes[1]->marker.get(), &roots[2]->transform());

  bl::GameObject& retry = *card.children()[1];
  Probe* retryProbe = retry.getComponent<Probe>();
  EXPECT_FALSE(retry.activeSelf());
  EXPECT_EQ(retry.transform().localPosition(), (bl::Vec3{0, 0, 5}));
  EXPECT_EQ(retryProbe->numbers, std::vector<int>{7}) << "a list is replaced whole";
  EXPECT_EQ(retryProbe->label, "retry");
  // The prefab's Retry already has one call of its own, as the untouched copy shows below. A size
  // of 1 here means that the override took its place and was not appended.
  ASSERT_EQ(retryProbe->onPoke.calls.size(), 1u);
  EXPECT_EQ(retryProbe->onPoke.calls[0].target.get(), roots[2].get());
  ASSERT_EQ(retry.children().size(), 1u);
  EXPECT_EQ(retry.children()[0]->name(), "Badge");

  Probe* page = fail.getComponent<Probe>();
  EXPECT_EQ(page->label, "fail");
  // Set on the root of the copy to a component deep inside the same copy, through the copy's own
  // id and the new name Box.
  EXPECT_EQ(page->partner.get(), retryProbe) << "a component found by path";
  // The scene does not set this field, so it comes from the prefab. It still finds Retry although
  // Card above it was renamed, and it must not point into the second copy or into a shared
  // original.
  EXPECT_EQ(page->other.get(), &retry) << "the prefab's own reference points into this copy";

  // The second copy, and so the prefab, saw none of it.
  bl::GameObject& untouched = *roots[1];
  // Checked after the first copy on purpose: if overrides were written into a prefab shared by
  // both, the changed name, numbers and call would turn up here.
  EXPECT_EQ(untouched.name(), "Page");
  ASSERT_EQ(untouched.children().size(), 3u);
  // Found by the same positions as retry in the first copy, so the two can be compared field by
  // field.
  bl::GameObject& otherRetry = *untouched.children()[0]->children()[1];
  EXPECT_TRUE(otherRetry.activeSelf());
  EXPECT_EQ(otherRetry.getComponent<Probe>()->numbers, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(otherRetry.getComponent<Probe>()->onPoke.calls.size(), 1u);
  // The prefab's own call aims at its root, and in each copy that has to be the root of that copy,
  // here the second one.
  EXPECT_EQ(otherRetry.getComponent<Probe>()->onPoke.calls[0].target.get(), &untouched);

  Probe* plain = roots[2]->getComponent<Probe>();
  // Badge exists only because of the override on Card/Retry, so added children must be in place
  // before paths are followed.
  EXPECT_EQ(plain->other.get(), retry.children()[0].get()) << "a path into a child added inside the copy";
  EXPECT_EQ(plain->marker.get(), &fail.children()[3]->transform());
  ASSERT_EQ(plain->items.size(), 2u);
  // The two items show both ways to reach an object: by path from a copy's id, and directly by an
  // id given to an added child.
  EXPECT_EQ(plain->items[0].get(), &otherRetry);
  EXPECT_EQ(plain->items[1].get(), fail.children()[3].get()) << "an added child keeps its own id";

  // Overrides in a prefab that copies another prefab go along with each copy of it.
  bl::GameObject& inner = *roots[3]->children()[0];
  // The scene gives this copy nothing but an id. The name, the label and the number 9 all come
  // from prefabs/framed and the page it copies, so they change with those files.
  EXPECT_EQ(inner.name(), "Inner");
  EXPECT_EQ(inner.getComponent<Probe>()->label, "inner page");
  // Child 0 and then child 1 is again Card and Retry, so an override two levels down inside the
  // nested copy is covered too.
  EXPECT_EQ(inner.children()[0]->children()[1]->getComponent<Probe>()->number, 9);
}

// The "kind" in a file decides how checkFile reads it. Good build and prefab files give an empty
// list; the material, the unknown kind and the build list with a missing scene must each give
// exactly one error.
TEST(Loader, CheckKnowsEveryKindOfFile) {
  registerTestTypes();
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  EXPECT_TRUE(bl::checkFile(BAYLINE_TEST_DATA "/assets/build.json", store).empty());
  EXPECT_TRUE(bl::checkFile(BAYLINE_TEST_DATA "/assets/prefabs/pair.json", store).empty());
  // The file is sound JSON of a known kind, so the one error must come from the value of the
  // color, a word where the loader does not take one.
  auto bad = bl::checkFile(tempFile("m.json", R"({"kind": "material", "color": "red"})"), store);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].path, "$.color");
  auto odd = bl::checkFile(tempFile("k.json", R"({"kind": "sandwich"})"), store);
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_NE(odd[0].message.find("unknown kind 'sandwich'"), std::string::npos);
  // Checking a build list also looks at the scene files it names: the list itself is well formed,
  // and the error points at the entry whose file does not exist.
  auto list = bl::checkFile(tempFile("b.json", R"({"kind": "build", "scenes": [{"name": "x", "file": "scenes/none"}]})"), store);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, "$.scenes[0].file");
}

}  // namespace
