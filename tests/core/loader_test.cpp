// Loader errors name the file, the JSON path and what was expected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/commands.hpp"
#include "platform/core/loader.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

std::string tempFile(const std::string& name, const std::string& text) {
  auto dir = std::filesystem::temp_directory_path() / ("bayline-loader-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = (dir / name).string();
  std::ofstream(path) << text;
  return path;
}

// A scene of one object whose Probe has the given fields, plus a plain object "plain".
std::string sceneWith(const std::string& object) {
  return R"({"kind": "scene", "objects": [)" + object + R"(, {"id": "plain", "name": "Plain"}]})";
}
std::string probeWith(const std::string& fields) {
  return R"({"id": "me", "components": [{"type": "Probe", "fields": {)" + fields + "}}]}";
}

struct Broken {
  const char* name;
  std::string text;
  std::string path;     // JSON path of the first error
  std::string message;  // part of its message
};
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }

class LoaderErrors : public ::testing::TestWithParam<Broken> {};

TEST_P(LoaderErrors, NameFilePathAndWhatWasExpected) {
  registerTestTypes();
  bayline::registerAllTypes();
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  std::string file = tempFile(std::string(GetParam().name) + ".json", GetParam().text);
  std::vector<bl::LoadError> errors;
  auto roots = bl::loadSceneFile(file, store, errors);
  EXPECT_TRUE(roots.empty()) << "a file with errors hands out nothing";
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].file, file);
  EXPECT_EQ(errors[0].path, GetParam().path);
  EXPECT_NE(errors[0].message.find(GetParam().message), std::string::npos) << errors[0].format();
}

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
               "$.objects[0].components[0].fields", "LevelData needs '_tCar1Pos' (transform reference)"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Loader, ABrokenSceneIsNeverHalfLoadedIntoTheRunningOne) {
  registerTestTypes();
  test::StandardEngine engine(BAYLINE_TEST_DATA "/assets");
  ASSERT_TRUE(engine.loadBuildList().empty());
  ASSERT_TRUE(engine.loadSceneNow(0).empty());
  journal().clear();
  bl::Log::clear();
  engine.loadScene("broken");
  frames(engine, 2);
  EXPECT_EQ(std::count(journal().begin(), journal().end(), "ghost.awake"), 0);
  EXPECT_EQ(engine.activeSceneName(), "first");
  EXPECT_NE(engine.find("A"), nullptr) << "the running scene stays as it was";
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_NE(bl::Log::entries()[0].text.find("broken.json: $.objects[1].components[0].fields.label: expected a string"),
            std::string::npos)
      << bl::Log::entries()[0].text;
}

TEST(Loader, ValuesOfEveryKindAndDumps) {
  registerTestTypes();
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  std::string file = tempFile("good.json", sceneWith(probeWith(R"(
      "label": "x", "number": 3, "speed": 2, "flag": true, "offset": [1, 2, 3], "tint": [1, 0, 0],
      "numbers": [4, 5], "other": "prefabs/pair", "marker": {"ref": "plain"}, "mode": 1,
      "partner": {"ref": "me"})")));
  std::vector<bl::LoadError> errors;
  auto roots = bl::loadSceneFile(file, store, errors);
  ASSERT_TRUE(errors.empty()) << errors[0].format();
  ASSERT_EQ(roots.size(), 2u);
  Probe* p = roots[0]->getComponent<Probe>();
  EXPECT_FALSE(roots[0]->isLive());
  EXPECT_EQ(p->tint, (bl::Color{1, 0, 0, 1}));
  EXPECT_EQ(p->other->name(), "Pair") << "a prefab by its path";
  EXPECT_EQ(p->marker.get(), &roots[1]->transform());
  EXPECT_EQ(p->partner.get(), p);
  EXPECT_EQ(bl::dumpFields(*p).substr(0, 70),
            R"({"label":"x","number":3,"speed":2.0,"flag":true,"offset":[1.0,2.0,3.0])")
      << "fields in the order of the table";
}

TEST(Loader, CheckKnowsEveryKindOfFile) {
  registerTestTypes();
  bl::AssetStore store(BAYLINE_TEST_DATA "/assets");
  EXPECT_TRUE(bl::checkFile(BAYLINE_TEST_DATA "/assets/build.json", store).empty());
  EXPECT_TRUE(bl::checkFile(BAYLINE_TEST_DATA "/assets/prefabs/pair.json", store).empty());
  auto bad = bl::checkFile(tempFile("m.json", R"({"kind": "material", "color": "red"})"), store);
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].path, "$.color");
  auto odd = bl::checkFile(tempFile("k.json", R"({"kind": "sandwich"})"), store);
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_NE(odd[0].message.find("unknown kind 'sandwich'"), std::string::npos);
  auto list = bl::checkFile(tempFile("b.json", R"({"kind": "build", "scenes": [{"name": "x", "file": "scenes/none"}]})"), store);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, "$.scenes[0].file");
}

}  // namespace
