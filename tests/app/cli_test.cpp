// The bayline executable, run as a player or a script would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

struct Result {
  int code;
  std::string out, err;
};

std::string scratch(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("bayline-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return (dir / name).string();
}

// Runs the executable with a shell command line after it.
Result bayline(const std::string& args) {
  std::string out = scratch("stdout"), err = scratch("stderr");
  std::string cmd = std::string(BAYLINE_EXE) + " " + args + " >" + out + " 2>" + err + " </dev/null";
  int status = std::system(cmd.c_str());
  auto slurp = [](const std::string& f) {
    std::ifstream in(f);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// Runs the same command twice: the reports must be the same, byte for byte.
nlohmann::json runTwice(const std::string& args) {
  Result a = bayline(args), b = bayline(args);
  EXPECT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, b.out) << "same input and seed, same report";
  return a.code == 0 ? nlohmann::json::parse(a.out) : nlohmann::json();
}

std::string write(const std::string& name, const std::string& text) {
  std::string path = scratch(name);
  std::ofstream(path) << text;
  return path;
}

struct Usage {
  const char* name;
  std::string args;
  std::string says;  // part of the one-line error
};
void PrintTo(const Usage& u, std::ostream* os) { *os << u.name; }

class BadUsage : public ::testing::TestWithParam<Usage> {};

TEST_P(BadUsage, GetsOneLineAndExitCodeTwo) {
  Result r = bayline(GetParam().args);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadUsage,
    ::testing::Values(
        Usage{"UnknownOption", "run --scene gameplay --fresh --colour red", "--colour"},
        Usage{"UnknownScene", "run --scene nowhere --fresh", "no scene named 'nowhere'; the build list has: gameplay"},
        Usage{"MissingInput", "run --scene gameplay --fresh --input /no/such/file.json", "/no/such/file.json"},
        Usage{"BadNumber", "run --scene gameplay --fresh --seconds soon", "soon"},
        Usage{"FreshAndPrefs", "run --scene gameplay --fresh --prefs x.db", "excludes"},
        Usage{"BadScript", "run --scene gameplay --fresh --input " +
                               write("bad_script.json", R"({"actions": [{"at": 1, "press": [1]}]})"),
              "bad_script.json: $.actions[0].press: expected a screen point [X, Y] in pixels"},
        Usage{"UnknownPrefsKey", "prefs get Nope --prefs " + scratch("u.db"), "unknown key 'Nope'"},
        Usage{"WrongPrefsType", "prefs set TotalCoins lots --prefs " + scratch("u.db"), "takes an int value"},
        Usage{"MissingCheckFile", "check /no/such.json", "no such file: /no/such.json"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Cli, RunReportsTheSceneAndIsTheSameTwice) {
  std::string script = write("drag.json", R"({"actions": [
      {"at": 0.1, "press": [270, 480]}, {"at": 0.2, "move": [300, 500]}, {"at": 0.3, "release": true},
      {"at": 0.5, "drag": {"ground": [[0, 0], [0, 10]], "seconds": 0.5}}]})");
  auto report = runTwice("run --scene gameplay --level 3 --fresh --seconds 2 --seed 9 --input " + script);
  EXPECT_EQ(report["scene"], "gameplay");
  EXPECT_EQ(report["level"], 3);
  EXPECT_EQ(report["frames"], 120);
  EXPECT_EQ(report["seconds"], 2.0);
  EXPECT_EQ(report["scene_loads"], 1);
  EXPECT_TRUE(report["log"].is_array());
  EXPECT_EQ(report["prefs"], nlohmann::json({{"SelectedLevel", 3}}));
}

TEST(Cli, PrefsSurviveBetweenRunsOfTheProgram) {
  std::string db = scratch("player.db");
  fs::remove(db);
  ASSERT_EQ(bayline("prefs set TotalCoins 7 --prefs " + db).code, 0);
  ASSERT_EQ(bayline("prefs --prefs " + db + " set SoundStatus 0.5").code, 0);
  ASSERT_EQ(bayline("prefs set 'Coins - ' 4 --prefs " + db).code, 0);
  EXPECT_EQ(bayline("prefs get TotalCoins --prefs " + db).out, "7\n");
  EXPECT_EQ(bayline("prefs get SoundStatus --prefs " + db).out, "0.5\n");
  EXPECT_EQ(bayline("prefs get UnlockedCars --prefs " + db).out, "1000000000000\n") << "the default when absent";
  auto list = nlohmann::json::parse(bayline("prefs list --prefs " + db).out);
  EXPECT_EQ(list["Coins - "]["value"], 4);
  EXPECT_EQ(list["TotalKeys"]["set"], false);
  Result run = bayline("run --scene gameplay --seconds 0.1 --level 2 --prefs " + db);
  ASSERT_EQ(run.code, 0) << run.err;
  auto prefs = nlohmann::json::parse(run.out)["prefs"];
  EXPECT_EQ(prefs, nlohmann::json({{"SelectedLevel", 2}, {"TotalCoins", 7}, {"SoundStatus", 0.5}, {"Coins - ", 4}}));
  ASSERT_EQ(bayline("prefs reset --prefs " + db).code, 0);
  EXPECT_EQ(bayline("prefs get TotalCoins --prefs " + db).out, "0\n");
}

TEST(Cli, DamagedStoreIsReportedOnStderrAndTheValueStillPrints) {
  std::string db = write("damaged.db", "definitely not sqlite");
  Result r = bayline("prefs get SelectedLevel --prefs " + db);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
}

TEST(Cli, CheckPassesOnTheAssetsAndFindsABrokenCopy) {
  Result clean = bayline("check");
  EXPECT_EQ(clean.code, 0) << clean.out << clean.err;
  EXPECT_TRUE(clean.out.empty()) << clean.out;

  std::ifstream in(std::string(BAYLINE_ASSET_DIR) + "/scenes/gameplay.json");
  auto scene = nlohmann::json::parse(in);
  scene["objects"][0]["components"][0]["fields"]["fieldOfView"] = "wide";
  scene["objects"][1]["size"] = 3;
  std::string broken = write("gameplay_broken.json", scene.dump(2));
  Result bad = bayline("check " + broken);
  EXPECT_EQ(bad.code, 1);
  // Shape errors come from the first pass, field values from the second.
  EXPECT_EQ(bad.out, broken + ": $.objects[1].size: unknown key 'size'; expected one of: id, name, tag, active, "
                              "position, euler, scale, components, children\n" +
                         broken + ": $.objects[0].components[0].fields.fieldOfView: expected a number, found a string \"wide\"\n");
}

}  // namespace

namespace {

TEST(Cli, ADragPlannedFromDescribeWinsAndRunsTheSameTwice) {
  Result d = bayline("describe --level 3");
  ASSERT_EQ(d.code, 0) << d.err;
  auto layout = nlohmann::json::parse(d.out);
  for (const char* key : {"camera", "cars", "bays", "end_markers", "coins", "keys", "obstacles", "ground"})
    EXPECT_TRUE(layout.contains(key)) << key;
  EXPECT_EQ(layout["camera"]["viewport"], nlohmann::json({540, 960}));
  ASSERT_EQ(layout["cars"].size(), 3u);
  ASSERT_EQ(layout["bays"].size(), 3u);
  EXPECT_EQ(layout["cars"][0]["class"], "Car1");
  EXPECT_EQ(layout["cars"][0]["size"], nlohmann::json({2.0, 1.0, 4.0}));
  // Each car to its own end marker, through the middle of its bay, one after the other.
  nlohmann::json actions = nlohmann::json::array();
  double at = 0.2;
  for (auto& car : layout["cars"]) {
    std::string tag = car["tag"];
    std::string marker = "Car" + tag.substr(3) + "Endpos";
    for (auto& m : layout["end_markers"])
      if (m["tag"] == marker) {
        nlohmann::json ground = {{car["position"][0], car["position"][2]}, {m["centre"][0], m["centre"][2]}};
        actions.push_back({{"at", at}, {"drag", {{"ground", ground}, {"seconds", 1.0}}}});
      }
    at += 1.3;
  }
  std::string script = write("planned.json", nlohmann::json({{"actions", actions}}).dump());
  auto report = runTwice("run --scene gameplay --level 3 --fresh --seconds 6 --seed 4 --input " + script);
  EXPECT_EQ(report["state"], "LC");
  EXPECT_EQ(report["count"], 3);
  EXPECT_EQ(report["totalcars"], 3);
  EXPECT_EQ(report["unlocked_levels"], 1) << "only completing the highest unlocked level unlocks the next";
  for (auto& car : report["cars"]) EXPECT_TRUE(car["parked"]) << car.dump();
}

}  // namespace
