/*
 * Pays out chest prizes and stages the visit around them. A tap draws the prize and stores the new
 * balance at once; the reveal follows half a second later through a scheduled call, reading the
 * box number, prize and old balance that the tap left in the fields. A flag shuts out taps between
 * the two, so those fields still belong to the same box at the reveal. Spending the last opening
 * schedules the offer for more openings and, after it, the close button. Disabling the page
 * cancels what is still scheduled.
 */
#include "meta/chest_page_handler.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "ads/ad_manager.hpp"
#include "audio/sound_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/tween/value_tweens.hpp"
#include "platform/ui/ui.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

namespace {
constexpr float kOpenSeconds = 0.5f;    // from the tap to the opened box
constexpr float kButtonSeconds = 2.5f;  // from the last opening to each button
}  // namespace

const bl::TypeInfo& ChestPageHandler::typeInfo() {
  static const bl::TypeInfo info =
      bl::TypeBuilder<ChestPageHandler>("ChestPageHandler")
          .field("mlist_ChestBox", &ChestPageHandler::mlist_ChestBox).required()
          .field("mlist_ChestBox_Open", &ChestPageHandler::mlist_ChestBox_Open).required()
          .field("Text_TotalCoins", &ChestPageHandler::Text_TotalCoins).required()
          .field("Text_CoinsStatus", &ChestPageHandler::Text_CoinsStatus).required()
          .field("_ggetmorekeys", &ChestPageHandler::_ggetmorekeys).required()
          .field("_gBtnClose", &ChestPageHandler::_gBtnClose).required()
          .check([](ChestPageHandler& h, bl::Validation& v) {
            // Boxes and opened forms are paired by position, so lists of different lengths fail
            // the check.
            if (h.mlist_ChestBox.size() != h.mlist_ChestBox_Open.size())
              v.fail("mlist_ChestBox_Open", "one opened form for each closed box: " +
                                                std::to_string(h.mlist_ChestBox.size()) + " boxes, " +
                                                std::to_string(h.mlist_ChestBox_Open.size()) + " opened forms");
          })
          .op("Open_ChestBox", &ChestPageHandler::Open_ChestBox)
          .op("CheckKeysVideoBased", &ChestPageHandler::CheckKeysVideoBased)
          .op("Enable_OpenBox", &ChestPageHandler::Enable_OpenBox)
          .op("Call_videobtn", &ChestPageHandler::Call_videobtn)
          .op("Call_CloseBtn", &ChestPageHandler::Call_CloseBtn)
          .op("Update_Text", &ChestPageHandler::Update_Text)
          .build();
  return info;
}

int ChestPageHandler::_iOpentimes() { return StaticVariables::_iOpentimes(); }
void ChestPageHandler::_iOpentimes(int v) { StaticVariables::_iOpentimes(v); }

void ChestPageHandler::onEnable() {
  Text_TotalCoins->text = std::to_string(StaticVariables::_iTotalCoins());
  Text_CoinsStatus->text = " ";
  _iOpentimes(StaticVariables::kChestOpenings);
  // Every visit starts afresh, also one that follows a visit cut short: no
  // box half open, no button left over.
  _canClick = true;
  _ggetmorekeys->setActive(false);
  _gBtnClose->setActive(false);
  closeEveryBox();
  // The stop comes before the play, or it would silence the page's own background sound.
  if (SoundManager* sm = SoundManager::live()) {
    sm->StopAllSounds();
    SoundManager::play(&SoundManager::Sound_MagicPageBG);
  }
}

void ChestPageHandler::onDisable() {
  // What a closed room had scheduled must not reach the next visit.
  cancelInvoke();
}

// Used on entry and after a refill. The opened list has its own bound, so a page where it is
// shorter still gets its closed boxes back.
void ChestPageHandler::closeEveryBox() {
  for (std::size_t i = 0; i < mlist_ChestBox.size(); ++i) {
    if (bl::GameObject* box = mlist_ChestBox[i].get()) {
      // Its opening plays again only at its next opening.
      if (auto* anim = box->getComponent<bl::Animator>()) anim->setEnabled(false);
      box->setActive(true);
    }
    if (i < mlist_ChestBox_Open.size())
      if (bl::GameObject* open = mlist_ChestBox_Open[i].get()) open->setActive(false);
  }
}

