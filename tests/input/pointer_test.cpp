// The camera's screen conversions and scripted pointer input seen through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/input/pointer.hpp"
#include "platform/core/files.hpp"
#include "platform/core/log.hpp"
#include "platform/input/script.hpp"
#include "platform/render/camera.hpp"
#include "tests/support/probe.hpp"

using namespace test;

namespace {

// One frame's pointer state, copied because the shared state changes with the next frame. down and
// up hold for the single frame in which the press starts or ends, while held stays true from the
// press until the frame of the release.
struct Seen {
  bool down, held, up;
  bl::Vec2 at;
};

// gtest builds a new fixture for each test, so every test starts with its own engine at time zero,
// one tagged camera and an empty script.
struct PointerFixture : ::testing::Test {
  PointerFixture() {
    registerTestTypes();
    bl::Screen::setSize(540, 960);
    bl::GameObject& go = engine.createObject("Main Camera");
    go.setTag("MainCamera");
    go.transform().setPosition({0, 38, -22});
    // Pitched 60 degrees down from a height of 38, the line of sight meets the ground 38 / tan 60,
    // about 21.9, ahead of z = -22. The world origin therefore lies close to the middle of the
    // screen, and the ground points used below are in front of the camera.
    go.transform().setEulerAngles({60, 0, 0});
    cam = go.addComponent<bl::Camera>();
    cam->fieldOfView = 50;
  }
  // Runs frames and records what the pointer showed in each.
  std::vector<Seen> play(const std::string& script, int n) {
    // Parses into the fixture's own input, so a resolver set on it before this call has to outlive
    // the parse; the tap tests rely on that order.
    std::vector<bl::LoadError> errors;
    EXPECT_TRUE(bl::InputScript::parse(script, "script.json", input, errors));
    auto* pointer = engine.system<bl::PointerSystem>();
    // Script times are measured against the engine's real time, which runs on from one call to the
    // next. A second call on the same engine finds early actions already due in its first frame.
    pointer->setFeeder([this](bl::PointerSystem& p) { input.feed(p, engine.realTime()); });
    std::vector<Seen> out;
    for (int i = 0; i < n; ++i) {
      engine.frame(kFrame);
      // Read after the frame has run, so seen[i] is the state that frame i + 1 left behind. At 60
      // frames a second, seen[2] belongs to 0.05 s.
      auto& s = bl::Pointer::state();
      out.push_back({s.down, s.held, s.up, s.position});
    }
    return out;
  }
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  bl::Camera* cam = nullptr;
  bl::InputScript input;
};

TEST_F(PointerFixture, ScreenAndWorldConvertBothWays) {
  EXPECT_EQ(bl::Camera::main(), cam);
  const bl::Vec3 points[] = {{0, 0, 0}, {5, 0, 10}, {-8, 0, 25}, {3, 2, 4}};
  for (bl::Vec3 p : points) {
    // z carries the depth in front of the camera. screenToWorldPoint needs it to get back to one
    // point; a pixel alone gives only a ray.
    bl::Vec3 s = cam->worldToScreenPoint(p);
    EXPECT_EQ(cam->screenToWorldPoint(s), p);
    bl::Ray ray = cam->screenPointToRay(bl::Vec2{s.x, s.y});
    // The projection of p onto the ray gives the distance to the ray's nearest point to p. That
    // point equals p only if the ray really passes through it.
    float along = bl::dot(p - ray.origin, ray.direction);
    EXPECT_EQ(ray.at(along), p) << "the ray through a point's pixel passes through it";
  }
  // A point straight ahead lands in the middle of the 540 by 960 screen, at 270, 480, and its z is
  // the distance of 10 along the view direction.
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
  // The press is reported as new for one frame only; afterwards it is merely held.
  EXPECT_TRUE(!seen[3].down && seen[3].held);
  EXPECT_TRUE(seen[5].up && !seen[5].held);
  // The move and the release are both due at 0.1 s and are applied in the same frame in script
  // order, so the release happens at the new position.
  EXPECT_EQ(seen[5].at, (bl::Vec2{30, 40}));
  EXPECT_FALSE(seen[6].up);
}

TEST_F(PointerFixture, ADragFollowsTheGroundThroughTheCamera) {
  // The path is two legs of 10, so 20 units in one second. Frame 30, at 0.5 s, has covered 10
  // units and stands on the corner; frame 60 ends the drag. Two more frames show that nothing
  // follows.
  auto seen = play(R"({"actions": [{"at": 0, "drag": {"ground": [[0, 0], [0, 10], [10, 10]], "seconds": 1}}]})", 62);
  // The camera does not move during the test, so converting after the run gives the same pixels as
  // during it.
  auto screenOf = [&](bl::Vec3 g) {
    bl::Vec3 s = cam->worldToScreenPoint(g);
    return bl::Vec2{s.x, s.y};
  };
  EXPECT_TRUE(seen[0].down);
  // The frame that presses shows the first point itself, although a sixtieth of a second has
  // already passed.
  EXPECT_EQ(seen[0].at, screenOf({0, 0, 0}));
  EXPECT_TRUE(seen[29].held);
  EXPECT_EQ(seen[29].at, screenOf({0, 0, 10})) << "halfway along the length at half the time";
  EXPECT_TRUE(seen[59].up);
  EXPECT_EQ(seen[59].at, screenOf({10, 0, 10}));
  EXPECT_FALSE(seen[60].held);
}

// Taps find their element through the resolver when they are due; the
// interface itself is tested through the executable (tests/app/cli_test.cpp).
TEST_F(PointerFixture, ATapPressesAtTheCentreFoundWhenDueAndReleasesInTheNextFrame) {
  std::vector<std::string> asked;
  input.setResolver([&](const std::string& name, bl::Vec2& centre, std::vector<std::string>&) {
    asked.push_back(name);
    // The centre shifts with the frame number, so the position seen later tells in which frame the
    // lookup was made: 103 means frame 3, 105 means frame 5.
    centre = {100 + static_cast<float>(engine.frameCount()), 200};  // an element on the move
    return true;
  });
  // A second tap due with the first waits for its release.
  auto seen = play(R"({"actions": [{"at": 0.05, "tap": "A"}, {"at": 0.05, "tap": "B"}]})", 8);
  EXPECT_FALSE(seen[1].held);
  EXPECT_TRUE(seen[2].down && seen[2].held) << "due in frame 3";
  EXPECT_EQ(seen[2].at, (bl::Vec2{103, 200})) << "the centre when the tap is due";
  EXPECT_TRUE(seen[3].up && !seen[3].held && !seen[3].down) << "the release alone, where the press was";
  EXPECT_EQ(seen[3].at, (bl::Vec2{103, 200}));
  // A is pressed in frame 3 and released in frame 4, so B, due at the same time, gets its press in
  // frame 5 and its release in frame 6.
  EXPECT_TRUE(seen[4].down && seen[4].held);
  EXPECT_EQ(seen[4].at, (bl::Vec2{105, 200})) << "where B is when its turn comes";
  EXPECT_TRUE(seen[5].up && !seen[5].held);
  EXPECT_TRUE(!seen[6].down && !seen[6].held && !seen[6].up);
  // One lookup for each tap: the release reuses the position of its press and does not ask again.
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(input.failures(), 0u);
}

TEST_F(PointerFixture, ATapOnAMissingNameIsLoggedWithTheNamesThereAndCounted) {
  struct Case {
    const char* name;
    bool resolver;
    std::vector<std::string> there;
    std::string logged;
  };
  const std::string missing = "script.json: $.actions[1].tap: no active interface element is named 'Retry' at 0.1 s";
  std::vector<std::string> many;
  // The names run from E1000 to E1104. All have four digits, so sorting them as text keeps them in
  // number order.
  for (int i = 0; i < 105; ++i) many.push_back("E" + std::to_string(1000 + i));
  const Case cases[] = {
      {"SortedOnceEach", true, {"Title", "Card", "Title", "RetryButton"}, missing + "; the active ones are: Card, RetryButton, Title"},
      {"NoneActive", true, {}, missing + "; no interface element is active"},
      {"NoResolver", false, {}, missing + "; this front end has no interface to tap"},
      {"LongListCut", true, many, missing + "; the active ones are: E1000, E1001, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bl::Log::clear();
    bl::Log::setCapture(true);
    // A new script object drops the resolver and the failure count of the round before. Without
    // this the NoResolver case would still have a resolver, and the count would not be 1 in each
    // round.
    input = bl::InputScript();
    if (c.resolver)
      input.setResolver([&](const std::string&, bl::Vec2&, std::vector<std::string>& names) {
        names = c.there;
        return false;
      });
    // The tap is second in the file but due first, and the log must name its place in the file,
    // actions[1]. The engine keeps running between rounds, so after the first one the tap is
    // overdue at once, yet the message still gives its scripted 0.1 s.
    auto seen = play(R"({"actions": [{"at": 0.2, "release": true}, {"at": 0.1, "tap": "Retry"}]})", 8);
    for (const Seen& s : seen) EXPECT_FALSE(s.down || s.held) << "nothing pressed";
    EXPECT_EQ(input.failures(), 1u);
    std::vector<std::string> errors;
    for (const bl::LogEntry& e : bl::Log::entries())
      if (e.level == bl::LogLevel::Error) errors.push_back(e.text);
    ASSERT_EQ(errors.size(), 1u);
    // Only the beginning is compared, because the long list's expected text stops after two names;
    // its end is checked below.
    EXPECT_EQ(errors[0].substr(0, c.logged.size()), c.logged);
    if (c.there.size() > 100) {
      // The list stops after 100 names, E1000 to E1099, and the other 5 of the 105 are only
      // counted.
      EXPECT_NE(errors[0].find(", E1099 and 5 more"), std::string::npos) << errors[0];
      EXPECT_EQ(errors[0].find("E1100"), std::string::npos);
    }
  }
  bl::Log::clear();
}

TEST(InputScriptErrors, NameThePlace) {
  // Each path leads to the narrowest place that explains the error. A missing key is named as if
  // it were there, two actions in one object point to the whole object, and 1e400, too large even
  // for a double, fails the text as a whole and gets the root.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"moves": []})", "$.actions"},
      {R"({"actions": [{"press": [1, 2]}]})", "$.actions[0].at"},
      {R"({"actions": [{"at": 1, "jump": true}]})", "$.actions[0].jump"},
      {R"({"actions": [{"at": 1, "drag": {"ground": [], "seconds": 1}}]})", "$.actions[0].drag"},
      {R"({"actions": [{"at": 1, "drag": {"ground": [[1, "a"]], "seconds": 1}}]})", "$.actions[0].drag.ground[0]"},
      {R"({"actions": [{"at": 1, "press": [1, 2], "release": true}]})", "$.actions[0]"},
      // Numbers a double holds but the game has no use for (and a float cannot hold).
      {R"({"actions": [{"at": 1e300, "release": true}]})", "$.actions[0].at"},
      {R"({"actions": [{"at": 1, "press": [1e300, 2]}]})", "$.actions[0].press"},
      {R"({"actions": [{"at": 1, "move": [2, -1e39]}]})", "$.actions[0].move"},
      {R"({"actions": [{"at": 1, "drag": {"ground": [[0, 0]], "seconds": 1e300}}]})", "$.actions[0].drag"},
      {R"({"actions": [{"at": 1, "drag": {"ground": [[0, 0], [100001, 0]], "seconds": 1}}]})",
       "$.actions[0].drag.ground[1]"},
      {R"({"actions": [{"at": 1e400, "release": true}]})", "$"},
      // A tap names one element.
      {R"({"actions": [{"at": 1, "tap": ""}]})", "$.actions[0].tap"},
      {R"({"actions": [{"at": 1, "tap": ["RetryButton"]}]})", "$.actions[0].tap"},
      {R"({"actions": [{"at": 1, "tap": 7}]})", "$.actions[0].tap"},
      {R"({"actions": [{"at": 1, "tap": "A", "press": [1, 2]}]})", "$.actions[0]"},
      // A key that is not a plain word is quoted, so that the error stays on one line.
      {R"({"actions": [], "a\"b\n": 1})", R"($["a\"b\n"])"},
      // A key given twice: the parser would keep the last one, and the script would mean another thing.
      {R"({"actions": [{"at": 5, "release": true}], "actions": []})", "$.actions"},
      {R"({"actions": [{"at": 0, "release": true}, {"at": 1, "at": 9, "release": true}]})", "$.actions[1].at"},
      {R"({"actions": [{"at": 1, "drag": {"ground": [[0, 0]], "seconds": 1, "seconds": 2}}]})",
       "$.actions[0].drag.seconds"},
      {R"({"actions": [{"at": 1, "tap": "A", "tap": "B"}]})", "$.actions[0].tap"},
  };
  for (auto [text, path] : cases) {
    bl::InputScript s;
    std::vector<bl::LoadError> errors;
    EXPECT_FALSE(bl::InputScript::parse(text, "s.json", s, errors)) << text;
    ASSERT_FALSE(errors.empty()) << text;
    // Only the first error is compared; a text may give rise to more.
    EXPECT_EQ(errors[0].path, path) << text;
  }
}

