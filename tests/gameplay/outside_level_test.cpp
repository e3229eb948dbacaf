// The game's pieces placed in a scene without the level around them (a
// designer's test scene): they say so once and do nothing, never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/loader.hpp"
#include "tests/support/game.hpp"
#include "tests/support/probe.hpp"

namespace {

TEST(OutsideALevel, ALevelTemplateAndACarWithoutAGameManagerSaySoAndDoNothing) {
  bayline::registerAllTypes();
  const auto dir = std::filesystem::temp_directory_path() / ("bayline-outside-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "bare.json").string();
  std::ofstream(file) << R"({"kind": "scene", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 38, -22], "euler": [60, 0, 0],
     "components": [{"type": "Camera"}]},
    {"prefab": "levels/level03"},
    {"prefab": "prefabs/cars/car1", "position": [0, 0, 0]}]})";
  bl::MemoryPrefs store;
  bl::Prefs::use(&store);
  bl::Log::clear();
  {
    test::StandardEngine engine(bayline::assetDir());
    std::vector<bl::LoadError> errors;
    auto roots = bl::loadSceneFile(file, engine.assets(), errors);
    ASSERT_TRUE(errors.empty()) << errors.front().format();
    for (auto& root : roots) engine.adopt(std::move(root));
    auto* pointer = engine.system<bl::PointerSystem>();
    // A finger on the car and across the ground, as a player would try it.
    for (int i = 0; i < 120; ++i) {
      if (i == 10) pointer->press({270, 700});
      if (i > 10 && i < 60) pointer->move({270, 700 - 8.0f * static_cast<float>(i - 10)});
      if (i == 60) pointer->release();
      engine.frame(1.0f / 60);
    }
    EXPECT_EQ(bl::findObjectsOfType<CarBase>().size(), 1u) << "the level template placed no car";
  }
  int levelLines = 0, carLines = 0;
  for (const bl::LogEntry& e : bl::Log::entries()) {
    levelLines += e.text.find("no GameManager in the scene; no car is placed") != std::string::npos;
    carLines += e.text.find("no GameManager in the scene; the car does nothing") != std::string::npos;
  }
  EXPECT_EQ(levelLines, 1);
  EXPECT_EQ(carLines, 1);
  bl::Prefs::use(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
