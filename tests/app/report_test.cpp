// `bayline levels` and `bayline rate` as a designer meets them: a small game
// of fixture levels (tests/data/report/) measured and ramp-checked through the
// real command, the same figures whatever the processes, and bad input
// refused with a line that says what was wrong. (The shipped levels' own
// ramp checks: tests/levels/report_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/game.hpp"
#include "tests/support/shell.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using test::ShellResult;

class Report : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::scratchDir("report"); }
  void TearDown() override { fs::remove_all(dir_); }
  ShellResult bayline(const std::string& args) const { return test::runBayline(args, dir_); }

  // A copy of the game's assets whose gameplay scene lists only these
  // fixture levels, in this order; returns the asset folder.
  fs::path gameOf(const std::vector<std::string>& levels) const {
    const fs::path assets = dir_ / "assets";
    fs::copy(BAYLINE_ASSET_DIR, assets, fs::copy_options::recursive);
    json list = json::array();
    for (const std::string& name : levels) {
      fs::copy_file(fs::path(BAYLINE_TEST_DATA) / "report" / (name + ".json"), assets / "levels" / ("report_" + name + ".json"),
                    fs::copy_options::overwrite_existing);
      list.push_back("levels/report_" + name);
    }
    const fs::path scene = assets / "scenes" / "gameplay.json";
    json s = json::parse(test::slurp(scene));
    std::function<void(json&)> walk = [&](json& j) {
      if (j.is_object())
        for (auto& [key, value] : j.items()) {
          if (key == "mlist_Levels") value = list;
          else walk(value);
        }
      if (j.is_array())
        for (auto& v : j) walk(v);
    };
    walk(s);
    std::ofstream(scene) << s.dump(1);
    return assets;
  }

  fs::path dir_;
};

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

// Seven small levels, each there for one verdict: straight lines that win
// and lose, a detour round a barrier, a copy of the first level moved by less
// than a unit and one flipped left to right, two new elements at once, and
// straight lines that win after level 5 with and without the ease-off mark.
TEST_F(Report, FixtureLevelsGetTheirFiguresAndTheRampChecksFlagWhatIsWrong) {
  const fs::path assets = gameOf({"open", "blocked", "open_moved", "open_mirrored", "crossing", "easy", "diagonal"});
  const std::string common = " --jobs " + std::to_string(std::min(2, test::cores())) + " --assets " + assets.string() + " --solutions " +
                             (fs::path(BAYLINE_TEST_DATA) / "report" / "solutions.json").string();
  ShellResult figures = bayline("levels --json" + common);
  ASSERT_EQ(figures.code, 0) << figures.err;
  const json rows = json::parse(figures.out);
  ASSERT_EQ(rows.size(), 7u) << figures.out;

  struct Case {
    int level;
    bool straight, detour;
    json elements;
  };
  for (const Case& c : {Case{1, true, true, json::object()},
                        Case{2, false, true, {{"barriers", 1}}},
                        Case{3, true, true, {{"cones", 1}}},
                        Case{5, false, false, {{"second car", 1}, {"crossing", 1}}},
                        Case{6, true, true, json::object()}}) {
    const json& row = rows[static_cast<std::size_t>(c.level - 1)];
    EXPECT_EQ(row["level"], c.level);
    EXPECT_EQ(row["straight"], c.straight) << "level " << c.level;
    EXPECT_EQ(row["detour"], c.detour) << "level " << c.level;
    EXPECT_EQ(row["elements"], c.elements) << "level " << c.level;
    EXPECT_TRUE(row["solver"].is_number()) << "level " << c.level << ": " << row.dump();
  }
  // The stored drags win in three-star time; eight changes of one car's drag are played.
  for (int level : {1, 2}) {
    const json& row = rows[static_cast<std::size_t>(level - 1)];
    EXPECT_EQ(row["stored"]["stars"], 3) << row.dump();
    EXPECT_EQ(row["forgiving"]["of"], 8) << row.dump();
    EXPECT_GT(row["forgiving"]["won"].get<int>(), 0) << row.dump();
  }
  EXPECT_TRUE(rows[2]["stored"].is_null()) << "level 3 has no stored solution";
  // What the level file says of itself.
  EXPECT_EQ(rows[5]["ease_off"], true);
  EXPECT_EQ(rows[5]["about"], "a breather: one car across the road");
  EXPECT_EQ(rows[6]["ease_off"], false);

  ShellResult checked = bayline("levels --check" + common);
  EXPECT_EQ(checked.code, 1) << checked.err;
  EXPECT_EQ(linesStartingWith(checked.out, "ramp: "),
            (std::vector<std::string>{
                "levels 1 and 3: the same layout (every start and bay within a unit of the other's)",
                "levels 1 and 4: the same layout mirrored (every start and bay within a unit of the other's, flipped)",
                "levels 3 and 4: the same layout mirrored (every start and bay within a unit of the other's, flipped)",
                "level 7: straight lines win, and it is not marked as an ease-off",
                "levels 1-10: straight lines win on 2 levels (6, 7), more than one in ten",
                "level 5: introduces second car, crossing together"}))
      << checked.out;
  // One level's checks: its layout against every other level's, later ones too.
  ShellResult one = bayline("rate --level 1 --check" + common);
  EXPECT_EQ(one.code, 1) << one.err;
  EXPECT_EQ(linesStartingWith(one.out, "ramp: "),
            (std::vector<std::string>{
                "levels 1 and 3: the same layout (every start and bay within a unit of the other's)",
                "levels 1 and 4: the same layout mirrored (every start and bay within a unit of the other's, flipped)"}))
      << one.out;
  // The table shows the same figures: level 6 marked as an ease-off, level 2's barrier new there.
  EXPECT_EQ(linesStartingWith(checked.out, "level ").size(), 1u) << "one header line\n" << checked.out;
  EXPECT_EQ(linesStartingWith(checked.out, "6 ").size(), 1u) << checked.out;
  EXPECT_NE(checked.out.find("yes   wins"), std::string::npos) << checked.out;

  // The markdown for docs/levels.md: the level's own line, the ease-off and a picture for each level.
  ShellResult md = bayline("levels --markdown --from 6 --to 6" + common);
  ASSERT_EQ(md.code, 0) << md.err;
  EXPECT_EQ(linesStartingWith(md.out, "| 6 | snow | a breather: one car across the road (ease off) | 1 | wins | wins |").size(),
            1u)
      << md.out;
  EXPECT_NE(md.out.find("![level 6](levels/level06.png) |"), std::string::npos) << md.out;
}