TEST(InputScriptErrors, AKeyGivenTwiceIsNamedWithItsFileAndPathAndFeedsNothing) {
  bl::InputScript s;
  std::vector<bl::LoadError> errors;
  EXPECT_FALSE(bl::InputScript::parse(R"({"actions": [{"at": 0, "press": [1, 2]}, {"at": 1, "release": true}],
                                           "actions": [{"at": 0, "tap": "A", "at": 3}]})",
                                      "twice.json", s, errors));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].format(), "twice.json: $.actions: this key is given twice in one object; give each key once");
  // The index counts within the repeated array, so this is the first action of the second
  // "actions". Repeats are found inside a repeated value too.
  EXPECT_EQ(errors[1].format(), "twice.json: $.actions[0].at: this key is given twice in one object; give each key once");
  // Keys of the same name in different objects are no repeat.
  errors.clear();
  EXPECT_TRUE(bl::InputScript::parse(R"({"actions": [{"at": 0, "press": [1, 2]}, {"at": 1, "release": true}]})",
                                     "s.json", s, errors));
  EXPECT_TRUE(errors.empty());
}

// Parses and returns the errors.
std::vector<bl::LoadError> errorsOf(const std::string& text) {
  bl::InputScript s;
  std::vector<bl::LoadError> errors;
  EXPECT_FALSE(bl::InputScript::parse(text, "s.json", s, errors));
  return errors;
}

