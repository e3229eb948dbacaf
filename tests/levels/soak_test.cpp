// Every level of the level list played many times through the headless runner
// with seeded random drags: from on or near a car to anywhere on the ground,
// at random speeds and gaps (overlapping now and then), with stray presses
// between them. Each run's report must stay well formed, and the sanitizer
// build checks that nothing leaks or is used after it is freed along the way.
// `EveryLevel` plays all 40 runs of each level (the release build, once in CI);
// `Sample` plays a few of the same runs of each level, picked by a fixed seed,
// so that the sanitizers see every level's layout at a fraction of the cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>

#include "app/commands.hpp"
#include "tests/support/game.hpp"

namespace {

using json = nlohmann::json;

constexpr int kRunsPerLevel = 40;
constexpr int kSampleRunsPerLevel = 3;
constexpr std::uint32_t kSampleSeed = 2026;
constexpr int kMaxDragsPerRun = 12;

// The level numbers of the level list of the gameplay scene's game manager.
std::vector<int> levelList() {
  std::vector<int> levels;
  for (int level = 1; level <= test::levelCount(); ++level) levels.push_back(level);
  return levels;
}

// The game's own chatter, written as error lines by the level and car code.
bool expectedError(const std::string& text) {
  static const std::regex chatter(
      "car[1-4] TAG|Finish Point|----- Can Call LFFFFFFFF|-?[0-9]+ Gm\\.count|---- Selected Car :::: [0-9]+|"
      "car1pos|Level Fail|---- Keys :::: [0-9]+|---- Unlocked Level ::: [0-9]+|---- Val ::::[0-9]+");
  return std::regex_match(text, chatter);
}

bool finite3(const json& v) {
  if (!v.is_array() || v.size() != 3) return false;
  for (const json& x : v)
    if (!x.is_number() || !std::isfinite(x.get<double>()) || std::abs(x.get<double>()) > 1e4) return false;
  return true;
}

struct Layout {
  json cars;            // class, tag, position, size of each car
  float lo[2], hi[2];   // the ground's x, z bounds
  std::size_t bays;
  std::size_t keys;
};

Layout describe(int level) {
  std::ostringstream out, err;
  EXPECT_EQ(bayline::describeLevel(level, out, err), 0) << err.str();
  json d = json::parse(out.str());
  Layout l;
  l.cars = d["cars"];
  for (int i = 0; i < 2; ++i) {
    l.lo[i] = d["ground"]["min"][i].get<float>();
    l.hi[i] = d["ground"]["max"][i].get<float>();
  }
  l.bays = d["bays"].size();
  l.keys = d["keys"].size();
  return l;
}

// A script of random drags from on or near the cars; returns its length in seconds.
double randomScript(const Layout& l, std::mt19937& rng, json& actions) {
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto chance = [&](double p) { return uni(0, 1) < p; };
  actions = json::array();
  const int drags = std::uniform_int_distribution<int>(1, kMaxDragsPerRun)(rng);
  double at = uni(0, 0.5);
  for (int i = 0; i < drags; ++i) {
    if (chance(0.1)) {  // a stray tap anywhere on the screen
      actions.push_back({{"at", at}, {"press", {uni(0, 540), uni(0, 960)}}});
      actions.push_back({{"at", at + uni(0, 0.3)}, {"release", true}});
    }
    const json& car = l.cars[std::uniform_int_distribution<std::size_t>(0, l.cars.size() - 1)(rng)];
    double x = car["position"][0].get<double>(), z = car["position"][2].get<double>();
    if (chance(0.5)) {  // near the car rather than on it
      x += uni(-1, 1) * (car["size"][0].get<double>() / 2 + 1);
      z += uni(-1, 1) * (car["size"][2].get<double>() / 2 + 1);
    }
    json ground = json::array({{x, z}});
    const int points = std::uniform_int_distribution<int>(1, 5)(rng);
    for (int p = 0; p < points; ++p) ground.push_back({uni(l.lo[0], l.hi[0]), uni(l.lo[1], l.hi[1])});
    const double seconds = chance(0.05) ? 0 : uni(0.05, 1.6);
    actions.push_back({{"at", at}, {"drag", {{"ground", ground}, {"seconds", seconds}}}});
    at += seconds * uni(0.7, 1.5) + uni(0, 0.4);  // sometimes the next press comes before this release
  }
  return at;
}

void checkReport(const json& r, int level, const Layout& l) {
  static const std::vector<std::string> states = {"GamePlay", "Pause", "LC", "LF"};
  EXPECT_EQ(r["scene"], "gameplay");
  EXPECT_EQ(r["level"], level);
  EXPECT_GE(r["scene_loads"].get<int>(), 1);
  ASSERT_TRUE(r["state"].is_string());
  EXPECT_NE(std::find(states.begin(), states.end(), r["state"].get<std::string>()), states.end()) << r["state"];
  ASSERT_TRUE(r["count"].is_number_integer() && r["totalcars"].is_number_integer());
  const int count = r["count"], total = r["totalcars"];
  EXPECT_GE(count, 0);
  EXPECT_LE(count, total);
  EXPECT_EQ(total, static_cast<int>(l.bays)) << "the cars to park are the bays to fill";
  EXPECT_GE(r["coins"].get<int>(), 0);
  EXPECT_GE(r["gm_coins"].get<int>(), 0);
  EXPECT_EQ(r["selected_level"], level);
  EXPECT_GE(r["unlocked_levels"].get<int>(), 1);
  EXPECT_GE(r["total_keys"].get<int>(), 0);
  EXPECT_LE(r["total_keys"].get<std::size_t>(), l.keys * r["scene_loads"].get<std::size_t>());
  ASSERT_TRUE(r["cars"].is_array());
  EXPECT_EQ(r["cars"].size(), l.cars.size());
  // Completion is told once per level start, and only with every car at rest
  // in its own bay: a won level keeps its count.
  int completions = 0;
  for (const json& line : r["log"]) completions += line["text"] == "Levelcomplete";
  EXPECT_LE(completions, r["scene_loads"].get<int>());
  if (r["state"] == "LC") {
    EXPECT_GE(completions, 1);
    EXPECT_EQ(count, total) << "a won level has every car counted in its bay";
  }
  int parked = 0;
  for (const json& car : r["cars"]) {
    EXPECT_TRUE(finite3(car["position"])) << car.dump();
    ASSERT_TRUE(car["parked"].is_boolean());
    parked += car["parked"].get<bool>();
  }
  EXPECT_LE(parked, total);
  if (r["state"] == "LC") {
    EXPECT_EQ(parked, total) << "a won level's cars stand in their bays";
  }
  for (const json& line : r["log"]) {
    const std::string text = line["text"];
    EXPECT_TRUE(line["level"] == "info" || line["level"] == "error");
    if (line["level"] == "error") {
      EXPECT_TRUE(expectedError(text)) << "unexpected error line: " << text;
    }
  }
}

struct Runs {
  int level;
  std::vector<int> runs;  // which of the level's seeded runs are played
};
void PrintTo(const Runs& r, std::ostream* os) { *os << "level " << r.level << ", " << r.runs.size() << " runs"; }

std::vector<Runs> everyRun() {
  std::vector<Runs> all;
  for (int level : levelList()) {
    Runs r{level, {}};
    for (int run = 0; run < kRunsPerLevel; ++run) r.runs.push_back(run);
    all.push_back(r);
  }
  return all;
}

std::vector<Runs> sampledRuns() {
  std::mt19937 pick(kSampleSeed);
  std::vector<Runs> all;
  for (int level : levelList()) {
    std::vector<int> runs(kRunsPerLevel);
    for (int run = 0; run < kRunsPerLevel; ++run) runs[static_cast<std::size_t>(run)] = run;
    std::shuffle(runs.begin(), runs.end(), pick);
    runs.resize(kSampleRunsPerLevel);
    std::sort(runs.begin(), runs.end());
    all.push_back({level, runs});
  }
  return all;
}

class Soak : public ::testing::TestWithParam<Runs> {};

TEST_P(Soak, RandomDragsLeaveAWellFormedReport) {
  const int level = GetParam().level;
  const Layout layout = describe(level);
  ASSERT_FALSE(layout.cars.empty());
  const auto dir = std::filesystem::temp_directory_path() / ("bayline-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / ("level" + std::to_string(level) + ".json")).string();
  // The scripts follow one another from the level's seed, played or not.
  std::mt19937 rng(static_cast<std::mt19937::result_type>(level));
  const std::vector<int>& wanted = GetParam().runs;
  for (int run = 0; run < kRunsPerLevel; ++run) {
    json actions;
    const double length = randomScript(layout, rng, actions);
    if (std::find(wanted.begin(), wanted.end(), run) == wanted.end()) continue;
    std::ofstream(file) << json{{"actions", actions}}.dump();
    bayline::RunOptions o;
    o.level = level;
    o.inputFile = file;
    o.seconds = std::ceil(length + 3);
    o.seed = static_cast<std::uint64_t>(run);
    o.store.fresh = true;
    std::ostringstream out, err;
    ASSERT_EQ(bayline::runHeadless(o, out, err), 0) << err.str();
    json report = json::parse(out.str(), nullptr, false);
    ASSERT_FALSE(report.is_discarded()) << out.str();
    const std::string where = "run " + std::to_string(run) + " of level " + std::to_string(level) + ", script " +
                              json{{"actions", actions}}.dump();
    SCOPED_TRACE(where);
    checkReport(report, level, layout);
    if (HasFailure()) break;  // one broken run tells enough
  }
  std::filesystem::remove_all(dir);
}

auto levelName = [](const ::testing::TestParamInfo<Runs>& c) { return "Level" + std::to_string(c.param.level); };
INSTANTIATE_TEST_SUITE_P(EveryLevel, Soak, ::testing::ValuesIn(everyRun()), levelName);
INSTANTIATE_TEST_SUITE_P(Sample, Soak, ::testing::ValuesIn(sampledRuns()), levelName);

}  // namespace
