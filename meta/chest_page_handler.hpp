#pragma once
// The chest room: a row of closed chests, three of which the player may open,
// each for a random coin prize added to the balance at once. With the
// openings used up, a button offers three more after a rewarded video, and a
// little later the close button shows.
#include <cstdint>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"

class ChestPageHandler : public bl::Component {
  BL_COMPONENT(ChestPageHandler)
 public:
  // Designer-set. Box number n is at position n - 1 of both lists; each opened
  // form holds a text (the first below it) that shows the prize.
  std::vector<bl::Ref<bl::GameObject>> mlist_ChestBox;
  std::vector<bl::Ref<bl::GameObject>> mlist_ChestBox_Open;
  bl::Ref<bl::Text> Text_TotalCoins;
  bl::Ref<bl::Text> Text_CoinsStatus;
  bl::Ref<bl::GameObject> _ggetmorekeys;
  bl::Ref<bl::GameObject> _gBtnClose;

  // Run-time.
  int _iChestBoxReward = 0;  // prize of the last opened box
  int _iCurrentBox = 0;      // box number being opened
  int _iCoins = 0;           // balance before the last prize
  bool _canClick = true;     // false while a box is opening

  // A box's prize in coins, both ends included.
  static constexpr int kPrizeMin = 25, kPrizeMax = 99;

  // Openings left, in the store under "Opentimes" (3 when absent).
  static int _iOpentimes();
  static void _iOpentimes(int v);

  void onEnable() override;
  void onDisable() override;

  void Open_ChestBox(int _val);
  void CheckKeysVideoBased();

  // Reached by name through scheduling and the value tweens.
  void Enable_OpenBox();
  void Call_videobtn();
  void Call_CloseBtn();
  void Update_Text(int _val);

 private:
  void closeEveryBox();
  // The running count-up: its callback is a function, which gives it no
  // channel of its own, so a new count-up kills the old one by id.
  std::uint64_t countUp_ = 0;
};
