// Canvases of a higher sorting order stand over lower ones: drawn over them,
// pressed before them and listed after them, though the scene puts the higher
// one first (so it is created and enabled first).
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/input/pointer.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/gl_child.hpp"
#include "tests/support/probe.hpp"

namespace fs = std::filesystem;

namespace {

// canvas_order: "Over" (order 5) on the left half, "Under" (order 0, a button) on the whole screen.
const char* const kAssets = BAYLINE_TEST_DATA "/assets";

fs::path scratch() {
  auto dir = fs::temp_directory_path() / ("bayline-canvas-order-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

std::string run(const std::string& args) {
  const std::string out = (scratch() / "out").string();
  const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " " + args + " --assets " + kAssets + " >" + out;
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CanvasOrder, TheHigherOrderTakesThePressWhereTheyOverlap) {
  bl::registerPlatformTypes();
  test::StandardEngine engine{kAssets};
  bl::Screen::setSize(540, 960);
  ASSERT_TRUE(engine.loadBuildList().empty());
  const auto errors = engine.loadSceneNow(engine.findScene("canvas_order")->buildIndex);
  ASSERT_TRUE(errors.empty()) << errors[0].format();
  engine.frame(test::kFrame);
  bl::GameObject* left = bl::UiSystem::elementAt({100, 480});
  bl::GameObject* right = bl::UiSystem::elementAt({400, 480});
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->name(), "Over");
  EXPECT_EQ(right->name(), "Under");
  // A press on the left half is not the lower button's.
  auto* pointer = engine.system<bl::PointerSystem>();
  pointer->press({100, 480});
  engine.frame(test::kFrame);
  pointer->release();
  engine.frame(test::kFrame);
  EXPECT_EQ(bl::find("Under")->getComponent<bl::Button>()->clicks(), 0);
}

TEST(CanvasOrder, TheRunnersListAndThePictureHaveTheHigherOrderOnTop) {
  const nlohmann::json report = nlohmann::json::parse(run("run --scene canvas_order --seconds 0.1 --fresh"));
  ASSERT_EQ(report["ui"].size(), 2u) << report["ui"];
  EXPECT_EQ(report["ui"][0]["name"], "Under");
  EXPECT_EQ(report["ui"][1]["name"], "Over") << "drawn last";

  const std::string png = (scratch() / "order.png").string();
  run("shot --scene canvas_order --seconds 0.1 --out " + png);
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(data) << png;
  auto at = [&](int x, int y) {
    const unsigned char* p = data + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(100, 480), (std::vector<int>{255, 0, 0})) << "the higher canvas over the lower";
  EXPECT_EQ(at(400, 480), (std::vector<int>{0, 255, 0}));
  stbi_image_free(data);
}

}  // namespace
