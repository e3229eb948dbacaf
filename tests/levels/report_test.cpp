// The shipped levels through the level report: the ramp checks of
// `bayline levels --check`, and docs/levels.md's table as the report makes it.
// Every figure is counted in plays and candidates, never in time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/support/shell.hpp"

namespace fs = std::filesystem;

namespace {

using test::ShellResult;

class LevelReport : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::scratchDir("levels"); }
  void TearDown() override { fs::remove_all(dir_); }
  ShellResult bayline(const std::string& args) const { return test::runBayline(args, dir_); }
  fs::path dir_;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The shipped levels pass every ramp check.
TEST_F(LevelReport, RampChecksPass) {
  ShellResult r = bayline("levels --check --jobs " + std::to_string(std::min(4, test::cores())));
  ASSERT_NE(r.out.find("\nramp checks: "), std::string::npos) << r.out << r.err;
  for (const std::string& line : lines(r.out))
    EXPECT_NE(line.rfind("ramp: ", 0), 0u) << "a ramp finding: " << line.substr(6);
  EXPECT_EQ(r.code, 0) << r.err;
}

// The table below the marker of docs/levels.md is what the report prints
// now (scripts/make-levels-doc writes it).
TEST_F(LevelReport, DocsTableIsTheReports) {
  const std::string marker = "<!-- Below this line the table is made by scripts/make-levels-doc from `bayline levels --markdown`. -->\n\n";
  const std::string doc = test::slurp(fs::path(BAYLINE_ASSET_DIR).parent_path() / "docs" / "levels.md");
  const std::size_t at = doc.find(marker);
  ASSERT_NE(at, std::string::npos) << "docs/levels.md has lost its marker line";
  ShellResult r = bayline("levels --markdown --jobs " + std::to_string(std::min(4, test::cores())));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(doc.substr(at + marker.size()), r.out) << "docs/levels.md is out of date: run scripts/make-levels-doc";
}

}  // namespace