void ChestPageHandler::Open_ChestBox(int _val) {
  if (_iOpentimes() <= 0 || !_canClick) return;
  _canClick = false;
  _iCurrentBox = _val;
  _iOpentimes(_iOpentimes() - 1);
  // The draw leaves out its upper end, hence the + 1: range(25, 100) gives 25 to 99.
  _iChestBoxReward = bl::Engine::current().random().range(kPrizeMin, kPrizeMax + 1);
  bl::Log::info("----- Coins Earned :::: " + std::to_string(_iChestBoxReward));
  // The old balance is kept before the store changes: with 100 coins and a prize of 40 the store
  // holds 140 from here on, and the reveal counts from 100 up to 140.
  _iCoins = StaticVariables::_iTotalCoins();
  StaticVariables::_iTotalCoins(saturatingAdd(_iCoins, _iChestBoxReward, 0));
  if (_val >= 1 && static_cast<std::size_t>(_val) <= mlist_ChestBox.size())
    if (bl::GameObject* box = mlist_ChestBox[static_cast<std::size_t>(_val - 1)].get())
      if (auto* anim = box->getComponent<bl::Animator>()) {
        // Enabling plays the clip from its start, also when it is on already.
        anim->setEnabled(false);
        anim->setEnabled(true);
      }
  invoke(&ChestPageHandler::Enable_OpenBox, kOpenSeconds);
  // Tests the count already lowered above, so it holds for the last opening. The offer shows 2.5 s
  // after the tap, which is 2 s after the reveal.
  if (_iOpentimes() == 0) invoke(&ChestPageHandler::Call_videobtn, kButtonSeconds);
  SoundManager::play(&SoundManager::Sound_Button);
}

void ChestPageHandler::Enable_OpenBox() {
  Text_CoinsStatus->text = "You have Rewarded with " + std::to_string(_iChestBoxReward) + " Coins";
  bl::ValueTweens& tweens = bl::valueTweens();
  tweens.cancel(countUp_);
  // The end value is read from the store, not summed from the fields, so the count stops at the
  // balance actually held, even where the addition was capped.
  countUp_ = tweens.value(*this, static_cast<float>(_iCoins), static_cast<float>(StaticVariables::_iTotalCoins()), 0.5f)
                 .onUpdate([this](float v) {
                   // A float cannot hold every int: near the top of the range it reads one past it.
                   Update_Text(static_cast<int>(std::clamp<long>(std::lround(v), INT_MIN, INT_MAX)));
                 })
                 .id();
  // For box number 0 the subtraction wraps to a huge index; the test for 1 or more comes first
  // below and turns it away.
  const std::size_t at = static_cast<std::size_t>(_iCurrentBox - 1);
  if (_iCurrentBox >= 1 && at < mlist_ChestBox.size()) {
    if (bl::GameObject* box = mlist_ChestBox[at].get()) box->setActive(false);
    if (bl::GameObject* open = at < mlist_ChestBox_Open.size() ? mlist_ChestBox_Open[at].get() : nullptr) {
      // The form is switched on first because the look-up for its text passes over inactive
      // objects.
      open->setActive(true);
      if (auto* prize = open->getComponentInChildren<bl::Text>()) prize->text = std::to_string(_iChestBoxReward);
    }
  }
  _canClick = true;
  SoundManager::play(&SoundManager::Sound_GiftOpen);
}

// The close button is scheduled from here, so it shows 5 s after the last tap: 2.5 s to the offer
// and 2.5 s more.
void ChestPageHandler::Call_videobtn() {
  bl::Log::info("---- Video Btn");
  _ggetmorekeys->setActive(true);
  invoke(&ChestPageHandler::Call_CloseBtn, kButtonSeconds);
}

void ChestPageHandler::Call_CloseBtn() { _gBtnClose->setActive(true); }

void ChestPageHandler::CheckKeysVideoBased() {
  // The openings come at once, whatever becomes of the video.
  if (AdManager* ads = AdManager::Instance()) ads->ShowRewarded();
  // Sets the count rather than adding to it, so openings left over do not pile up.
  _iOpentimes(StaticVariables::kChestOpenings);
  _ggetmorekeys->setActive(false);
  _gBtnClose->setActive(false);
  closeEveryBox();
}

void ChestPageHandler::Update_Text(int _val) { Text_TotalCoins->text = std::to_string(_val); }
