// The camera's screen conversions and scripted pointer input seen through it.
#include <gtest/gtest.h>

#include "platform/input/pointer.hpp"
#include "platform/input/script.hpp"
#include "platform/render/camera.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

struct Seen {
  bool down, held, up;
  bl::Vec2 at;
};

struct PointerFixture : ::testing::Test {
  PointerFixture() {
    registerTestTypes();
    bl::Screen::setSize(540, 960);
    bl::GameObject& go = engine.createObject("Main Camera");
    go.setTag("MainCamera");
    go.transform().setPosition({0, 38, -22});
    go.transform().setEulerAngles({60, 0, 0});
    cam = go.addComponent<bl::Camera>();
    cam->fieldOfView = 50;
  }
  // Runs frames and records what the pointer showed in each.
  std::vector<Seen> play(const std::string& script, int n) {
    std::vector<bl::LoadError> errors;
    EXPECT_TRUE(bl::InputScript::parse(script, "script.json", input, errors));
    auto* pointer = engine.system<bl::PointerSystem>();
    pointer->setFeeder([this](bl::PointerSystem& p) { input.feed(p, engine.realTime()); });
    std::vector<Seen> out;
    for (int i = 0; i < n; ++i) {
      engine.frame(kFrame);
      auto& s = bl::Pointer::state();
      out.push_back({s.down, s.held, s.up, s.position});
    }
    return out;
  }
  bl::Engine engine{BAYLINE_TEST_DATA "/assets"};
  bl::Camera* cam = nullptr;
  bl::InputScript input;
};

TEST_F(PointerFixture, ScreenAndWorldConvertBothWays) {
  EXPECT_EQ(bl::Camera::main(), cam);
  const bl::Vec3 points[] = {{0, 0, 0}, {5, 0, 10}, {-8, 0, 25}, {3, 2, 4}};
  for (bl::Vec3 p : points) {
    bl::Vec3 s = cam->worldToScreenPoint(p);
    EXPECT_EQ(cam->screenToWorldPoint(s), p);
    bl::Ray ray = cam->screenPointToRay(bl::Vec2{s.x, s.y});
    float along = bl::dot(p - ray.origin, ray.direction);
    EXPECT_EQ(ray.at(along), p) << "the ray through a point's pixel passes through it";
  }
  bl::Vec3 centre = cam->worldToScreenPoint(cam->transform().position() + cam->transform().forward() * 10);
  EXPECT_NEAR(centre.x, 270, 1e-3);
  EXPECT_NEAR(centre.y, 480, 1e-3);
  EXPECT_NEAR(centre.z, 10, 1e-4);
  EXPECT_GT(cam->worldToScreenPoint({0, 0, 20}).y, cam->worldToScreenPoint({0, 0, 0}).y) << "+z is up the screen";
}

TEST_F(PointerFixture, PressMoveReleaseFromAScript) {
  auto seen = play(R"({"actions": [{"at": 0.05, "press": [10, 20]}, {"at": 0.1, "move": [30, 40]},
                                    {"at": 0.1, "release": true}]})", 8);
  // 0.05 s falls in frame 3, 0.1 s in frame 6.
  EXPECT_FALSE(seen[1].held);
  EXPECT_TRUE(seen[2].down && seen[2].held && !seen[2].up);
  EXPECT_TRUE(!seen[3].down && seen[3].held);
  EXPECT_TRUE(seen[5].up && !seen[5].held);
  EXPECT_EQ(seen[5].at, (bl::Vec2{30, 40}));
  EXPECT_FALSE(seen[6].up);
}

TEST_F(PointerFixture, ADragFollowsTheGroundThroughTheCamera) {
  auto seen = play(R"({"actions": [{"at": 0, "drag": {"ground": [[0, 0], [0, 10], [10, 10]], "seconds": 1}}]})", 62);
  auto screenOf = [&](bl::Vec3 g) {
    bl::Vec3 s = cam->worldToScreenPoint(g);
    return bl::Vec2{s.x, s.y};
  };
  EXPECT_TRUE(seen[0].down);
  EXPECT_EQ(seen[0].at, screenOf({0, 0, 0}));
  EXPECT_TRUE(seen[29].held);
  EXPECT_EQ(seen[29].at, screenOf({0, 0, 10})) << "halfway along the length at half the time";
  EXPECT_TRUE(seen[59].up);
  EXPECT_EQ(seen[59].at, screenOf({10, 0, 10}));
  EXPECT_FALSE(seen[60].held);
}

TEST(InputScriptErrors, NameThePlace) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"moves": []})", "$.actions"},
      {R"({"actions": [{"press": [1, 2]}]})", "$.actions[0].at"},
      {R"({"actions": [{"at": 1, "jump": true}]})", "$.actions[0].jump"},
      {R"({"actions": [{"at": 1, "drag": {"ground": [], "seconds": 1}}]})", "$.actions[0].drag"},
      {R"({"actions": [{"at": 1, "drag": {"ground": [[1, "a"]], "seconds": 1}}]})", "$.actions[0].drag.ground[0]"},
      {R"({"actions": [{"at": 1, "press": [1, 2], "release": true}]})", "$.actions[0]"},
  };
  for (auto [text, path] : cases) {
    bl::InputScript s;
    std::vector<bl::LoadError> errors;
    EXPECT_FALSE(bl::InputScript::parse(text, "s.json", s, errors)) << text;
    ASSERT_FALSE(errors.empty()) << text;
    EXPECT_EQ(errors[0].path, path) << text;
  }
}

}  // namespace
