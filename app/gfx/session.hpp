/*
 * Opens a store, makes it the current preference backend, then builds an engine on the asset
 * folder and loads one named scene, all in the constructor. Errors are printed to stderr and leave
 * ok() false, so callers test ok() before they use the engine. The session owns both store and
 * engine, and the store must outlive the engine.
 */
#pragma once
// What the window and the shot share: a game session on a chosen store, with
// the gameplay scene loaded at a chosen level.
#include <iostream>
#include <memory>

#include "app/store.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/render/camera.hpp"
#include "progress/static_variables.hpp"

namespace bayline {

class Session {
 public:
  Session(const StoreChoice& store, std::optional<int> level, const std::string& scene) {
    registerAllTypes();
    store_ = openGameStore(store);
    bl::Prefs::use(store_.get());
    engine_ = std::make_unique<bl::Engine>(assetDir());
    std::vector<bl::LoadError> errors = engine_->loadBuildList();
    const bl::SceneEntry* entry = errors.empty() ? engine_->findScene(scene) : nullptr;
    if (errors.empty() && !entry) errors.push_back({assetDir() + "/build.json", "$.scenes", "no scene named '" + scene + "'"});
    if (errors.empty()) {
      // Stored before the load, so that code run while the scene loads finds the chosen level.
      if (level) StaticVariables::_iSelectedLevel(*level);
      errors = engine_->loadSceneNow(entry->buildIndex);
    }
    for (auto& e : errors) std::cerr << e.format() << "\n";
    ok_ = errors.empty();
  }
  ~Session() {
    // The engine goes first, while the backend is still in place for anything its teardown reads
    // or writes.
    engine_.reset();
    bl::Prefs::use(nullptr);
  }
  bool ok() const { return ok_; }
  bl::Engine& engine() { return *engine_; }

 private:
  std::unique_ptr<bl::PrefBackend> store_;
  std::unique_ptr<bl::Engine> engine_;
  bool ok_ = false;
};

}  // namespace bayline
