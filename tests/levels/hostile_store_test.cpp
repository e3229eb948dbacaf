// The game played on stores that hold every key at the ends of what it can
// hold: each key's range at its bottom and its top, INT_MIN and INT_MAX, the
// largest floats and infinities, strings that are not text, values of the
// wrong type. Through `bayline run`, as a player's store would meet it: the
// splash and the start of the game, stored solutions won up to the rewards
// and the chest room, the garage, the settings, the level select, the chest
// room's prizes and a skipped level. In the sanitizer build (the `sample` tier) every read of a stored
// number and every sum of one runs under UBSan, which stops the run at the
// first overflow; the report must come out whole and the counts stay in range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/prefs/prefs.hpp"
#include "progress/static_variables.hpp"
#include "tests/support/game.hpp"
#include "tests/support/shell.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What a store holds for each key, by the key's type and range.
struct Store {
  const char* name;
  std::function<bl::PrefValue(const PrefKey&, int levels)> value;
};
void PrintTo(const Store& s, std::ostream* os) { *os << s.name; }

double maxOf(const PrefKey& k, int levels) { return k.maxFrom == PrefKey::Max::LevelCount ? levels : k.max; }

const float kInf = std::numeric_limits<float>::infinity();
const float kBig = std::numeric_limits<float>::max();

const Store kStores[] = {
    {"RangeBottoms",
     [](const PrefKey& k, int) -> bl::PrefValue {
       if (k.type == PrefKey::Type::Float) return static_cast<float>(k.min);
       if (k.type == PrefKey::Type::String) return std::string("1000000000000");
       return static_cast<int>(k.min);
     }},
    {"RangeTops",
     [](const PrefKey& k, int levels) -> bl::PrefValue {
       if (k.type == PrefKey::Type::Float) return static_cast<float>(maxOf(k, levels));
       if (k.type == PrefKey::Type::String) return std::string("1111111111111");
       return static_cast<int>(maxOf(k, levels));
     }},
    {"IntMin",
     [](const PrefKey& k, int) -> bl::PrefValue {
       if (k.type == PrefKey::Type::Float) return -kBig;
       if (k.type == PrefKey::Type::String) return std::string(13, '\xff');
       return INT_MIN;
     }},
    {"IntMax",
     [](const PrefKey& k, int) -> bl::PrefValue {
       if (k.type == PrefKey::Type::Float) return kBig;
       if (k.type == PrefKey::Type::String) return std::string(100000, '1');
       return INT_MAX;
     }},
    {"Infinities",
     [](const PrefKey& k, int) -> bl::PrefValue {
       if (k.type == PrefKey::Type::Float) return k.key == "FillVal" ? kInf : -kInf;
       if (k.type == PrefKey::Type::String) return std::string();
       return INT_MAX - 1;
     }},
    // Each key holds a value of another type, as an older or a foreign build might leave it.
    {"WrongTypes",
     [](const PrefKey& k, int) -> bl::PrefValue {
       if (k.type == PrefKey::Type::Int) return std::string("\xc3\x28", 2);
       if (k.type == PrefKey::Type::Float) return INT_MIN;
       return kInf;
     }},
};

class HostileStore : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("bayline-hostile-" + std::to_string(::getpid()) + "-" + GetParam().name);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A fresh store of this kind for every run: each run meets it as it is.
  std::string freshStore() {
    const std::string db = (dir_ / "prefs.db").string();
    fs::remove(db);
    std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(db);
    for (const PrefKey& k : allPrefKeys(test::levelCount()))
      EXPECT_TRUE(store->set(k.key, GetParam().value(k, test::levelCount()))) << k.key << ": " << store->error();
    return db;
  }

  std::string script(const std::string& name, const json& actions) {
    const std::string file = (dir_ / (name + ".json")).string();
    std::ofstream(file) << json{{"actions", actions}}.dump();
    return file;
  }

  // `bayline run ARGS` on a fresh store; the report, whole. A script action
  // that finds nothing to tap (a page the store keeps shut) is no fault here.
  json run(const std::string& args) {
    SCOPED_TRACE(args);
    const test::ShellResult r = test::runShell(std::string(BAYLINE_EXE) + " run " + args + " --prefs " + freshStore(), dir_);
    for (const char* said : {"runtime error", "Sanitizer"})
      EXPECT_EQ(r.err.find(said), std::string::npos) << r.err;
    const bool tapMissed = r.err.find("could not be carried out") != std::string::npos;
    EXPECT_TRUE(r.code == 0 || (r.code == 1 && tapMissed)) << "exit " << r.code << "\n" << r.err;
    json report = json::parse(r.out, nullptr, false);
    EXPECT_TRUE(report.is_object() && report.contains("prefs")) << r.out.substr(0, 2000);
    return report.is_object() ? report : json::object();
  }

  fs::path dir_;
};

