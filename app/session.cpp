/*
 * Ties a preference store, an engine and an input script into one running game. The session owns
 * the store, while bl::Prefs works through a plain pointer to it, so the two are changed together
 * and the engine is torn down before either goes. A start seeds the generator, picks the level and
 * loads the scene; each tick then runs one engine frame and gives the store another chance to
 * save. Loading problems are gathered as a list, and an empty list means success.
 */
#include "app/session.hpp"

#include <ostream>

#include "app/commands.hpp"
#include "app/interface.hpp"
#include "platform/input/pointer.hpp"
#include "platform/register.hpp"
#include "progress/static_variables.hpp"

namespace bayline {

Session::Session() : Session(nullptr) {}

void Session::useStore(std::unique_ptr<bl::PrefBackend> store) {
  store_ = std::move(store);
  bl::Prefs::use(store_.get());
}

int Session::levelCount(const std::string& scene, std::ostream& err) {
  std::vector<bl::LoadError> errors = engine_->loadBuildList();
  const bl::SceneEntry* entry = errors.empty() ? engine_->findScene("gameplay") : nullptr;
  if (errors.empty() && !entry) errors.push_back({engine_->assets().fileFor("build"), "$.scenes", "no scene named 'gameplay'"});
  int count = -1;
  // An empty scene name never matches here, so it takes the other branch, which counts the levels
  // without preparing the scene.
  if (errors.empty() && scene == entry->name) {
    errors = engine_->prepareScene(entry->buildIndex);
    if (errors.empty()) {
      count = levelsIn(engine_->preparedRoots());
      if (count < 0)
        errors.push_back({engine_->assets().fileFor(entry->file), "$.objects",
                          "no object has a GameManager, which builds the levels of the gameplay scene"});
    }
  } else if (errors.empty()) {
    count = gameplayLevels(engine_->assets().fileFor(entry->file), engine_->assets(), errors);
  }
  for (auto& e : errors) err << e.format() << "\n";
  return errors.empty() ? count : -1;
}

Session::Session(std::unique_ptr<bl::PrefBackend> store) : store_(std::move(store)) {
  registerAllTypes();
  bl::Prefs::use(store_.get());
  engine_ = std::make_unique<bl::Engine>(assetDir());
  for (const std::string& dir : assetFallbackDirs()) engine_->addAssetFallback(dir);
  bl::addStandardSystems(*engine_);
}

Session::~Session() {
  // The scene's destroy calls may still read and write the store.
  engine_.reset();
  bl::Prefs::use(nullptr);
}

bool Session::start(const Start& how) {
  noSuchScene_ = false;
  // Seeded before anything is created, so that random draws made while the scene loads also follow
  // from the seed.
  engine_->random().setSeed(how.seed);
  errors_ = engine_->loadBuildList();
  if (!errors_.empty()) return false;
  // No name: the app's first scene, as a phone starts it.
  const bl::SceneEntry* entry = how.scene.empty() ? (engine_->buildList().empty() ? nullptr : &engine_->buildList().front())
                                                  : engine_->findScene(how.scene);
  if (!entry) {
    noSuchScene_ = true;
    errors_.push_back({engine_->assets().fileFor("build"), "$.scenes", "no scene named '" + how.scene + "'"});
    return false;
  }
  if (how.level) StaticVariables::_iSelectedLevel(*how.level);
  // Read back rather than copied from the option: with no level given, this is the one already
  // selected.
  level_ = StaticVariables::_iSelectedLevel();
  if (how.startupObjects && entry->buildIndex != 0) {
    for (const char* path : kStartupPrefabs) {
      const bl::GameObject* made = engine_->assets().prefab(path, errors_);
      if (!errors_.empty() || !made) return false;
      engine_->instantiate(*made);
    }
  }
  errors_ = engine_->loadSceneNow(entry->buildIndex);
  return errors_.empty();
}

std::string Session::sceneNames() const {
  std::string names;
  for (auto& s : engine_->buildList()) names += (names.empty() ? "" : ", ") + s.name;
  return names;
}

void Session::follow(bl::InputScript script) {
  script_ = std::move(script);
  script_.setResolver(&findElement);
  // The feeder holds a pointer to this session, which works because a session cannot be copied and
  // owns the engine. It reads script_ at each call, so a later follow() replaces the script.
  if (auto* pointer = engine_->system<bl::PointerSystem>())
    pointer->setFeeder([this](bl::PointerSystem& p) { script_.feed(p, engine_->realTime()); });
}

void Session::tick(double seconds) {
  engine_->frame(static_cast<float>(seconds));
  if (store_) store_->retry();
}

// With no store there is nothing to save, which counts as success; storeError() needs a store, so
// call it only after false.
bool Session::saveProgress() { return !store_ || store_->sync(); }

}  // namespace bayline
