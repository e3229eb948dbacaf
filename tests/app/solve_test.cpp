// `bayline solve` as a user meets it: the same answer whatever the workers, a
// level that cannot be won reported as such with the limit that ended the
// search, levels that need the car's real size and a car held back solved,
// a level only what lost plays teach wins, and bad options refused. (Every
// level solved and replayed: tests/levels/.)
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/game.hpp"
#include "tests/support/shell.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using test::ShellResult;
using test::slurp;

fs::path scratch() { return test::scratchDir("solve"); }

ShellResult bayline(const std::string& args) { return test::runBayline(args, scratch()); }

using test::cores;

class Solve : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(scratch()); }
};

// The answer depends on the seed and the budget alone, not on how many
// workers race for it: what is printed, on both streams, is the same.
TEST_F(Solve, SameSeedSameAnswerWhateverTheWorkers) {
  for (const char* level : {"3", "7"}) {
    ShellResult one = bayline(std::string("solve --level ") + level + " --seed 5 --candidates 200 --workers 1");
    ShellResult many =
        bayline(std::string("solve --level ") + level + " --seed 5 --candidates 200 --workers " + std::to_string(cores()));
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(many.code, 0) << many.err;
    EXPECT_EQ(one.out, many.out) << "level " << level;
    EXPECT_EQ(one.err, many.err) << "level " << level;
    EXPECT_TRUE(std::regex_match(one.err, std::regex("bayline solve: level [0-9]+ won by candidate [1-9][0-9]* of 200\n")))
        << one.err;
  }
}

// A copy of the shipped assets with fixture levels in place of shipped ones.
fs::path assetsWith(const std::vector<std::pair<std::string, std::string>>& levels) {
  const fs::path assets = scratch() / "assets";
  fs::remove_all(assets);
  fs::copy(BAYLINE_ASSET_DIR, assets, fs::copy_options::recursive);
  for (auto& [fixture, level] : levels)
    fs::copy_file(fs::path(BAYLINE_TEST_DATA) / fixture, assets / "levels" / level, fs::copy_options::overwrite_existing);
  return assets;
}

// Level 1 with its bay ringed by barriers: every way in crashes. The solver
// prints no script, exits 1, and says which limit ended the search: all the
// candidates it makes lost, the budget ran out first, or the time did.
TEST_F(Solve, ABayWalledInIsReportedAsUnsolvedWithTheLimitReached) {
  const fs::path assets = assetsWith({{"walled/level01.json", "level01.json"}});
  struct Case {
    std::string args;
    const char* says;
  };
  const std::string workers = " --workers " + std::to_string(std::min(3, cores()));
  for (const Case& c :
       {Case{"--candidates 4000" + workers,
             "out of candidates: all [1-9][0-9]* candidates the search makes for this level lost \\(the budget was 4000\\)"},
        Case{"--candidates 2" + workers, "tried all 2 candidates of the budget \\(--candidates 2\\)"},
        // Gone before the first candidate: building the level alone takes longer.
        Case{"--seconds 0.001", "ran out of time after 0.001 s \\(--seconds\\), with 0 of 4000 candidates tried"}}) {
    ShellResult r = bayline("solve --level 1 " + c.args + " --assets " + assets.string());
    EXPECT_EQ(r.code, 1) << c.args << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(std::string("bayline solve: no winning drags found for level 1: ") +
                                                   c.says + "\n")))
        << c.args << "\n" << r.err;
  }
}

double dragLength(const json& drag) {
  double l = 0;
  const json& g = drag["ground"];
  for (std::size_t k = 1; k < g.size(); ++k)
    l += std::hypot(g[k][0].get<double>() - g[k - 1][0].get<double>(), g[k][1].get<double>() - g[k - 1][1].get<double>());
  return l;
}

