/*
 * Settles a won level as the panel is switched on, then plays the result out on screen. Results
 * works out and stores the new fill, the best stars and the coins in one go; the count-ups, star
 * pops and bar movement after it only show numbers already fixed in the members. A full bar also
 * leads through Call_MagicCardsanim to Show_MagicCards, which empties the stored bar and opens the
 * chest room. The NEXT button saves the progress and loads the scene again.
 */
#include "hud/level_complete.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdint>

#include "ads/ad_manager.hpp"
#include "anim/page_anim_handler.hpp"
#include "audio/sound_manager.hpp"
#include "hud/timer_handler.hpp"
#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/tween/value_tweens.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

bl::Ref<LevelComplete> LevelComplete::_instance;

const bl::TypeInfo& LevelComplete::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<LevelComplete>("LevelComplete")
                                       .field("Text_LvlNum", &LevelComplete::Text_LvlNum)
                                       .field("Text_LvlRew", &LevelComplete::Text_LvlRew)
                                       .field("Text_TimerRew", &LevelComplete::Text_TimerRew)
                                       .field("Text_TotalRew", &LevelComplete::Text_TotalRew)
                                       .field("Text_TotalCoins", &LevelComplete::Text_TotalCoins)
                                       .field("_IfillImage", &LevelComplete::_IfillImage)
                                       .field("Text_fillamount", &LevelComplete::Text_fillamount)
                                       .field("Fill_Group", &LevelComplete::Fill_Group)
                                       .field("_gStars", &LevelComplete::_gStars)
                                       .field("Sound_Star", &LevelComplete::Sound_Star)
                                       .field("Audio_Stars", &LevelComplete::Audio_Stars)
                                       .field("Sound_CoinTick", &LevelComplete::Sound_CoinTick)
                                       .check([](LevelComplete& lc, bl::Validation& v) {
                                         // awardFor gives at most three stars and Play_StarSound
                                         // asks for clips 0 to 2, so a fourth entry could not be
                                         // used.
                                         if (lc._gStars.size() > 3) v.fail("_gStars", "at most 3 stars");
                                         if (lc.Audio_Stars.size() > 3) v.fail("Audio_Stars", "at most 3 clips");
                                       })
                                       .op("OnBtnClick", &LevelComplete::OnBtnClick)
                                       .op("LoadLevel", &LevelComplete::LoadLevel)
                                       .op("Activefill", &LevelComplete::Activefill)
                                       .op("Call_MagicCardsanim", &LevelComplete::Call_MagicCardsanim)
                                       .op("Show_MagicCards", &LevelComplete::Show_MagicCards)
                                       .op("Update_LvlRew", &LevelComplete::Update_LvlRew)
                                       .op("Update_TimerRew", &LevelComplete::Update_TimerRew)
                                       .op("Update_TotalRew", &LevelComplete::Update_TotalRew)
                                       .op("Update_FillBat", &LevelComplete::Update_FillBat)
                                       .build();
  return info;
}

