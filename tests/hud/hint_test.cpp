// The hint button: the next car's stored winning path as dots on the ground,
// for a few seconds, through the real gameplay scene and a tap on the button.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "hud/hint_path.hpp"
#include "tests/support/game.hpp"

namespace {

using nlohmann::json;

json readJson(const std::string& file) {
  std::ifstream in(file);
  return json::parse(in);
}

HintPath& hint() {
  HintPath* h = bl::findObjectOfType<HintPath>();
  if (!h) throw std::runtime_error("the gameplay scene has no HintPath");
  return *h;
}

std::size_t pathPoints() {
  std::size_t n = 0;
  for (CarBase* car : bl::findObjectsOfType<CarBase>()) n += car->path.size();
  return n;
}

// For each case: the level, what the player drew before asking, and where the
// dots must begin (the start of the car to draw next, by the stored solution).
struct Case {
  int level;
  std::string before;  // actions before the tap on the hint, ending by 1.4 s
  float x, z;
};

TEST(Hint, ShowsTheNextCarsPathAsDotsForItsSecondsAndDrawsNoPath) {
  for (const Case& c : {Case{1, "", 0, -10}, Case{7, "", -4, -10},
                        Case{7, test::drag(0.2, "[[-4, -10], [-4, 16]]"), 4, -10},
                        Case{3, test::drag(0.2, "[[-6, -10], [-6, 16]]"), 0, -10}}) {
    SCOPED_TRACE("level " + std::to_string(c.level) + (c.before.empty() ? "" : " after one car"));
    std::string list = c.before.empty() ? "" : c.before + ", ";
    test::Game g(c.level, "[" + list + R"({"at": 1.5, "tap": "HintButton"}])");
    g.run(1.45);
    ASSERT_TRUE(hint().dots().empty()) << "no dots before the button is pressed";
    const std::size_t drawn = pathPoints();
    g.run(0.2);
    const std::vector<bl::LineRenderer*> dots = hint().dots();
    ASSERT_GT(dots.size(), 10u);
    const bl::Vec3 first = dots.front()->getPosition(0);
    EXPECT_NEAR(first.x, c.x, 0.01);
    EXPECT_NEAR(first.z, c.z, 0.01);
    // Dots, not a line: each is short and a gap follows it.
    const bl::Vec3 firstEnd = dots.front()->getPosition(1), second = dots[1]->getPosition(0);
    EXPECT_LT(bl::distance(first, firstEnd), hint().spacing);
    EXPECT_GT(bl::distance(firstEnd, second), 0.1f);
    EXPECT_EQ(pathPoints(), drawn) << "the hint draws no path";
    EXPECT_EQ(g.state(), GameManager::e_GameState::GamePlay);
    g.run(hint().seconds - 0.3);
    EXPECT_FALSE(hint().dots().empty()) << "the dots stay for their seconds";
    g.run(0.5);
    EXPECT_TRUE(hint().dots().empty()) << "and then go";
    EXPECT_EQ(bl::find("HintDot"), nullptr);
  }
}

// Pressed again while it shows, the hint starts over rather than doubling its dots.
TEST(Hint, PressedTwiceShowsOneSetOfDotsForItsFullTime) {
  test::Game g(2, R"([{"at": 0.5, "tap": "HintButton"}, {"at": 2.5, "tap": "HintButton"}])");
  g.run(1);
  const std::size_t once = hint().dots().size();
  g.run(2);
  EXPECT_EQ(hint().dots().size(), once);
  g.run(hint().seconds - 0.6);
  EXPECT_EQ(hint().dots().size(), once) << "the second press gave the dots their time again";
  g.run(1);
  EXPECT_TRUE(hint().dots().empty());
}

// The game ships its own copy of the stored solutions' paths (the game never
// reads tests/); the two must say the same, level by level, drag by drag.
TEST(Hint, ShippedPathsAgreeWithTheStoredSolutions) {
  const json hints = readJson(std::string(BAYLINE_ASSET_DIR) + "/levels/hints.json")["levels"];
  const json solutions = readJson(std::string(BAYLINE_TEST_DATA) + "/solutions.json")["levels"];
  for (auto& [level, actions] : solutions.items()) {
    json grounds = json::array();
    for (auto& a : actions)
      if (a.contains("drag")) grounds.push_back(a["drag"]["ground"]);
    ASSERT_TRUE(hints.contains(level)) << "assets/levels/hints.json has no level " << level
                                       << " (python3 scripts/make-hints writes it from the solutions)";
    EXPECT_EQ(hints[level], grounds) << "level " << level << " (python3 scripts/make-hints)";
  }
  EXPECT_EQ(hints.size(), solutions.size()) << "a hint for a level without a stored solution";
}

// A broken hints file is refused with the file, the JSON path and what was expected.
TEST(Hint, BadHintFilesNameThePlace) {
  struct Bad {
    const char* levels;
    const char* path;
  };
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "bayline-bad-hints.json";
  for (const Bad& b : {Bad{"[]", "$.levels"}, Bad{R"({"x": [[[0, 0], [1, 1]]]})", "$.levels.x"},
                       Bad{R"({"0": [[[0, 0], [1, 1]]]})", "$.levels.0"}, Bad{R"({"2": []})", "$.levels.2"},
                       Bad{R"({"2": [[[0, 0]]]})", "$.levels.2[0]"}, Bad{R"({"2": [[[0, 0], [1]]]})", "$.levels.2[0][1]"},
                       Bad{R"({"2": [[[0, 0], [1, 1e9]]]})", "$.levels.2[0][1][1]"}}) {
    std::ofstream(file) << R"({"kind": "hints", "levels": )" << b.levels << "}";
    const std::string cmd = std::string(BAYLINE_EXE) + " check " + file.string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = p ? pclose(p) : -1;
    EXPECT_NE(status, 0) << b.levels;
    EXPECT_NE(out.find(file.string() + ": " + b.path + ":"), std::string::npos) << b.levels << "\n" << out;
  }
  std::filesystem::remove(file);
}

}  // namespace
