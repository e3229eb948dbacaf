#include "hud/ingame_ui.hpp"

#include <cctype>

#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"
#include "progress/static_variables.hpp"

bl::Ref<IngameUi> IngameUi::_instance;

namespace {
// The level of this attempt, as the game manager built it; the stored
// selection when the scene has no game manager.
int playedLevel() {
  if (GameManager* gm = GameManager::_instance.get()) return gm->level();
  return StaticVariables::_iSelectedLevel();
}
}  // namespace

const bl::TypeInfo& IngameUi::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<IngameUi>("IngameUi")
                                       .field("PlayareaUI", &IngameUi::PlayareaUI).required()
                                       .field("LevelText", &IngameUi::LevelText).required()
                                       .field("coinscount", &IngameUi::coinscount).required()
                                       .field("coinspos", &IngameUi::coinspos).required()
                                       .field("Levelcompletepanel", &IngameUi::Levelcompletepanel).required()
                                       .field("Obj_LF", &IngameUi::Obj_LF).required()
                                       .field("Text_FailReason", &IngameUi::Text_FailReason)
                                       .field("Obj_Settings", &IngameUi::Obj_Settings)
                                       .field("Obj_MagicCards", &IngameUi::Obj_MagicCards)
                                       .field("Obj_NewSkin", &IngameUi::Obj_NewSkin).required()
                                       .field("Obj_BonusLC", &IngameUi::Obj_BonusLC)
                                       .field("bonusCollectedcoins_text", &IngameUi::bonusCollectedcoins_text)
                                       .field("Perfecttitle", &IngameUi::Perfecttitle).required()
                                       .field("lvl1helphand", &IngameUi::lvl1helphand).required()
                                       .field("PrivacyPolicy", &IngameUi::PrivacyPolicy)
                                       .op("Levelcomplete", &IngameUi::Levelcomplete)
                                       .op("Call_LF", &IngameUi::Call_LF)
                                       .op("Update_Keys", &IngameUi::Update_Keys)
                                       .op("Call_NewSkinPage", &IngameUi::Call_NewSkinPage)
                                       .op("onRetryButtonPress", &IngameUi::onRetryButtonPress)
                                       .op("RestartLevel", &IngameUi::RestartLevel)
                                       .build();
  return info;
}

void IngameUi::awake() { bl::keepFirstInstance(_instance, this); }

void IngameUi::start() {
  cam = bl::findObjectOfType<bl::Camera>();
  auto& rnd = bl::Engine::current().random();
  const float red = rnd.value();  // red is drawn first
  cam->backgroundColor = bl::Color(red, 0.9f, rnd.value(), 1);
  coins = bl::Prefs::getInt("Coins - ", 0);
  const int level = playedLevel();
  LevelText->text = "LEVEL " + std::to_string(level);
  if (level == 1) lvl1helphand->setActive(true);
}

void IngameUi::Levelcomplete() {
  bl::Log::info("---- RatePopUpFinished");
  PlayareaUI->setActive(false);
  Levelcompletepanel->setActive(true);
  GameManager* gm = GameManager::_instance.get();
  const int level = playedLevel();
  const int levels = gm ? static_cast<int>(gm->mlist_Levels.size()) : 0;
  if (level < levels && level == StaticVariables::_iUnlockedLevels()) {
    StaticVariables::_iUnlockedLevels(StaticVariables::_iUnlockedLevels() + 1);
    bl::Log::error("---- Unlocked Level ::: " + std::to_string(StaticVariables::_iUnlockedLevels()));
  }
}

void IngameUi::Call_LF() {
  if (Text_FailReason) {
    GameManager* gm = GameManager::_instance.get();
    std::string why = gm ? gm->failReason : std::string();
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    Text_FailReason->text = why.empty() ? "" : why + ".";
  }
  Obj_LF->setActive(true);
}

void IngameUi::Call_NewSkinPage(bool _status) {
  Obj_NewSkin->setActive(_status);
  if (!_status) Levelcomplete();
}

void IngameUi::onRetryButtonPress() {
  // The same level again, from a clean scene.
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex());
}

void IngameUi::RestartLevel() {
  if (GameManager* gm = GameManager::_instance.get())
    if (gm->m_GameState != GameManager::e_GameState::GamePlay) return;  // the pages over the level decide now
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex());
}
