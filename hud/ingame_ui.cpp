#include "hud/ingame_ui.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include "ads/ad_controller.hpp"
#include "ads/ad_manager.hpp"
#include "anim/page_anim_handler.hpp"
#include "audio/sound_manager.hpp"
#include "hud/level_complete.hpp"
#include "hud/timer_handler.hpp"
#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/input/pointer.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

bl::Ref<IngameUi> IngameUi::_instance;

namespace {
// From the win to the level-complete panel.
constexpr float kResultsDelay = 2;

// The line shown last and until when (the engine's clock): a restart reloads
// the interface, and the line goes on over the new attempt.
struct Notice {
  std::string line;
  double until = -1;
  const bl::Engine* engine = nullptr;  // the run it belongs to
} lastNotice;

double clockNow() { return bl::Engine::current().realTime(); }

// Switches a page on and animates it in, or animates it out, through its
// page transition when it has one.
void animate(bl::GameObject& page, bool in) {
  if (auto* handler = page.getComponent<PageAnimHandler>()) in ? handler->Call_TweenIn() : handler->Call_TweenOut();
}

void buttonSound() { SoundManager::play(&SoundManager::Sound_Button); }

// Stops every sound of the player, then starts `source` of it.
void pageSound(bl::Ref<bl::AudioSource> SoundManager::*source) {
  if (SoundManager* sm = SoundManager::live()) {
    sm->StopAllSounds();
    SoundManager::play(source);
  }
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
                                       .field("Btn_Retry", &IngameUi::Btn_Retry)
                                       .field("Btn_Skip", &IngameUi::Btn_Skip)
                                       .field("Obj_Settings", &IngameUi::Obj_Settings)
                                       .field("Obj_MagicCards", &IngameUi::Obj_MagicCards)
                                       .field("Obj_NewSkin", &IngameUi::Obj_NewSkin).required()
                                       .field("Obj_Garage", &IngameUi::Obj_Garage)
                                       .field("Obj_BonusLC", &IngameUi::Obj_BonusLC)
                                       .field("bonusCollectedcoins_text", &IngameUi::bonusCollectedcoins_text)
                                       .field("Obj_LevelSelect", &IngameUi::Obj_LevelSelect)
                                       .field("Perfecttitle", &IngameUi::Perfecttitle).required()
                                       .field("lvl1helphand", &IngameUi::lvl1helphand).required()
                                       .field("Obj_Notice", &IngameUi::Obj_Notice)
                                       .field("Text_Notice", &IngameUi::Text_Notice)
                                       .field("PrivacyPolicy", &IngameUi::PrivacyPolicy)
                                       .field("peff", &IngameUi::peff)
                                       .field("peff2", &IngameUi::peff2)
                                       .op("Levelcomplete", &IngameUi::Levelcomplete)
                                       .op("Call_LF", &IngameUi::Call_LF)
                                       .op("Call_Settings", &IngameUi::Call_Settings)
                                       .op("Call_MagicCardsPage", &IngameUi::Call_MagicCardsPage)
                                       .op("Call_LevelSelect", &IngameUi::Call_LevelSelect)
                                       .op("Call_NewSkinPage", &IngameUi::Call_NewSkinPage)
                                       .op("Call_Garage", &IngameUi::Call_Garage)
                                       .op("Call_PrivacyPolicy", &IngameUi::Call_PrivacyPolicy)
                                       .op("Call_BonusLCPage", &IngameUi::Call_BonusLCPage)
                                       .op("Watchvideo_Claimcoins", &IngameUi::Watchvideo_Claimcoins)
                                       .op("Claimcoins", &IngameUi::Claimcoins)
                                       .op("Close_BonusLCPage", &IngameUi::Close_BonusLCPage)
                                       .op("SkipLevel", &IngameUi::SkipLevel)
                                       .op("Call_SkipLevelSuccess", &IngameUi::Call_SkipLevelSuccess)
                                       .op("onNextButtonPress", &IngameUi::onNextButtonPress)
                                       .op("NextButton", &IngameUi::NextButton)
                                       .op("menuNext", &IngameUi::menuNext)
                                       .op("peffect", &IngameUi::peffect)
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
  coins = StaticVariables::_iLevelCoinsStart();
  const int level = GameManager::playedLevel();
  LevelText->text = "LEVEL " + std::to_string(level);
  if (level == 1) lvl1helphand->setActive(true);
  showLevelCoins();
  if (lastNotice.engine == &bl::Engine::current() && clockNow() < lastNotice.until)
    showNotice(lastNotice.line, lastNotice.until);
  if (LevelFlow* flow = GameManager::flowOf()) {
    flow->coins = coins;
    flow->coinCounter = coinspos;
    flow->listen(*this, [this](const LevelEvent& e) { hear(e); });
  }
  // A skip waits only for the video it asked for, in this attempt: one left
  // waiting by an earlier attempt or run is over.
  if (StaticVariables::_bSkipWaiting()) StaticVariables::_bSkipWaiting(false);
  if (AdController_Single* ads = AdController_Single::live())
    ads->listenRewarded(*this, [this](const RewardedResult& r) { hear(r); });
}

void IngameUi::showNotice(const std::string& line, double until) {
  lastNotice = {line, until, &bl::Engine::current()};
  if (!Obj_Notice) return;
  if (Text_Notice) Text_Notice->text = line;
  Obj_Notice->setActive(true);
}

void IngameUi::update() {
  if (Obj_Notice && Obj_Notice->activeSelf() && clockNow() >= lastNotice.until) Obj_Notice->setActive(false);
  // The first touch of level 1 puts the help hand away.
  if (lvl1helphand && lvl1helphand->activeSelf() && bl::Pointer::held()) {
    const LevelFlow* flow = GameManager::flowOf();
    if (flow && flow->playing()) lvl1helphand->setActive(false);
  }
}

void IngameUi::hear(const LevelEvent& e) {
  switch (e.kind) {
    case LevelEvent::Kind::Won:
      Perfecttitle->setActive(true);
      if (GameManager::offersNewCar(GameManager::playedLevel()))
        Call_NewSkinPage(true);
      else
        invoke(&IngameUi::Levelcomplete, kResultsDelay);
      break;
    case LevelEvent::Kind::Failed: invoke(&IngameUi::Call_LF, e.delay); break;
    case LevelEvent::Kind::Notice: showNotice(e.text, clockNow() + kNoticeSeconds); break;
    case LevelEvent::Kind::CoinsChanged:
      coins = e.count;
      showLevelCoins();
      break;
    default: break;
  }
}

void IngameUi::hear(const RewardedResult& r) {
  if (!skipWaiting_ || r.trigger != AdController_Single::kSkipLevelTrigger) return;
  skipWaiting_ = false;
  StaticVariables::_bSkipWaiting(false);
  if (r.earned) Call_SkipLevelSuccess();
}

void IngameUi::showLevelCoins() {
  // The level's own coins, not the balance: they are the bonus page's to give.
  coinscount->text = "+" + std::to_string(coins);
}

void IngameUi::Levelcomplete() {
  // The road's coins come first, on their own page.
  if (!bonusShown_ && coins > 0 && Obj_BonusLC) {
    Call_BonusLCPage();
    return;
  }
  bl::Log::info("---- RatePopUpFinished");
  closePagesOverLevel();
  PlayareaUI->setActive(false);
  Levelcompletepanel->setActive(true);
  animate(*Levelcompletepanel, true);
  const int before = StaticVariables::_iUnlockedLevels();
  const PlayerProgress now = applyProgress(GameManager::levelCount(), ProgressStep::Win, GameManager::playedLevel());
  if (now.unlocked != before) bl::Log::error("---- Unlocked Level ::: " + std::to_string(now.unlocked));
}

void IngameUi::Call_LF() {
  // Cars thrown by a crash may touch again and call this once more; the
  // page's reason line and buttons are settled by the first call.
  if (!Obj_LF->activeSelf()) {
    setUpFailPage();
    closePagesOverLevel();
  }
  Obj_LF->setActive(true);
  animate(*Obj_LF, true);
  if (SoundManager* sm = SoundManager::live()) {
    sm->stopAllButMusic();  // a retry takes the track up where it is
    sm->Play_FailSound();
  }
}

void IngameUi::setUpFailPage() {
  if (Text_FailReason) {
    const LevelFlow* flow = GameManager::flowOf();
    std::string why = flow ? flow->reason : std::string();
    if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    Text_FailReason->text = why.empty() ? "" : why + ".";
  }
  // A skip moves on only from the unlocked level (Call_SkipLevelSuccess): from
  // a level replayed through the level select the button would play a video
  // for nothing, or move to the level after the unlocked one.
  if (Btn_Skip && Btn_Retry) {
    const bool canSkip = StaticVariables::_iSelectedLevel() == StaticVariables::_iUnlockedLevels();
    Btn_Skip->setActive(canSkip);
    if (!canSkip) Btn_Retry->anchoredPosition.x = 0;
  }
}

void IngameUi::Call_Settings(bool _status) { showOverLevel(Obj_Settings, _status); }

void IngameUi::Call_Garage(bool _status) { showOverLevel(Obj_Garage, _status); }

void IngameUi::Call_LevelSelect(bool _status) { showOverLevel(Obj_LevelSelect, _status); }

void IngameUi::Call_PrivacyPolicy(bool _status) {
  // Opened from the settings page, which already holds the level.
  buttonSound();
  if (!PrivacyPolicy) return;
  PrivacyPolicy->setActive(_status);
  animate(*PrivacyPolicy, _status);
}

void IngameUi::showOverLevel(bl::Ref<bl::GameObject>& page, bool open) {
  // Once the level is decided nothing opens over it: a win's reward and
  // unlock come with the level-complete panel, a failure with its page.
  const LevelFlow* flow = GameManager::flowOf();
  if (open && flow && !flow->playing()) return;
  buttonSound();
  if (!page) return;
  holdLevel(open);
  page->setActive(open);
  animate(*page, open);
}

void IngameUi::closePagesOverLevel() {
  // A page opened while the cars still drove gives way to the outcome's page.
  for (bl::Ref<bl::GameObject>* page : {&Obj_Settings, &Obj_Garage, &Obj_LevelSelect})
    if (*page && (*page)->activeSelf()) {
      holdLevel(false);
      (*page)->setActive(false);
    }
  if (PrivacyPolicy && PrivacyPolicy->activeSelf()) PrivacyPolicy->setActive(false);
}

void IngameUi::holdLevel(bool open) {
  // The page's backdrop takes the presses, so no path starts through it; the
  // timer is held here. Only a timer this interface held is let go again: a
  // finished level's timer stays stopped.
  TimerHandler* timer = TimerHandler::_instance.get();
  if (!timer) return;
  if (open && timer->TimerCanRun) {
    const LevelFlow* flow = GameManager::flowOf();
    if (flow && !flow->playing()) return;
    timer->TimerCanRun = false;
    timerHeld_ = true;
  } else if (!open && timerHeld_) {
    timerHeld_ = false;
    const LevelFlow* flow = GameManager::flowOf();
    if (!flow || flow->playing()) timer->TimerCanRun = true;
  }
}

void IngameUi::Call_MagicCardsPage(bool _status) {
  if (!Obj_MagicCards) return;
  Obj_MagicCards->setActive(_status);
  if (_status) return;
  if (SoundManager* sm = SoundManager::live()) sm->StopAllSounds();
  // The panel under the room showed the balance before the prizes.
  if (LevelComplete* lc = LevelComplete::_instance.get())
    if (lc->Text_TotalCoins) lc->Text_TotalCoins->text = std::to_string(StaticVariables::_iTotalCoins());
}

void IngameUi::Call_NewSkinPage(bool _status) {
  // The offer's time is not the level's: the stars count the drive only.
  if (_status)
    if (TimerHandler* timer = TimerHandler::_instance.get()) timer->TimerCanRun = false;
  pageSound(&SoundManager::Sound_MagicCardsEntry);
  Obj_NewSkin->setActive(_status);
  if (_status) animate(*Obj_NewSkin, true);
  else Levelcomplete();
}

void IngameUi::Call_BonusLCPage() {
  if (!Obj_BonusLC) return;
  bonusShown_ = true;
  // Its wait is not the level's time.
  if (TimerHandler* timer = TimerHandler::_instance.get()) timer->TimerCanRun = false;
  closePagesOverLevel();
  Obj_BonusLC->setActive(true);
  animate(*Obj_BonusLC, true);
  PlayareaUI->setActive(false);
  if (bonusCollectedcoins_text) bonusCollectedcoins_text->text = "+" + std::to_string(coins);
}

void IngameUi::Claimcoins() {
  if (bonusClaimed_) return;
  buttonSound();
  claimBonus(coins);
}

void IngameUi::Watchvideo_Claimcoins() {
  if (bonusClaimed_) return;
  buttonSound();
  // The claim comes at once, whatever becomes of the video.
  if (AdManager* ads = AdManager::Instance()) ads->ShowRewarded();
  Call_Claimcaoins();
}

void IngameUi::Call_Claimcaoins() {
  if (bonusClaimed_) return;
  const long long times = static_cast<long long>(kVideoBonusTimes) * coins;
  claimBonus(static_cast<int>(std::min<long long>(times, std::numeric_limits<int>::max())));
}

void IngameUi::claimBonus(int amount) {
  // What the page shows is what the balance gains.
  bonusClaimed_ = true;
  StaticVariables::_iTotalCoins(saturatingAdd(StaticVariables::_iTotalCoins(), amount));
  if (bonusCollectedcoins_text) bonusCollectedcoins_text->text = "+" + std::to_string(amount);
  invoke(&IngameUi::Close_BonusLCPage, 1);
}

void IngameUi::Close_BonusLCPage() {
  if (Obj_BonusLC) Obj_BonusLC->setActive(false);
  Levelcomplete();
}

void IngameUi::SkipLevel() {
  buttonSound();
  // The skip waits for the ad controller: the next rewarded ad it sees closed,
  // watched to its end, completes it. Without a controller nothing happens.
  AdController_Single* ads = AdController_Single::live();
  if (!ads) return;
  const bool ready = ads->rewardedAdReady();
  // The skip waits for this video alone; without one nothing waits, and the
  // player is told where they are looking.
  if (ready) {
    skipWaiting_ = true;
    StaticVariables::_bSkipWaiting(true);
  }
  ads->ShowRewardedAdFor(AdController_Single::kSkipLevelTrigger);
  if (!ready && Text_FailReason) Text_FailReason->text = kNoVideo;
}

void IngameUi::Call_SkipLevelSuccess() {
  bl::Log::info("----- Watch to Skip");
  const PlayerProgress before = storedProgress();
  const PlayerProgress after = advance(before, GameManager::levelCount(), ProgressStep::Skip, before.selected);
  if (after == before) return;  // a replayed level is not skipped
  storeProgress(ProgressStep::Skip, before, after);
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneName());
  bl::Log::info("<color=cyan> ---- Unlocked Levels:::: </color>" + std::to_string(StaticVariables::_iUnlockedLevels()));
}

void IngameUi::onRetryButtonPress() {
  buttonSound();
  // The same level again, from a clean scene.
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex());
  if (AdManager* ads = AdManager::Instance()) ads->ShowInterstitial();
}

void IngameUi::RestartLevel() {
  if (GameManager* gm = GameManager::_instance.get())
    if (gm->m_GameState != GameManager::e_GameState::GamePlay) return;  // the pages over the level decide now
  buttonSound();
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex());
}

void IngameUi::NextButton() {
  StaticVariables::_iLevelCounter(saturatingAdd(StaticVariables::_iLevelCounter(), 1, 1));
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex() + 1);
}

void IngameUi::menuNext() {
  bl::SceneManager::loadScene(StaticVariables::_iLevelCounterOr(2));
  if (PrivacyPolicy) PrivacyPolicy->setActive(false);
}

void IngameUi::peffect() {
  if (peff) peff->play();
  if (peff2) peff2->play();
}
