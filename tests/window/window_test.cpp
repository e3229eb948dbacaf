// The window player under a virtual X display, played with synthetic mouse
// input as a person would: from the first touch to a completed level, and from
// a fresh store through the first three levels and their level-complete panels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/window/harness.hpp"

namespace {

namespace fs = std::filesystem;

using window::Game;

fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("bayline-window-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string valueOf(const nlohmann::json& store, const std::string& key) {
  if (!store.contains(key) || !store[key].value("set", false)) return "unset";
  return store[key]["value"].dump();
}

TEST(Window, ALevelIsPlayedWithTheMouseToCompletion) {
  if (!window::haveTools()) GTEST_SKIP() << "needs Xvfb and xdotool";
  window::Display display(540, 960);
  ASSERT_TRUE(display.ready()) << display.error();
  const fs::path dir = scratch("level1");
  const std::string prefs = (dir / "prefs.db").string();
  window::Game game(display, {"play", "--level", "1", "--prefs", prefs}, (dir / "log").string());
  ASSERT_TRUE(game.waitForWindow()) << game.why();
  ASSERT_TRUE(game.waitFor("----- Actiave Level :::: 1", 0)) << game.why();
  // From the car at (0, -10) to past its bay's end marker, with the button held.
  const window::Camera camera = window::cameraOf(1);
  ASSERT_TRUE(game.drawPath(camera, {{0, -10}, {0, 16}}, true)) << game.why() << "\n" << game.tail();
  // The level completes; two seconds of game time later the next level is
  // unlocked and stored.
  ASSERT_TRUE(game.waitUntil([&] { return valueOf(window::storeOf(prefs), "UnlockedLevels") == "2"; }, Game::kLong,
                             "UnlockedLevels 2 in the store"))
      << game.why() << "\n" << game.tail();
  const int status = game.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "asked to stop, the window closed cleanly";
  fs::remove_all(dir);
}

// What one level's panel left in the store.
struct Finished {
  int level;
  int coinsBefore, coinsAfter;
};

// The level-complete panel adds the level reward (a random 75..124 times the
// level) and the timer reward (100, 50 or 25 for three, two or one star) to
// the balance and keeps the best stars of the level.

void expectRewards(const nlohmann::json& store, const std::vector<Finished>& levels) {
  int total = 0;
  for (const Finished& f : levels) {
    SCOPED_TRACE("level " + std::to_string(f.level));
    const std::string starsText = valueOf(store, "BestStars - " + std::to_string(f.level));
    ASSERT_NE(starsText, "unset") << "the level's best stars are kept";
    const int stars = std::stoi(starsText);
    ASSERT_GE(stars, 1);
    ASSERT_LE(stars, 3);
    const int timerReward = stars == 3 ? 100 : stars == 2 ? 50 : 25;
    const int levelReward = f.coinsAfter - f.coinsBefore - timerReward;
    EXPECT_GE(levelReward, 75 * f.level);
    EXPECT_LE(levelReward, 124 * f.level);
    total += f.coinsAfter - f.coinsBefore;
  }
  EXPECT_EQ(valueOf(store, "TotalCoins"), std::to_string(total)) << "the balance is the sum of the rewards";
}

int starLines(window::Game& game) {
  return game.count("---- Got 3 Stars") + game.count("------ Got 2 Stars") + game.count("------ Got 1 Star");
}

TEST(Window, AFreshStoreIsPlayedThroughTheFirstThreeLevels) {
  if (!window::haveTools()) GTEST_SKIP() << "needs Xvfb and xdotool";
  // Where the panel's NEXT button is, from a headless run of level 1 (the
  // report's rectangles are pixels from the bottom left of 540 x 960).
  const fs::path dir = scratch("levels");
  {
    nlohmann::json script = {{"actions", nlohmann::json::parse(R"([{"at": 0.2, "drag": {"ground": [[0, -10], [0, 16]], "seconds": 1.0}}])")}};
    std::ofstream((dir / "level1.json").string()) << script.dump();
  }
  const nlohmann::json report = nlohmann::json::parse(
      window::bayline("run --scene gameplay --level 1 --fresh --seconds 6 --input " + (dir / "level1.json").string()), nullptr, false);
  ASSERT_TRUE(report.is_object() && report.contains("ui")) << "a headless run of level 1 reports its interface";
  int nextX = -1, nextY = -1;
  for (const auto& e : report["ui"])
    if (e.value("name", "") == "Btn_NextLevel") {
      nextX = static_cast<int>(e["rect"][0].get<float>() + e["rect"][2].get<float>() / 2);
      nextY = static_cast<int>(960 - (e["rect"][1].get<float>() + e["rect"][3].get<float>() / 2));
    }
  ASSERT_GE(nextX, 0) << "the level-complete panel shows Btn_NextLevel";

  window::Display display(540, 960);
  ASSERT_TRUE(display.ready()) << display.error();
  const std::string prefs = (dir / "prefs.db").string();
  // No level on the command line: a fresh store starts at the splash, then
  // level 1. No ads network: its cards would wait for the player to close them.
  window::Game game(display, {"play", "--prefs", prefs, "--ads", "off"}, (dir / "log").string());
  ASSERT_TRUE(game.waitForWindow()) << game.why();

  std::vector<Finished> finished;
  int coins = 0;
  for (int level = 1; level <= 3; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string built = "----- Actiave Level :::: " + std::to_string(level);
    ASSERT_TRUE(game.waitFor(built, 0)) << game.why() << "\n" << game.tail();
    const int panels = game.count("---- RatePopUpFinished"), failures = game.count("----- Can Call LFFFFFFFF");
    const window::Camera camera = window::cameraOf(level);
    const auto drags = window::solutionDrags(level);
    for (std::size_t d = 0; d < drags.size(); ++d)
      ASSERT_TRUE(game.drawPath(camera, drags[d], d == 0)) << "drag " << d + 1 << ": " << game.why() << "\n" << game.tail();
    // The cars drive and park; two seconds of game time later the panel opens.
    ASSERT_TRUE(game.waitUntil(
        [&] { return game.count("---- RatePopUpFinished") > panels || game.count("----- Can Call LFFFFFFFF") > failures; },
        Game::kLong, "level-complete panel"))
        << game.why() << "\n" << game.tail();
    ASSERT_EQ(game.count("----- Can Call LFFFFFFFF"), failures) << "the level failed:\n" << game.tail();
    // The panel awards its stars as it opens.
    EXPECT_TRUE(game.waitUntil([&] { return starLines(game) > level - 1; }, Game::kLong, "stars on the panel")) << game.tail();
    // Its entrance, then NEXT, pressed and let go as a player would once the
    // button has come in; a press still in the entrance would miss, so after
    // a second of the game's time with no move on, it is pressed again.
    const std::string next = "---- Next Level:::: " + std::to_string(level + 1);
    bool movedOn = false;
    for (int attempt = 0; attempt < 4 && !movedOn; ++attempt) {
      ASSERT_TRUE(game.letGameTimePass(1.5)) << game.why();
      ASSERT_TRUE(game.move(nextX, nextY) && game.down() && game.up()) << game.why() << "\n" << game.tail();
      movedOn = game.waitFor(next, 0, 1);
    }
    ASSERT_TRUE(movedOn) << "NEXT on level " << level << ": " << game.why() << "\n" << game.tail();
    const nlohmann::json store = window::storeOf(prefs);
    EXPECT_EQ(valueOf(store, "UnlockedLevels"), std::to_string(level + 1));
    const std::string balance = valueOf(store, "TotalCoins");
    const int after = balance == "unset" ? 0 : std::stoi(balance);
    finished.push_back({level, coins, after});
    coins = after;
  }
  ASSERT_TRUE(game.waitFor("----- Actiave Level :::: 4", 0)) << "NEXT builds level 4: " << game.why();

  const nlohmann::json store = window::storeOf(prefs);
  EXPECT_EQ(valueOf(store, "UnlockedLevels"), "4");
  EXPECT_EQ(valueOf(store, "SelectedLevel"), "4");
  expectRewards(store, finished);
  const int status = game.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "asked to stop, the window closed cleanly";
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