json solutionOf(int level) { return json::parse(test::solution(level)); }

// Lines of the report's log that begin with `start`.
int logged(const json& report, const std::string& start) {
  int n = 0;
  for (const json& line : report["log"]) n += line["text"].get<std::string>().rfind(start, 0) == 0;
  return n;
}

// Whatever the store held, a count the game added to lies in its range: it
// holds what the store held (nothing was added) or a number of the range.
void expectCountsInRange(const json& report, const Store& store) {
  const int levels = test::levelCount();
  for (const PrefKey& k : allPrefKeys(levels)) {
    const char* counts[] = {"TotalCoins", "TotalKeys", "sessioncount", "CC", "FillVal"};
    if (std::find(std::begin(counts), std::end(counts), k.key) == std::end(counts)) continue;
    const json& now = report["prefs"][k.key];
    const bl::PrefValue held = store.value(k, levels);
    const bool same = std::visit([&](auto&& x) { return now == json(x); }, held);
    if (same || !now.is_number()) continue;
    EXPECT_GE(now.get<double>(), k.min) << k.key << " = " << now;
    EXPECT_LE(now.get<double>(), maxOf(k, levels)) << k.key << " = " << now;
  }
}

TEST_P(HostileStore, EveryPartOfTheGamePlaysOnIt) {
  const bool tops = std::string(GetParam().name) == "IntMax" || std::string(GetParam().name) == "RangeTops";

  // The splash, its ads and the start of the game on the stored level.
  json splash = run("--scene splash --seconds 13 --ads fill");
  EXPECT_EQ(splash["scene"], "gameplay");
  expectCountsInRange(splash, GetParam());
  if (tops) {
    EXPECT_EQ(splash["prefs"]["sessioncount"], INT_MAX) << "a count at the top stays there";
  }

  // Stored solutions, through the rewards and (with a full bar) the chest
  // room: one car, a key and coins, a crossing past level 10, a new-car
  // offer, the finale.
  for (int level : {1, 6, 11, 14, 50}) {
    SCOPED_TRACE("level " + std::to_string(level));
    json won = run("--scene gameplay --level " + std::to_string(level) + " --seconds 14 --input " +
                   script("level" + std::to_string(level), solutionOf(level)));
    EXPECT_EQ(won["state"], "LC");
    expectCountsInRange(won, GetParam());
    if (tops) {
      EXPECT_EQ(won["prefs"]["TotalCoins"], INT_MAX) << "the rewards stop at the top";
    }
  }

  // The garage: a car bought (when the balance covers it), the video car, the first car again.
  json garage = run("--scene gameplay --level 1 --seconds 3 --input " +
                    script("garage", json::array({{{"at", 0.3}, {"tap", "GarageButton"}},
                                                  {{"at", 1.0}, {"tap", "Car05"}},
                                                  {{"at", 1.5}, {"tap", "Car02"}},
                                                  {{"at", 2.0}, {"tap", "Car01"}}})));
  expectCountsInRange(garage, GetParam());

  // The settings page shows the stored levels on its sliders; the level
  // select, the stored stars and the highest level, and plays level 2 when it is open.
  json settings = run("--scene gameplay --level 1 --seconds 1.5 --input " +
                      script("settings", json::array({{{"at", 0.3}, {"tap", "SettingsButton"}}})));
  expectCountsInRange(settings, GetParam());
  json select = run("--scene gameplay --level 1 --seconds 3 --input " +
                    script("select", json::array({{{"at", 0.3}, {"tap", "LevelSelectButton"}},
                                                  {{"at", 1.5}, {"tap", "Level2"}}})));
  expectCountsInRange(select, GetParam());

  // The chest room's prizes on the balance.
  json chests = run("--scene chest_room --seconds 4 --input " +
                    script("chests", json::array({{{"at", 0.1}, {"tap", "OpenChestRoom"}},
                                                  {{"at", 0.5}, {"tap", "Chest5"}},
                                                  {{"at", 1.5}, {"tap", "Chest1"}},
                                                  {{"at", 2.5}, {"tap", "Chest9"}}})));
  expectCountsInRange(chests, GetParam());
  EXPECT_GE(logged(chests, "----- Coins Earned :::: "), 1) << "a chest opened";
  if (tops) {
    EXPECT_EQ(chests["prefs"]["TotalCoins"], INT_MAX);
  }

  // A failed level skipped for a rewarded video: the reward units count up.
  json skipped = run("--scene gameplay --level 1 --ads fill --seconds 17 --input " +
                     script("skip", json::array({{{"at", 0.2}, {"drag", {{"ground", {{0, -10}, {0, 0}}}, {"seconds", 0.8}}}},
                                                 {{"at", 5}, {"tap", "SkipButton"}}})));
  expectCountsInRange(skipped, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sample, HostileStore, ::testing::ValuesIn(kStores),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
