#pragma once
// The level-complete panel. Switched on when a level is won, it stops the
// level timer, adds the level reward and the timer reward to the coin balance
// at once, shows one to three stars by the time taken, counts the rewards up
// on screen and moves the fill bar on; a full bar opens the chest room. Its
// NEXT button goes on to the highest unlocked level.
//
// Star bands: below 15 s three stars, from 15 s (15 itself included) to below
// 20 s two, 20 s or more one. The best count of each level is kept in the
// store and only ever raised.
#include <memory>
#include <string>
#include <vector>

#include "hud/ingame_ui.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/routine.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"

class LevelComplete : public bl::Component {
  BL_COMPONENT(LevelComplete)
 public:
  static bl::Ref<LevelComplete> _instance;

  // Designer-set.
  bl::Ref<bl::Text> Text_LvlNum;
  bl::Ref<bl::Text> Text_LvlRew, Text_TimerRew, Text_TotalRew;
  bl::Ref<bl::Text> Text_TotalCoins;
  bl::Ref<bl::Image> _IfillImage;
  bl::Ref<bl::Text> Text_fillamount;
  bl::Ref<bl::Animator> Fill_Group;
  std::vector<bl::Ref<bl::GameObject>> _gStars;  // first to third
  bl::Ref<bl::AudioSource> Sound_Star;
  std::vector<std::shared_ptr<bl::AudioClip>> Audio_Stars;  // first to third
  // A short tick played while the total counts up (with a sound player only).
  bl::Ref<bl::AudioSource> Sound_CoinTick;

  // Run-time.
  bl::Ref<IngameUi> ui;
  float _temp = 0;         // fill fraction before this level
  float _ffillamount = 0;  // after it, at most 1
  int _iStars = 0;
  int _iLvlRew = 0, _iTimerRew = 0, _iTotalRew = 0;

  // The fill bar in percent, under "FillVal": grows with every completed
  // level, back to 0 when the chest room opens.
  static float _fFillVal();
  static void _fFillVal(float v);

  // The reward rules, shared with what checks the garage's prices against
  // them. The level reward is a whole number from kLevelRewardLow to
  // kLevelRewardHigh (both included) times the level number; the bar fills by
  // kEarlyFillStep below level kEarlyFillLevels, then by a whole number from
  // kFillStepLow to kFillStepHigh.
  static constexpr int kLevelRewardLow = 75, kLevelRewardHigh = 124;
  static constexpr int kEarlyFillLevels = 10, kEarlyFillStep = 12;
  static constexpr int kFillStepLow = 18, kFillStepHigh = 29;

  // Stars, timer reward and log line for a level that took `seconds`.
  struct Award {
    int stars, timerReward;
    const char* log;
  };
  static Award awardFor(float seconds);

  void awake() override;
  void onEnable() override;

  // Bound to the panel's buttons with the button's name: only
  // "Btn_NextLevel" moves on.
  void OnBtnClick(const std::string& _str);
  void LoadLevel();

  // Called back by name (scheduled calls and tweens).
  void Activefill();
  void Call_MagicCardsanim();
  void Show_MagicCards();
  void Update_LvlRew(int _val);
  void Update_TimerRew(int _val);
  void Update_TotalRew(int _val);
  void Update_FillBat(float _val);

 private:
  void Results();
  void Check_Stars();
  bl::Routine Play_StarSound(float _delay);
  int ticked_ = 0;  // coin ticks played in this count-up
};
