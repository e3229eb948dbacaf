#pragma once
// Plays the real gameplay scene and level files headless, as the runner does,
// with a scripted finger, one frame of 1/60 s at a time.
#include <string>

#include "app/commands.hpp"
#include "cars/cars.hpp"
#include "hud/ingame_ui.hpp"
#include "level/finish_point.hpp"
#include "level/game_manager.hpp"
#include "cars/roster.hpp"
#include "level/pickups.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "platform/input/pointer.hpp"
#include "platform/input/script.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/register.hpp"
#include "platform/render/camera.hpp"
#include "progress/static_variables.hpp"

namespace test {

class Game {
 public:
  // `actions` is the JSON array of an input script's "actions"; the game
  // starts in the scene of the build list named `scene`.
  explicit Game(int level, const std::string& actions = "[]", const std::string& scene = "gameplay");
  ~Game();

  void run(double seconds);
  // From now on the finger only presses at a screen point (and lifts at once when `release`).
  void touch(bl::Vec2 at, bool release);
  // From now on the finger follows these actions (an input script's "actions",
  // taps included); their times count from the start of the game.
  void follow(const std::string& actions);
  // Runs until `done` holds (at most `limit` seconds); returns the time it took.
  template <class F>
  double runUntil(F done, double limit = 10) {
    double t = 0;
    while (!done() && t < limit) {
      engine.frame(1.0f / 60);
      t += 1.0 / 60;
    }
    return t;
  }
  double now() const { return engine.realTime(); }
  // Runs until the level-complete panel is open (at most `limit` seconds),
  // claiming the road coins' bonus page on the way; whether it opened.
  bool toPanel(double limit = 12);

  GameManager& gm() const { return *GameManager::_instance; }
  IngameUi& ui() const { return *IngameUi::_instance; }
  GameManager::e_GameState state() const { return gm().m_GameState; }
  int logged(const std::string& text, bl::LogLevel level = bl::LogLevel::Error) const;
  int loggedAny(const std::string& text) const;
  // What the game asked of the device (vibrations, addresses to open).
  bl::RecordingDevice& device() const {
    return dynamic_cast<bl::RecordingDevice&>(engine.system<bl::DeviceServices>()->backend());
  }
  template <class T>
  T* car() const {
    return bl::findObjectOfType<T>();
  }

  bl::MemoryPrefs store;
  bl::Engine engine;
  bl::InputScript script;
};

// The number of levels in the gameplay scene's level list
// (assets/scenes/gameplay.json), read from the file once; 0 when it cannot be read.
int levelCount();

// The winning actions of a level, from tests/data/solutions.json.
std::string solution(int level);
// A drag action over ground points.
std::string drag(double at, const std::string& points, double seconds = 1.0);
// The JSON array of the given actions.
std::string actions(std::initializer_list<std::string> list);

}  // namespace test
