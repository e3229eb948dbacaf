// `bayline solve`: what it prints wins when played back through `bayline run`,
// and a level that cannot be won is reported as such, not "solved".
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

fs::path scratch() {
  fs::path dir = fs::temp_directory_path() / ("bayline-solve-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

ShellResult bayline(const std::string& args) { return test::runShell(std::string(BAYLINE_EXE) + " " + args, scratch()); }

class Solve : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(scratch()); }
};

class SolveLevel : public Solve, public ::testing::WithParamInterface<int> {};

// Every level falls to the solver, and the drags it prints park every car when
// replayed by the headless runner. The budget is wide so that a loaded machine
// does not fail a level that takes seconds; each run prints its time.
TEST_P(SolveLevel, IsCrackedAndWhatItPrintsWinsWhenReplayed) {
  const std::string n = std::to_string(GetParam());
  const auto t0 = std::chrono::steady_clock::now();
  ShellResult solved = bayline("solve --level " + n + " --seconds 300 --workers 2");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("level %s: solver %s in %.2f s: %s", n.c_str(), solved.code == 0 ? "won" : "FAILED", took,
              solved.err.c_str());
  ASSERT_EQ(solved.code, 0) << "the solver did not crack level " << n << ":\n" << solved.err;
  EXPECT_EQ(solved.err.find("could not be played"), std::string::npos) << "level " << n << ": " << solved.err;
  const json script = json::parse(solved.out);
  ASSERT_TRUE(script.contains("actions")) << solved.out;
  ASSERT_FALSE(script["actions"].empty()) << "level " << n;
  const fs::path file = scratch() / ("level" + n + ".json");
  std::ofstream(file) << solved.out;
  // Time enough for the last drag and the drive after it, as the solver allows.
  double end = 0;
  for (auto& a : script["actions"]) end = std::max(end, a["at"].get<double>() + a["drag"]["seconds"].get<double>());
  ShellResult run = bayline("run --scene gameplay --level " + n + " --fresh --seconds " + std::to_string(end + 25) +
                       " --input " + file.string());
  ASSERT_EQ(run.code, 0) << "level " << n << "\n" << run.err;
  const json report = json::parse(run.out);
  EXPECT_EQ(report["state"], "LC") << "level " << n << ": the solver's drags do not win when replayed:\n" << solved.out;
  EXPECT_EQ(report["count"], report["totalcars"]) << "level " << n;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, SolveLevel, ::testing::Range(1, test::kLevelCount + 1),
                         [](const ::testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param); });

// The answer depends on the seed alone, not on how many workers race for it.
TEST_F(Solve, SameSeedSameAnswerWhateverTheWorkers) {
  for (const char* level : {"3", "7"}) {
    ShellResult one = bayline(std::string("solve --level ") + level + " --seed 5 --workers 1");
    ShellResult many = bayline(std::string("solve --level ") + level + " --seed 5 --workers 8");
    ASSERT_EQ(one.code, 0) << one.err;
    ASSERT_EQ(many.code, 0) << many.err;
    EXPECT_EQ(one.out, many.out) << "level " << level;
  }
}

// Level 1 with its bay ringed by barriers: every way in crashes, so the solver
// must say it found nothing, print no script and exit 1.
TEST_F(Solve, ABayWalledInIsReportedAsUnsolved) {
  const fs::path assets = scratch() / "assets";
  fs::copy(BAYLINE_ASSET_DIR, assets, fs::copy_options::recursive);
  fs::copy_file(fs::path(BAYLINE_TEST_DATA) / "walled" / "level01.json", assets / "levels" / "level01.json",
                fs::copy_options::overwrite_existing);
  ShellResult r = bayline("solve --level 1 --seconds 10 --assets " + assets.string());
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  std::smatch m;
  EXPECT_TRUE(std::regex_match(r.err, m,
                               std::regex("bayline solve: no winning drags found for level 1 within 10 s "
                                          "\\(tried ([1-9][0-9]*) candidates?\\)\n")))
      << r.err;
}

TEST_F(Solve, BadOptionsAreRefusedBeforeAnySearch) {
  struct Case {
    const char* args;
    const char* says;
  };
  for (const Case& c : {Case{"solve --level 0", "--level must be between 1 and"},
                        Case{"solve --level 99999", "--level must be between 1 and"},
                        Case{"solve --level 1 --seconds 0", "--seconds"},
                        Case{"solve --level 1 --seconds nan", "--seconds"},
                        Case{"solve --level 1 --seed -1", "--seed"},
                        Case{"solve", "--level"}}) {
    ShellResult r = bayline(c.args);
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
}

}  // namespace
