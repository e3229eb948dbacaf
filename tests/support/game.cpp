/*
 * Plays the real game in a test, one fixed 1/60 s frame at a time, with a script standing in for
 * the finger. The constructor puts process-wide state (preferences, log, screen size, selected
 * level) in place before it loads the scene, then hooks the script to the pointer system. Stepping
 * the engine feeds that script, which tests may swap midway. The free functions build or read the
 * JSON action lists it is made from.
 */
#include "tests/support/game.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/interface.hpp"

namespace test {

Game::Game(int level, const std::string& actions, const std::string& scene) : engine(bayline::assetDir()) {
  bayline::registerAllTypes();
  bl::addStandardSystems(engine);
  bl::Prefs::use(&store);
  bl::Log::clear();
  bl::Log::setCapture(true);
  bl::Screen::setSize(540, 960);
  EXPECT_TRUE(engine.loadBuildList().empty());
  std::vector<bl::LoadError> errors;
  EXPECT_TRUE(bl::InputScript::parse("{\"actions\": " + actions + "}", "script", script, errors))
      << (errors.empty() ? "" : errors[0].format());
  script.setResolver(&bayline::findElement);  // taps find their element as in the runner
  StaticVariables::_iSelectedLevel(level);
  EXPECT_TRUE(engine.loadSceneNow(engine.findScene(scene)->buildIndex).empty());
  // Reads the member script anew on each feed, so touch and follow take effect by assigning to it.
  // The captured this ties the feeder to this object's address.
  engine.system<bl::PointerSystem>()->setFeeder([this](bl::PointerSystem& p) { script.feed(p, engine.realTime()); });
}

Game::~Game() { bl::Prefs::use(nullptr); }

void Game::run(double seconds) {
  // The 1e-9 absorbs rounding in the summed steps: without it, a sum just short of `seconds` would
  // add an extra frame.
  for (double t = 0; t + 1e-9 < seconds; t += 1.0 / 60) engine.frame(1.0f / 60);
}

bool Game::toPanel(double limit) {
  for (double t = 0; t < limit; t += 1.0 / 60) {
    if (ui().Levelcompletepanel->activeInHierarchy()) return true;
    if (ui().Obj_BonusLC && ui().Obj_BonusLC->activeInHierarchy()) ui().call("Claimcoins");
    engine.frame(1.0f / 60);
  }
  return ui().Levelcompletepanel->activeInHierarchy();
}

void Game::touch(bl::Vec2 at, bool release) {
  std::string actions = R"([{"at": 0, "press": [)" + std::to_string(at.x) + ", " + std::to_string(at.y) + "]}";
  // The list stays open here; the parse below adds its closing bracket.
  if (release) actions += R"(, {"at": 0, "release": true})";
  script = {};
  std::vector<bl::LoadError> errors;
  EXPECT_TRUE(bl::InputScript::parse("{\"actions\": " + actions + "]}", "touch", script, errors));
}

void Game::follow(const std::string& actions) {
  script = {};
  std::vector<bl::LoadError> errors;
  EXPECT_TRUE(bl::InputScript::parse("{\"actions\": " + actions + "}", "follow", script, errors))
      << (errors.empty() ? "" : errors[0].format());
  // Assigning a fresh script dropped the resolver, and taps need it again.
  script.setResolver(&bayline::findElement);
}

int Game::logged(const std::string& text, bl::LogLevel level) const {
  int n = 0;
  for (auto& e : bl::Log::entries()) n += e.text == text && e.level == level;
  return n;
}

int Game::loggedAny(const std::string& text) const {
  int n = 0;
  for (auto& e : bl::Log::entries()) n += e.text == text;
  return n;
}

std::string solution(int level) {
  std::ifstream in(BAYLINE_TEST_DATA "/solutions.json");
  return nlohmann::json::parse(in)["levels"][std::to_string(level)].dump();
}

std::string drag(double at, const std::string& points, double seconds) {
  return R"({"at": )" + std::to_string(at) + R"(, "drag": {"ground": )" + points + R"(, "seconds": )" +
         std::to_string(seconds) + "}}";
}

std::string actions(std::initializer_list<std::string> list) {
  std::string out = "[";
  // A size above 1 means something follows the bracket: "a", "b" give [a, b], and no items give
  // [].
  for (auto& a : list) out += (out.size() > 1 ? ", " : "") + a;
  return out + "]";
}

int levelCount() {
  static const int count = [] {
    std::ifstream in(BAYLINE_ASSET_DIR "/scenes/gameplay.json");
    // With exceptions off, a missing or malformed file comes back discarded and counts as 0
    // levels.
    const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    if (scene.is_discarded()) return 0;
    for (const nlohmann::json& object : scene.value("objects", nlohmann::json::array()))
      for (const nlohmann::json& c : object.value("components", nlohmann::json::array()))
        if (c.value("type", "") == "GameManager") return static_cast<int>(c["fields"]["mlist_Levels"].size());
    return 0;
  }();
  return count;
}

}  // namespace test

