/*
 * Switches page objects on and off and asks the scene manager for the next scene when a button
 * operation or other code calls in. Two of the controllers share the helpers below, so a tap does
 * the same in both: it swaps the start page for the in-game page and sets a flag in
 * StaticVariables. Their start() reads that flag and repeats the tap, which is how a later level
 * opens straight on play. Moving on goes either by the scene's name, read as a number, or by its
 * index, and the two routes end differently.
 */
#include "frontend/menus.hpp"

#include <charconv>

#include "platform/core/log.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"
#include "platform/render/renderers.hpp"

bl::Ref<Menu> Menu::instance;
bl::Ref<GameUI> GameUI::instance;
bl::Ref<uimanager> uimanager::instance;

namespace {
// An unset reference is skipped, so a scene may leave out pages it does not have.
void setActive(bl::Ref<bl::GameObject>& go, bool on) {
  if (go) go->setActive(on);
}

void tapToPlay(bl::Ref<bl::GameObject>& menu, bl::Ref<bl::GameObject>& ingame) {
  setActive(menu, false);
  setActive(ingame, true);
  StaticVariables::_bTapToPlayUsed(true);
}

// When the active scene's name gives no successor, the error is logged and the player stays in the
// current scene.
void loadNextLevelScene() {
  const std::string next = nextLevelSceneName(bl::SceneManager::activeSceneName());
  if (next.empty()) {
    bl::Log::error("no next level after the scene '" + bl::SceneManager::activeSceneName() +
                   "': level scenes are named by their number");
    return;
  }
  bl::SceneManager::loadScene(next);
}
}  // namespace

std::string nextLevelSceneName(const std::string& active) {
  long long n = 0;
  const char* end = active.data() + active.size();
  auto [ptr, ec] = std::from_chars(active.data(), end, n);
  // The whole name must be a number: "7a" stops before the end, "abc" and an overflowing number
  // set ec, and a negative is refused. The upper limit also keeps n + 1 far from overflow. "007"
  // passes and leads to "8", so leading zeros are lost.
  if (active.empty() || ec != std::errc() || ptr != end || n < 0 || n > 1000000) return "";
  const std::string next = std::to_string(n + 1);
  // Only "40" wraps, since 40 + 1 gives "41"; a scene already named "41" goes on to "42".
  return next == "41" ? "1" : next;
}

// ---- Menu ----

const bl::TypeInfo& Menu::typeInfo() {
  // Built once, on the first call. The quoted names are what scene data and button bindings refer
  // to, so renaming a member is harmless only while its string stays the same.
  static const bl::TypeInfo info = bl::TypeBuilder<Menu>("Menu")
                                       .field("title", &Menu::title)
                                       .field("tapToStart", &Menu::tapToStart)
                                       .op("loadnextlevel", &Menu::loadnextlevel)
                                       .op("PrivacyPolicy", &Menu::PrivacyPolicy)
                                       .build();
  return info;
}

// Goes by scene index, so the scene's name does not matter and nothing here wraps back to level 1.
void Menu::loadnextlevel() { bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex() + 1); }

// ---- GameUI ----

const bl::TypeInfo& GameUI::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<GameUI>("GameUI")
                                       .field("menu", &GameUI::menu)
                                       .field("ingame", &GameUI::ingame)
                                       .field("levelfail", &GameUI::levelfail)
                                       .field("levelcomplete", &GameUI::levelcomplete)
                                       .field("coinspos", &GameUI::coinspos)
                                       .field("coinscount", &GameUI::coinscount)
                                       .op("TapToPlay", &GameUI::TapToPlay)
                                       .op("Restart", &GameUI::Restart)
                                       .op("Retry", &GameUI::Retry)
                                       .op("Next", &GameUI::Next)
                                       .op("LevelCompleted", &GameUI::LevelCompleted)
                                       .op("LevelFailed", &GameUI::LevelFailed)
                                       .op("ParticleEffect", &GameUI::ParticleEffect)
                                       .op("PrivacyPolicy", &GameUI::PrivacyPolicy)
                                       .build();
  return info;
}

