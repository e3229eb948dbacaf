// Every level falls to `bayline solve`, and the drags it prints park every car
// when replayed by `bayline run`. The budget is counted in candidates, so the
// verdict is the same on a quiet machine and a loaded one; each run prints
// how long it took, for the record only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/game.hpp"
#include "tests/support/shell.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using test::ShellResult;

class SolveLevel : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { dir_ = test::scratchDir("solve"); }
  void TearDown() override { fs::remove_all(dir_); }
  ShellResult bayline(const std::string& args) const { return test::runBayline(args, dir_); }
  fs::path dir_;
};

TEST_P(SolveLevel, IsCrackedAndWhatItPrintsWinsWhenReplayed) {
  const std::string n = std::to_string(GetParam());
  const auto t0 = std::chrono::steady_clock::now();
  ShellResult solved = bayline("solve --level " + n + " --candidates 4000 --workers 2");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("level %s: solver %s after %.2f s: %s", n.c_str(), solved.code == 0 ? "won" : "FAILED", took,
              solved.err.c_str());
  ASSERT_EQ(solved.code, 0) << "the solver did not crack level " << n << ":\n" << solved.err;
  EXPECT_EQ(solved.err.find("could not be played"), std::string::npos) << "level " << n << ": " << solved.err;
  const json script = json::parse(solved.out);
  ASSERT_TRUE(script.contains("actions")) << solved.out;
  ASSERT_FALSE(script["actions"].empty()) << "level " << n;
  const fs::path file = dir_ / ("level" + n + ".json");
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

INSTANTIATE_TEST_SUITE_P(EveryLevel, SolveLevel, ::testing::Range(1, test::levelCount() + 1),
                         [](const ::testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param); });

}  // namespace