// The figures depend on the levels alone: the same bytes from one process or
// several, and `rate` gives a level the row `levels` gives it.
TEST_F(Report, SameFiguresWhateverTheProcessesAndTheCommand) {
  ShellResult one = bayline("levels --to 3 --json --jobs 1");
  // As many processes as this machine allows, up to three.
  ShellResult three = bayline("levels --to 3 --json --jobs " + std::to_string(std::min(3, test::cores())));
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(one.out, three.out);
  ShellResult rate = bayline("rate --level 3 --json --jobs " + std::to_string(std::min(2, test::cores())));
  ASSERT_EQ(rate.code, 0) << rate.err;
  EXPECT_EQ(json::parse(rate.out)[0], json::parse(one.out)[2]) << rate.out;
  for (const json& row : json::parse(one.out)) EXPECT_TRUE(row["stored"].is_object()) << "stored solution lost: " << row.dump();
}

TEST_F(Report, BadInputGetsOneClearLine) {
  const std::string levels = std::to_string(test::levelCount());
  const fs::path badSolutions = dir_ / "solutions.json";
  std::ofstream(badSolutions) << R"({"levels": [1, 2]})";
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  for (const Case& c : {
           Case{"rate --level " + std::to_string(test::levelCount() + 1), 2,
                "bayline rate: --level must be between 1 and " + levels + ", not " + std::to_string(test::levelCount() + 1)},
           Case{"rate --level 0", 2, "bayline rate: --level must be between 1 and " + levels + ", not 0"},
           Case{"rate", 2, "--level"},
           Case{"levels --from 4 --to 2", 2, "bayline levels: --from 4 comes after --to 2"},
           Case{"levels --to 0", 2, "bayline levels: --to must be between 1 and " + levels + ", not 0"},
           Case{"levels --jobs 0", 2, "bayline levels: --jobs must be between 1 and "},
           Case{"levels --candidates 0", 2, "bayline levels: --candidates must be between 1 and 100000, not 0"},
           Case{"levels --markdown --json", 2, "--markdown excludes --json"},
           Case{"rate --level 1 --solutions " + badSolutions.string(), 1,
                badSolutions.string() + ": $.levels: expected an object of input scripts' actions by level number"},
       }) {
    ShellResult r = bayline(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
}

// A level file the loader refuses is named with the place and what was expected.
TEST_F(Report, ABrokenLevelFileIsNamed) {
  const fs::path assets = gameOf({"open", "blocked"});
  std::ofstream(assets / "levels" / "report_blocked.json") << R"({"kind": "prefab", "root": {"name": "Two cars, one start",
    "components": [{"type": "LevelData", "fields": {"_iTotalCars": 2, "_tCar1Pos": {"ref": "s"}, "_bEaseOff": "yes"}}],
    "children": [{"id": "s", "name": "Car1Start", "position": [0, 0.15, -10]}]}})";
  ShellResult r = bayline("levels --assets " + assets.string());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("report_blocked.json"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("_bEaseOff"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("_tCar2Pos"), std::string::npos) << r.err;
}

}  // namespace