void GameUI::awake() { bl::keepNewestInstance(instance, this); }

void GameUI::start() {
  // Setting the flag again inside TapToPlay changes nothing, as it is already true here.
  if (StaticVariables::_bTapToPlayUsed()) TapToPlay();
}

void GameUI::TapToPlay() { tapToPlay(menu, ingame); }
void GameUI::Restart() { bl::SceneManager::loadScene(bl::SceneManager::activeSceneName()); }
void GameUI::Retry() { Restart(); }
void GameUI::Next() { loadNextLevelScene(); }

void GameUI::LevelCompleted() {
  setActive(levelcomplete, true);
  // Hiding the other result page keeps the two from showing together if a failure was reported
  // earlier; LevelFailed does the reverse.
  setActive(levelfail, false);
  setActive(ingame, false);
  invoke(&GameUI::ParticleEffect, 0.5f);
}

void GameUI::LevelFailed() {
  setActive(levelcomplete, false);
  setActive(levelfail, true);
  setActive(ingame, false);
}

// ---- uimanager ----

const bl::TypeInfo& uimanager::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<uimanager>("uimanager")
                                       .field("col", &uimanager::col)
                                       .field("menu", &uimanager::menu)
                                       .field("ingame", &uimanager::ingame)
                                       .field("levelcomplete", &uimanager::levelcomplete)
                                       .field("NEXT", &uimanager::NEXT)
                                       .field("finishparticle", &uimanager::finishparticle)
                                       .op("TapToPlay", &uimanager::TapToPlay)
                                       .op("LevelCompleted", &uimanager::LevelCompleted)
                                       .op("LevelFailed", &uimanager::LevelFailed)
                                       .op("Restart", &uimanager::Restart)
                                       .op("levelfail_ads", &uimanager::levelfail_ads)
                                       .op("Next", &uimanager::Next)
                                       .op("NEXTLEVEL", &uimanager::NEXTLEVEL)
                                       .op("finishparticleeffect", &uimanager::finishparticleeffect)
                                       .op("PrivacyPolicy", &uimanager::PrivacyPolicy)
                                       .build();
  return info;
}

void uimanager::awake() { bl::keepNewestInstance(instance, this); }

void uimanager::start() {
  if (StaticVariables::_bTapToPlayUsed()) TapToPlay();
}

void uimanager::TapToPlay() { tapToPlay(menu, ingame); }

void uimanager::LevelCompleted() {
  setActive(levelcomplete, true);
  setActive(ingame, false);
  setActive(NEXT, true);
}

// This class has no page for a failure, so it only hides the two it may have shown.
void uimanager::LevelFailed() {
  setActive(levelcomplete, false);
  setActive(ingame, false);
}

// The failure is counted here and not in LevelFailed, so a failed level that is never restarted
// leaves the count as it was.
void uimanager::Restart() {
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneName());
  levelfail_ads();
}

void uimanager::levelfail_ads() {
  StaticVariables::_iLevelFailAds(saturatingAdd(StaticVariables::_iLevelFailAds(), 1, 0));
  // The stored count runs 0, 1, 2 and then back to 0 on the third call. Testing for 3 or more, not
  // exactly 3, also brings a larger stored value back into range.
  if (StaticVariables::_iLevelFailAds() >= 3) StaticVariables::_iLevelFailAds(0);
}

void uimanager::Next() { loadNextLevelScene(); }
void uimanager::NEXTLEVEL() { bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex() + 1); }

void uimanager::finishparticleeffect() {
  // The particle system is searched for at the time of the call; a scene without one simply plays
  // nothing.
  if (auto* ps = bl::findObjectOfType<bl::ParticleSystem>()) ps->play();
}