namespace {
// A float in the seven digits it holds, without trailing zeros: whole values
// show no decimals ("60", not the "60.000004" that 0.6f * 100 reads back as),
// fractions their short form ("0.12").
std::string shortest(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

// Coin ticks across the count-up of the total: sparse enough that each one
// is heard.
constexpr int kCoinTicks = 6;
}  // namespace

float LevelComplete::_fFillVal() { return StaticVariables::_fFillVal(); }
void LevelComplete::_fFillVal(float v) { StaticVariables::_fFillVal(v); }

// The bands are tested from the quickest up, so each test can take it that the ones before it
// failed: 19.9 s gives two stars and 50 coins, 20 s gives one star and 25.
LevelComplete::Award LevelComplete::awardFor(float seconds) {
  // Exactly 15 s is no longer quick: two stars.
  if (seconds < 15) return {3, 100, "---- Got 3 Stars"};
  if (seconds < 20) return {2, 50, "------ Got 2 Stars"};
  return {1, 25, "------ Got 1 Star"};
}

void LevelComplete::awake() { bl::keepFirstInstance(_instance, this); }

// Every enabling runs Results and pays the rewards again, so the panel must be switched on once
// per win.
void LevelComplete::onEnable() {
  bl::keepFirstInstance(_instance, this);
  // Read before Results overwrites the stored percentage. With 24 stored and a step of 12, _temp
  // stays at 0.24 and _ffillamount becomes 0.36, the two ends of the movement in Activefill.
  _temp = _fFillVal() / 100;
  bl::Log::info("---- Old Val :::: " + shortest(_temp));
  // The bar shows what was filled before until it moves on.
  if (_IfillImage) _IfillImage->fillAmount = _temp;
  if (Text_LvlNum) Text_LvlNum->text = "LEVEL " + std::to_string(GameManager::playedLevel());
  // Stopped before Results reads TimeInSec, so that the stars go by the time of the win.
  if (TimerHandler* timer = TimerHandler::_instance.get()) timer->TimerCanRun = false;
  Results();
  if (SoundManager* sm = SoundManager::live()) {
    sm->StopAllSounds();
    SoundManager::play(&SoundManager::Sound_LC);
  }
}

void LevelComplete::Results() {
  ui = IngameUi::_instance.get();
  const int level = GameManager::playedLevel();
  auto& rnd = bl::Engine::current().random();

  const int step = level < kEarlyFillLevels ? kEarlyFillStep : rnd.range(kFillStepLow, kFillStepHigh + 1);
  _fFillVal(saturatingAdd(_fFillVal(), static_cast<float>(step), 0.0f, StaticVariables::kMostFill));
  _ffillamount = _fFillVal() / 100;
  // Eight early levels bring an empty bar to 96 and the ninth fills it. The fraction is cut to 1
  // so that the text says 100% and the image is not filled past its end.
  if (_ffillamount >= 1) {
    _ffillamount = 1;
    // Counted from now, the bar moves from 1 s to 2 s, the chest animation starts at 1.5 s and the
    // chest room opens at 2.8 s.
    invoke(&LevelComplete::Call_MagicCardsanim, 1.5f);
  }
  bl::Log::info("----- FillAmount :::: " + shortest(_ffillamount));
  if (Text_fillamount) Text_fillamount->text = shortest(_ffillamount * 100) + "%";
  invoke(&LevelComplete::Activefill, 1);

  _iLvlRew = rnd.range(kLevelRewardLow, kLevelRewardHigh + 1) * level;
  const TimerHandler* timer = TimerHandler::_instance.get();
  // Without a timer the time counts as 0 s, which earns three stars and 100 coins.
  const Award award = awardFor(timer ? timer->TimeInSec : 0);
  _iTimerRew = award.timerReward;
  bl::Log::info(award.log);
  _iStars = award.stars;
  if (_iStars > StaticVariables::_iBestStars(level)) StaticVariables::_iBestStars(level, _iStars);
  Check_Stars();

  _iTotalRew = _iLvlRew + _iTimerRew;
  // Paid in full here, before the count-up starts, so leaving the panel early loses nothing.
  // Text_TotalCoins shows the new balance at once.
  StaticVariables::_iTotalCoins(saturatingAdd(StaticVariables::_iTotalCoins(), _iTotalRew, 0));
  if (Text_TotalCoins) Text_TotalCoins->text = std::to_string(StaticVariables::_iTotalCoins());

  ticked_ = 0;
  bl::ValueTweens& tweens = bl::valueTweens();
  // Each count-up starts shortly before the last one ends: level 0 to 0.5 s, timer 0.4 to 0.9 s,
  // total 0.8 to 1.3 s.
  tweens.value(*this, 0.0f, static_cast<float>(_iLvlRew), 0.5f).setEase(bl::Ease::Linear).onUpdate(&LevelComplete::Update_LvlRew);
  tweens.value(*this, 0.0f, static_cast<float>(_iTimerRew), 0.5f)
      .setDelay(0.4f)
      .setEase(bl::Ease::Linear)
      .onUpdate(&LevelComplete::Update_TimerRew);
  tweens.value(*this, 0.0f, static_cast<float>(_iTotalRew), 0.5f)
      .setDelay(0.8f)
      .setEase(bl::Ease::Linear)
      .onUpdate(&LevelComplete::Update_TotalRew);
}

// Switches on the earned stars only. The others are left as they are, so the scene must hold them
// hidden. A short list or an empty slot costs its star picture, but the sounds still go by
// _iStars.
void LevelComplete::Check_Stars() {
  const int shown = std::min(_iStars, static_cast<int>(_gStars.size()));
  for (int i = 0; i < shown; ++i) {
    bl::GameObject* star = _gStars[static_cast<std::size_t>(i)].get();
    if (!star) continue;
    star->setActive(true);
    // Each star pops in from nothing, one after another.
    star->transform().setLocalScale({0, 0, 0});
    bl::valueTweens()
        .scale(*star, {1, 1, 1}, 0.5f)
        .setDelay(0.25f + 0.5f * static_cast<float>(i))
        .setEase(bl::Ease::OutBounce);
  }
  startRoutine(Play_StarSound(0.25f));
}

// The waits add up to 0.25, 0.75 and 1.25 s, the delays of the star tweens in Check_Stars; change
// both together. A missing clip is passed over without shifting the later ones.
bl::Routine LevelComplete::Play_StarSound(float _delay) {
  auto playClip = [this](std::size_t i) {
    if (Sound_Star && i < Audio_Stars.size() && Audio_Stars[i]) Sound_Star->playOneShot(Audio_Stars[i]);
  };
  co_await bl::WaitForSeconds{_delay};
  playClip(0);
  if (_iStars >= 2) {
    co_await bl::WaitForSeconds{0.5f};
    playClip(1);
  }
  if (_iStars == 3) {
    co_await bl::WaitForSeconds{0.5f};
    playClip(2);
  }
}

void LevelComplete::Activefill() {
  bl::valueTweens().value(*this, _temp, _ffillamount, 1).setEase(bl::Ease::Linear).onUpdate(&LevelComplete::Update_FillBat);
}

void LevelComplete::Call_MagicCardsanim() {
  if (SoundManager* sm = SoundManager::live()) {
    sm->StopAllSounds();
    SoundManager::play(&SoundManager::Sound_MagicCardsEntry);
  }
  if (Fill_Group) Fill_Group->setEnabled(true);
  if (Text_fillamount) Text_fillamount->gameObject().setActive(false);
  invoke(&LevelComplete::Show_MagicCards, 1.3f);
}

void LevelComplete::Show_MagicCards() {
  if (Text_fillamount) Text_fillamount->gameObject().setActive(true);
  // What went beyond a full bar is not carried over.
  _fFillVal(0);
  // The bar is already emptied here, so the next level starts a new one even when there is no
  // chest room to open.
  if (!ui || !ui->Obj_MagicCards) return;
  bl::GameObject& room = *ui->Obj_MagicCards;
  room.setActive(true);
  if (auto* page = room.getComponent<PageAnimHandler>()) page->Call_TweenIn();
}

void LevelComplete::Update_LvlRew(int _val) {
  if (Text_LvlRew) Text_LvlRew->text = std::to_string(_val);
}

void LevelComplete::Update_TimerRew(int _val) {
  if (Text_TimerRew) Text_TimerRew->text = std::to_string(_val);
}

void LevelComplete::Update_TotalRew(int _val) {
  if (Text_TotalRew) Text_TotalRew->text = std::to_string(_val);
  if (_iTotalRew <= 0) return;
  // Maps the value to 0 to 6 ticks, rounding down: with a total of 475, 79 gives 0, 80 gives 1 and
  // 475 gives 6. The 64-bit product cannot overflow for large totals.
  const int due = static_cast<int>(static_cast<std::int64_t>(_val) * kCoinTicks / _iTotalRew);
  if (due <= ticked_) return;
  ticked_ = due;
  // One tick a frame at most, and only with a sound player, like every other sound of the game.
  if (SoundManager::live() && Sound_CoinTick && Sound_CoinTick->clip) Sound_CoinTick->playOneShot(Sound_CoinTick->clip);
}

void LevelComplete::Update_FillBat(float _val) {
  if (_IfillImage) _IfillImage->fillAmount = _val;
}

void LevelComplete::OnBtnClick(const std::string& _str) {
  SoundManager::play(&SoundManager::Sound_Button);
  if (_str != "Btn_NextLevel") return;
  LoadLevel();
  if (AdManager* ads = AdManager::Instance()) ads->ShowInterstitial();
}

void LevelComplete::LoadLevel() {
  // The level the game goes on from; after the last level, level 1 again.
  applyProgress(GameManager::levelCount(), ProgressStep::Next, GameManager::playedLevel());
  bl::Log::info("---- Next Level:::: " + std::to_string(StaticVariables::_iSelectedLevel()));
  // The same scene is loaded again, so the progress has to be set before this call for the new
  // level to come up.
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneName());
}
