/*
 * Shows the number of the level just played whenever the panel is enabled, and takes the player on
 * by storing a new selected level and reloading the active scene. The choice travels through
 * StaticVariables alone: LoadLevel() writes it there, and the game manager of the reloaded scene
 * reads it back.
 */
#include "hud/level_complete.hpp"

#include "ads/ad_manager.hpp"
#include "audio/sound_manager.hpp"
#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "progress/static_variables.hpp"

bl::Ref<LevelComplete> LevelComplete::_instance;

const bl::TypeInfo& LevelComplete::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<LevelComplete>("LevelComplete")
                                       .field("Text_LvlNum", &LevelComplete::Text_LvlNum)
                                       .field("Text_TotalCoins", &LevelComplete::Text_TotalCoins)
                                       .op("OnBtnClick", &LevelComplete::OnBtnClick)
                                       .op("LoadLevel", &LevelComplete::LoadLevel)
                                       .build();
  return info;
}

void LevelComplete::awake() { bl::keepFirstInstance(_instance, this); }

void LevelComplete::onEnable() {
  // Asks for the level that was built and not the stored number; the two differ when the stored
  // one has no layout.
  if (Text_LvlNum) Text_LvlNum->text = "LEVEL " + std::to_string(GameManager::playedLevel());
}

void LevelComplete::OnBtnClick(const std::string& _str) {
  SoundManager::play(&SoundManager::Sound_Button);
  if (_str != "Btn_NextLevel") return;
  const int levels = GameManager::levelCount();
  // After the last level the game starts again at level 1.
  if (StaticVariables::_iSelectedLevel() >= levels) StaticVariables::_iUnlockedLevels(1);
  // Comes after the reset above, because LoadLevel() copies the unlocked level into the selected
  // one.
  LoadLevel();
  if (AdManager* ads = AdManager::Instance()) ads->ShowInterstitial();
}

void LevelComplete::LoadLevel() {
  StaticVariables::_iSelectedLevel(StaticVariables::_iUnlockedLevels());
  bl::Log::info("---- Next Level:::: " + std::to_string(StaticVariables::_iSelectedLevel()));
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneName());
}
