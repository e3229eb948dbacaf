// `bayline solve` as a user meets it: the same answer whatever the workers, a
// level that cannot be won reported as such with the limit that ended the
// search, and bad options refused. (Every level solved and replayed: tests/levels/.)
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// The cores the solver may use here: as many workers as it takes.
int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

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

// Level 1 with its bay ringed by barriers: every way in crashes. The solver
// prints no script, exits 1, and says which limit ended the search.
TEST_F(Solve, ABayWalledInIsReportedAsUnsolvedWithTheLimitReached) {
  const fs::path assets = scratch() / "assets";
  fs::copy(BAYLINE_ASSET_DIR, assets, fs::copy_options::recursive);
  fs::copy_file(fs::path(BAYLINE_TEST_DATA) / "walled" / "level01.json", assets / "levels" / "level01.json",
                fs::copy_options::overwrite_existing);
  struct Case {
    std::string args;
    const char* says;
  };
  for (const Case& c :
       {Case{"--candidates 12 --workers " + std::to_string(std::min(3, cores())),
             "tried all 12 candidates of the budget \\(--candidates 12\\)"},
        // Gone before the first candidate: building the level alone takes longer.
        Case{"--seconds 0.001", "ran out of time after 0.001 s \\(--seconds\\), with 0 of [1-9][0-9]* candidates tried"}}) {
    ShellResult r = bayline("solve --level 1 " + c.args + " --assets " + assets.string());
    EXPECT_EQ(r.code, 1) << c.args << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(std::string("bayline solve: no winning drags found for level 1: ") +
                                                   c.says + "\n")))
        << c.args << "\n" << r.err;
  }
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
