#pragma once
// One game session: the preference store, the engine with its systems and the
// running scene, advanced one frame at a time by tick(). Every front end
// drives one: the headless runner, the level describer, the shot and the
// window, whose blocking loop calls tick() once a frame; a front end that
// cannot block (a browser page) calls it from its own frame callback.
// No drawing here: a front end that draws adds its renderer to the engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/input/script.hpp"
#include "platform/prefs/prefs.hpp"

namespace bayline {

class Session {
 public:
  struct Start {
    std::string scene = "gameplay";  // empty: the scene of build index 0
    std::optional<int> level;  // selected (and stored) before the scene starts
    std::uint64_t seed = 0;    // of the shared random generator
    // A start in a scene other than the app's first creates the first scene's
    // run-long objects (kStartupPrefabs) before it, so that a level played
    // straight away has them too.
    bool startupObjects = false;
  };
  // What the app's first scene brings for the whole run, created from these
  // prefabs by a start elsewhere: the ads (their facade and controller), the
  // page that shows them, and the notice that says when progress is not saved.
  // Each keeps to its own single-instance rule, so gameplay reloads never
  // make them again.
  static constexpr const char* kStartupPrefabs[] = {"prefabs/ads/ads", "prefabs/ads/ad_overlay",
                                                    "prefabs/hud/save_notice"};

  // The game reads and writes `store` from here on; the engine has the
  // standard systems (bl::addStandardSystems) and every type is registered.
  explicit Session(std::unique_ptr<bl::PrefBackend> store);
  // A session whose store comes later (useStore, before start): it can read
  // the data first, so that a bad option is refused before a store is opened.
  Session();
  void useStore(std::unique_ptr<bl::PrefBackend> store);
  // The number of levels of the gameplay scene; -1 after printing the data's
  // errors to `err`. When `scene` is the gameplay scene, the objects read
  // for it are the ones start() brings to life: the scene is read once.
  int levelCount(const std::string& scene, std::ostream& err);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads the build list and loads the scene. False when it could not:
  // errors() says why (the file, the JSON path, what was expected).
  bool start(const Start& how);
  const std::vector<bl::LoadError>& errors() const { return errors_; }
  // The build list was read but has no scene of that name.
  bool noSuchScene() const { return noSuchScene_; }
  // The names of the build list, comma-separated.
  std::string sceneNames() const;
  // The level selected when the scene started.
  int level() const { return level_; }

  // From now on the finger follows `script`, timed on the session's real clock;
  // its taps find interface elements by name in the running scene.
  void follow(bl::InputScript script);
  // The script's actions that could not be carried out (each logged).
  std::size_t scriptFailures() const { return script_.failures(); }
  const std::string& lastScriptFailure() const { return script_.lastFailure(); }
  // One frame of `seconds` of real time; after it, the store tries again
  // what it could not save at once.
  void tick(double seconds);
  // As the session ends: one last try at what the store still holds unsaved.
  // True when every change is stored; otherwise storeError() is one line
  // naming the store, what was not saved and why.
  bool saveProgress();
  std::string storeError() const { return store_->error(); }

  bl::Engine& engine() { return *engine_; }

 private:
  std::unique_ptr<bl::PrefBackend> store_;
  std::unique_ptr<bl::Engine> engine_;
  std::vector<bl::LoadError> errors_;
  bl::InputScript script_;
  bool noSuchScene_ = false;
  int level_ = 0;
};

}  // namespace bayline
