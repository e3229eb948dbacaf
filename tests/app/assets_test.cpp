// Where the executable finds its data: the asset folder given by --assets,
// the one beside it, or its installed data folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/shell.hpp"

namespace fs = std::filesystem;

namespace {

using test::ShellResult;
using test::slurp;

fs::path scratch() {
  fs::path dir = fs::temp_directory_path() / ("bayline-assets-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// Runs `program args` from the root folder, so that nothing is found relative to the caller.
ShellResult runFromRoot(const std::string& program, const std::string& args) {
  return test::runShell("cd / && " + program + " " + args, scratch());
}

// A copy of the game's asset folder at `to`.
void copyAssets(const fs::path& to) {
  fs::remove_all(to);
  fs::copy(BAYLINE_ASSET_DIR, to, fs::copy_options::recursive);
}

void breakBuildList(const fs::path& assets) { std::ofstream(assets / "build.json") << "{"; }

class AssetsOption : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_ = scratch() / "copy";
    copyAssets(copy_);
  }
  void TearDown() override { fs::remove_all(scratch()); }
  fs::path copy_;
};

TEST_F(AssetsOption, EveryCommandThatReadsDataReadsTheGivenFolder) {
  breakBuildList(copy_);
  const std::string file = (copy_ / "build.json").string();
  // --level makes play and shot read the data before they need a display.
  for (const std::string args : {"run --scene gameplay --fresh", "describe --level 1", "check",
                                 "shot --scene gameplay --level 1 --seconds 0 --out /tmp/unused.png",
                                 "play --level 1 --fresh", "--level 1 --fresh"}) {
    ShellResult r = runFromRoot(BAYLINE_EXE, args + " --assets " + copy_.string());
    EXPECT_EQ(r.code, 1) << args << "\n" << r.err;
    EXPECT_NE((r.out + r.err).find(file), std::string::npos) << args << " names the broken file:\n" << r.out << r.err;
  }
}

TEST_F(AssetsOption, AFolderWithItsOwnSceneNamesPlaysIt) {
  std::ofstream(copy_ / "build.json") << R"({"kind": "build", "scenes": [{"name": "trial", "file": "scenes/gameplay"}]})";
  ShellResult r = runFromRoot(BAYLINE_EXE, "run --scene trial --fresh --seconds 0.1 --assets " + copy_.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["scene"], "trial");
  ShellResult without = runFromRoot(BAYLINE_EXE, "run --scene trial --fresh --seconds 0.1");
  EXPECT_EQ(without.code, 2) << "the game's own folder has no scene 'trial'";
}

TEST_F(AssetsOption, AMissingFolderIsBadUsage) {
  ShellResult r = runFromRoot(BAYLINE_EXE, "run --scene gameplay --fresh --assets /no/such/folder");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("/no/such/folder"), std::string::npos) << r.err;
}

// Installs the build into a fresh prefix, as a packager would.
class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = scratch() / "prefix";
    fs::remove_all(prefix_);
    const fs::path build = fs::path(BAYLINE_EXE).parent_path();
    const std::string cmd = std::string(BAYLINE_CMAKE) + " --install " + build.string() + " --prefix " +
                            prefix_.string() + " >" + (scratch() / "install.log").string() + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(scratch() / "install.log");
  }
  void TearDown() override { fs::remove_all(scratch()); }
  fs::path prefix_;
};

TEST_F(Installed, TheGameRunsFromItsPrefixOnItsInstalledData) {
  const fs::path exe = prefix_ / "bin" / "bayline";
  const fs::path data = prefix_ / "share" / "bayline" / "assets";
  ASSERT_TRUE(fs::is_regular_file(exe));
  // The whole asset folder, with anything the build put into it.
  for (auto& e : fs::recursive_directory_iterator(BAYLINE_ASSET_DIR))
    if (e.is_regular_file()) {
      EXPECT_TRUE(fs::is_regular_file(data / fs::relative(e.path(), BAYLINE_ASSET_DIR))) << e.path();
    }

  ShellResult r = runFromRoot(exe.string(), "run --scene gameplay --fresh --seconds 0.5");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out)["state"], "GamePlay");
  EXPECT_EQ(runFromRoot(exe.string(), "check").code, 0);

  // It reads the installed copy, not the tree it was built from.
  breakBuildList(data);
  ShellResult broken = runFromRoot(exe.string(), "run --scene gameplay --fresh --seconds 0.5");
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.err.find((data / "build.json").string()), std::string::npos) << broken.err;
}

TEST_F(Installed, AnAssetFolderBesideTheExecutableComesFirst) {
  const fs::path beside = scratch() / "beside";
  fs::create_directories(beside);
  fs::copy_file(prefix_ / "bin" / "bayline", beside / "bayline");
  copyAssets(beside / "assets");
  breakBuildList(beside / "assets");
  ShellResult r = runFromRoot((beside / "bayline").string(), "run --scene gameplay --fresh --seconds 0.1");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find((beside / "assets" / "build.json").string()), std::string::npos) << r.err;
}

}  // namespace