// Levels a player wins that need the car's real size and timing: a wall with
// a gap 3.0 wide for a car 2.0 wide, off the line from the car to its bay;
// and a corridor one car wide that two cars take in opposite directions, so
// that one must be held back by a loop of some 45 units while the other goes
// through. What the solver prints wins when `bayline run` replays it.
TEST_F(Solve, TightGapsAndAWaitInACorridorAreSolved) {
  struct Case {
    const char* fixture;
    int level;
    double longestLoop;  // at least this much longer than the plain way, on one drag
  };
  for (const Case& c : {Case{"gap/level01.json", 1, 0}, Case{"corridor/level02.json", 2, 30}}) {
    const std::string file = "level0" + std::to_string(c.level) + ".json";
    const fs::path assets = assetsWith({{c.fixture, file}});
    const std::string level = std::to_string(c.level);
    ShellResult solved = bayline("solve --level " + level + " --workers " + std::to_string(std::min(3, cores())) +
                                 " --assets " + assets.string());
    ASSERT_EQ(solved.code, 0) << c.fixture << "\n" << solved.err;
    const json script = json::parse(solved.out);
    double end = 0, loop = 0;
    for (auto& a : script["actions"]) {
      end = std::max(end, a["at"].get<double>() + a["drag"]["seconds"].get<double>());
      const json& g = a["drag"]["ground"];
      const double straight = std::hypot(g.back()[0].get<double>() - g.front()[0].get<double>(),
                                         g.back()[1].get<double>() - g.front()[1].get<double>());
      loop = std::max(loop, dragLength(a["drag"]) - straight);
    }
    EXPECT_GE(loop, c.longestLoop) << c.fixture << ": no car waits\n" << solved.out;
    const fs::path input = scratch() / "answer.json";
    std::ofstream(input) << solved.out;
    ShellResult run = bayline("run --scene gameplay --level " + level + " --fresh --seconds " + std::to_string(end + 25) +
                              " --input " + input.string() + " --assets " + assets.string());
    ASSERT_EQ(run.code, 0) << c.fixture << "\n" << run.err;
    const json report = json::parse(run.out);
    EXPECT_EQ(report["state"], "LC") << c.fixture << ": the answer does not win when replayed\n" << solved.out;
  }
}

// A level won only by what lost plays teach: the truck and a car take one
// corridor in opposite directions, and the truck's bay holds two cones it
// ploughs through. The reckoning takes those cones for walls, so every way of
// the truck is doubtful and no plan is timed with a car held back; the plays
// meet in the corridor, and the next round holds the truck back with a loop.
// The answer comes after the first round, the solver says what it learnt,
// and it wins when replayed. (With the lesson from a meeting ignored, no
// candidate of the default budget wins.)
TEST_F(Solve, ALevelWonOnlyByHoldingBackTheCarsThatMetInPlay) {
  const fs::path assets = assetsWith({{"plough/level02.json", "level02.json"}});
  ShellResult solved =
      bayline("solve --level 2 --workers " + std::to_string(std::min(3, cores())) + " --assets " + assets.string());
  ASSERT_EQ(solved.code, 0) << solved.err;
  std::smatch won;
  ASSERT_TRUE(std::regex_search(solved.err, won, std::regex("won by candidate ([0-9]+) of 4000\n"))) << solved.err;
  EXPECT_GT(std::stoi(won[1]), 24) << "won in the first round, before anything was learnt:\n" << solved.err;
  EXPECT_TRUE(std::regex_search(
      solved.err, std::regex("\nbayline solve: learnt from [1-9][0-9]* lost plays?: car3 held back by a loop of [0-9.]+; "
                             "[0-9]+ ways? dropped for hitting an obstacle\n$")))
      << solved.err;
  const json script = json::parse(solved.out);
  double end = 0;
  for (auto& a : script["actions"]) end = std::max(end, a["at"].get<double>() + a["drag"]["seconds"].get<double>());
  const fs::path input = scratch() / "answer.json";
  std::ofstream(input) << solved.out;
  ShellResult run = bayline("run --scene gameplay --level 2 --fresh --seconds " + std::to_string(end + 25) + " --input " +
                            input.string() + " --assets " + assets.string());
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(json::parse(run.out)["state"], "LC") << "the answer does not win when replayed\n" << solved.out;
}

TEST_F(Solve, BadOptionsAreRefusedBeforeAnySearch) {
  struct Case {
    const char* args;
    const char* says;
  };
  for (const Case& c : {Case{"solve --level 0", "--level must be between 1 and"},
                        Case{"solve --level 99999", "--level must be between 1 and"},
                        Case{"solve --level 1 --seconds 0", "--seconds"},
                        Case{"solve --level 1 --candidates 0", "--candidates must be between 1 and 100000, not 0"},
                        Case{"solve --level 1 --candidates 100001", "--candidates must be between 1 and 100000"},
                        Case{"solve --level 1 --candidates -3", "--candidates"},
                        Case{"solve --level 1 --seconds nan", "--seconds"},
                        Case{"solve --level 1 --seed -1", "--seed"},
                        // Workers are processes, each a whole game: 1 to the cores there are.
                        Case{"solve --level 1 --workers 0", "--workers must be between 1 and "},
                        Case{"solve --level 1 --workers -1", "(the cores this machine gives it), not -1"},
                        Case{"solve --level 1 --workers 100000", ", not 100000"},
                        Case{"solve --level 1 --workers ' 2'", "--workers"},
                        Case{"solve", "--level"}}) {
    ShellResult r = bayline(c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
}

}  // namespace
