#pragma once
// The interface of the gameplay scene: level number, the level's coin count,
// and the pages over the level (complete, fail, settings, chest room, new car,
// bonus).
#include <string>

#include "platform/core/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderers.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"

struct LevelEvent;
struct RewardedResult;

class IngameUi : public bl::Component {
  BL_COMPONENT(IngameUi)
 public:
  // What the fail page says when SKIP finds no video to play.
  static constexpr const char* kNoVideo = "No video to watch yet. Try SKIP again in a moment.";
  static bl::Ref<IngameUi> _instance;

  int coins = 0;  // coins collected in this level
  bl::Ref<bl::Camera> cam;

  // Designer-set.
  bl::Ref<bl::GameObject> PlayareaUI;
  bl::Ref<bl::Text> LevelText;
  bl::Ref<bl::Text> coinscount;
  bl::Ref<bl::GameObject> coinspos;
  bl::Ref<bl::GameObject> Levelcompletepanel;
  bl::Ref<bl::GameObject> Obj_LF;
  bl::Ref<bl::Text> Text_FailReason;  // the fail page's line on what went wrong
  // The fail page's two buttons: a replayed level cannot be skipped, so its
  // page offers the retry alone, in the middle.
  bl::Ref<bl::RectLayout> Btn_Retry;
  bl::Ref<bl::GameObject> Btn_Skip;
  bl::Ref<bl::GameObject> Obj_Settings;
  bl::Ref<bl::GameObject> Obj_MagicCards;
  bl::Ref<bl::GameObject> Obj_NewSkin;
  bl::Ref<bl::GameObject> Obj_Garage;
  bl::Ref<bl::GameObject> Obj_BonusLC;
  bl::Ref<bl::GameObject> Obj_LevelSelect;  // the level-select page
  bl::Ref<bl::Text> bonusCollectedcoins_text;
  bl::Ref<bl::GameObject> Perfecttitle;
  bl::Ref<bl::GameObject> lvl1helphand;
  // A short line on what just happened, where no page says it (an obstacle
  // hit); it stays up a moment, across the restart it may cause.
  bl::Ref<bl::GameObject> Obj_Notice;
  bl::Ref<bl::Text> Text_Notice;
  static constexpr double kNoticeSeconds = 2.5;
  bl::Ref<bl::GameObject> PrivacyPolicy;
  bl::Ref<bl::ParticleSystem> peff, peff2;

  void awake() override;
  void start() override;
  void update() override;

  void Levelcomplete();
  void Call_LF();
  void Call_Settings(bool _status);
  void Call_MagicCardsPage(bool _status);
  // Opens or closes the level-select page; the level's timer waits while it is open.
  void Call_LevelSelect(bool _status);
  void Call_NewSkinPage(bool _status);
  // Opens or closes the garage, as Call_Settings does the settings.
  void Call_Garage(bool _status);
  // The privacy notice, opened from the settings page.
  void Call_PrivacyPolicy(bool _status);
  // Opens the bonus page of the coins collected on the road; a level completed
  // with coins shows it before the level-complete panel.
  void Call_BonusLCPage();
  // The bonus page's two claims: the coins collected, or kVideoBonusTimes
  // times them for a rewarded video. What the page shows is what the balance
  // gains, once.
  static constexpr int kVideoBonusTimes = 5;
  void Claimcoins();
  void Watchvideo_Claimcoins();
  void Close_BonusLCPage();
  void SkipLevel();
  void Call_SkipLevelSuccess();
  void onRetryButtonPress();
  void onNextButtonPress() {}
  void NextButton();
  void menuNext();
  void peffect();
  // The heads-up restart button: the same level again at once, no advertisement.
  void RestartLevel();

 private:
  void hear(const LevelEvent& e);
  void showLevelCoins();
  void hear(const RewardedResult& r);
  // A skip asked for its video, which has not closed yet.
  bool skipWaiting_ = false;
  bool bonusShown_ = false, bonusClaimed_ = false;
  void showNotice(const std::string& line, double until);
  void claimBonus(int amount);
  void Call_Claimcaoins();
  // The fail page's reason line and buttons, as it opens.
  void setUpFailPage();
  void closePagesOverLevel();
  // A page over a level being played holds its timer until it closes.
  void holdLevel(bool open);
  // Settings, garage, level select: a page over a level being played holds it.
  void showOverLevel(bl::Ref<bl::GameObject>& page, bool open);
  bool timerHeld_ = false;
};