TEST(InputScriptLimits, FilesPastFourMegabytesAreRefusedBeforeParsing) {
  const std::string file = (std::filesystem::temp_directory_path() / "bayline-limit-script.json").string();
  const std::string script = R"({"actions": [{"at": 0, "release": true}]})";
  // Spaces after the closing brace are valid JSON, so the file's size is all that differs between
  // the calls. bytes must not be less than the script's length, or the unsigned subtraction wraps
  // around.
  auto load = [&](std::size_t bytes, std::vector<bl::LoadError>& errors) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load opens it.
    std::ofstream(file, std::ios::binary) << script << std::string(bytes - script.size(), ' ');
    bl::InputScript s;
    return bl::InputScript::load(file, s, errors);
  };
  std::vector<bl::LoadError> errors;
  EXPECT_TRUE(load(bl::kMaxScriptFileBytes, errors)) << "the limit itself is allowed";
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(load(bl::kMaxScriptFileBytes + 1, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].format(), file + ": $: the file is larger than 4 MiB");
  std::filesystem::remove(file);

  bl::InputScript s;
  errors.clear();
  // The device reports no useful size and never reaches an end, so load has to stop by the bytes
  // it has read; a check of the file size alone would not catch this.
  EXPECT_FALSE(bl::InputScript::load("/dev/zero", s, errors)) << "a device with no end";
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].format(), "/dev/zero: $: the file is larger than 4 MiB");
}

