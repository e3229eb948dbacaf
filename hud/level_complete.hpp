#pragma once
// The level-complete panel: names the level just completed and takes the
// player on to the next one. (The rewards, stars and fill bar come with the
// rest of the screen.)
#include <string>

#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"

class LevelComplete : public bl::Component {
  BL_COMPONENT(LevelComplete)
 public:
  static bl::Ref<LevelComplete> _instance;

  // Designer-set.
  bl::Ref<bl::Text> Text_LvlNum;
  bl::Ref<bl::Text> Text_TotalCoins;  // the coin balance

  void awake() override;
  void onEnable() override;

  // Bound to the panel's buttons with the button's name: only
  // "Btn_NextLevel" moves on.
  void OnBtnClick(const std::string& _str);
  void LoadLevel();
};