TEST(InputScriptLimits, DeepNestingIsRefusedBeforeTheParserSeesIt) {
  const std::string opened(1000000, '[');
  // The third text is just over the limit: the root object, the actions array and 31 more arrays
  // make 33. A real script needs 6: root, actions, action, drag, ground and point.
  for (const std::string& text : {opened, opened + std::string(1000000, ']'),
                                  R"({"actions": [)" + std::string(31, '[') + std::string(31, ']') + "]}"}) {
    auto errors = errorsOf(text);
    // The first text is also never closed, but the depth is the one error reported.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, "$");
    EXPECT_EQ(errors[0].message, "arrays and objects nest more than 32 deep; a script needs 6");
  }
  // Brackets inside strings do not count; 32 deep is still read.
  auto errors = errorsOf(R"({"actions": [)" + std::string(30, '[') + std::string(30, ']') + R"(], "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\"[": 0})");
  ASSERT_FALSE(errors.empty());
  // The unknown key of the root is reported before the errors inside the actions, although it
  // comes later in the text.
  EXPECT_EQ(errors[0].path, "$[\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[\\\"[\"]");
  EXPECT_EQ(errors[1].path, "$.actions[0].at");
}

TEST(InputScriptLimits, TapNamesRunFromOneTo256Characters) {
  auto parse = [](const std::string& name, std::vector<bl::LoadError>& errors) {
    bl::InputScript s;
    // The name is pasted into the JSON unescaped, so it must not contain quotes, backslashes or
    // control characters.
    return bl::InputScript::parse(R"({"actions": [{"at": 0, "tap": ")" + name + R"("}]})", "s.json", s, errors);
  };
  std::vector<bl::LoadError> errors;
  EXPECT_TRUE(parse("x", errors));
  EXPECT_TRUE(parse(std::string(256, 'x'), errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(parse(std::string(257, 'x'), errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].format(),
            "s.json: $.actions[0].tap: expected the name of an interface element: a string of 1 to 256 characters");
  EXPECT_EQ(errorsOf(R"({"actions": [{"at": 0, "swipe": true}]})")[0].message,
            "unknown action; expected press, move, release, drag or tap");
  EXPECT_EQ(errorsOf(R"({"actions": [{"at": 0}]})")[0].message,
            "an action has \"at\" and exactly one of press, move, release, drag, tap");
}

TEST(InputScriptLimits, ErrorsPastTwentyAreCounted) {
  for (auto [n, last] : {std::pair<int, const char*>{21, "... and 1 more error"}, {5000, "... and 4,980 more errors"}}) {
    std::string text = R"({"actions": [)";
    // Every action has a negative time and also lacks a press, move or the like, yet gives one
    // error only, so n actions mean n errors.
    for (int i = 0; i < n; ++i) text += std::string(i ? "," : "") + R"({"at": -1})";
    auto errors = errorsOf(text + "]}");
    // Twenty errors are kept and one closing line counts the rest: 21 - 20 leaves "1 more error",
    // 5000 - 20 leaves "4,980 more errors". That line belongs to no single action, so its path is
    // the root.
    ASSERT_EQ(errors.size(), 21u);
    EXPECT_EQ(errors[19].path, "$.actions[19].at");
    EXPECT_EQ(errors[20].path, "$");
    EXPECT_EQ(errors[20].message, last);
  }
  EXPECT_EQ(errorsOf(R"({"actions": [{"at": -1}, {"at": -1}]})").size(), 2u) << "a short list is all there";
}

}  // namespace
