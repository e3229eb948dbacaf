#pragma once
// The garage: buys cars with coins and chooses the one the levels show. Every
// lock and label is derived from the unlocked-cars string and the selected
// car in the store, so the page keeps no state of its own.
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"

class UpgradeManager : public bl::Component {
  BL_COMPONENT(UpgradeManager)
 public:
  static bl::Ref<UpgradeManager> _instance;

  // Designer-set, by car index (from 0).
  std::vector<bl::Ref<bl::Text>> mlist_TextCarPrice;
  std::vector<int> mlist_CarPrice;
  std::vector<bl::Ref<bl::GameObject>> mlist_Locks;
  // Shown while the second car can be had for a video.
  bl::Ref<bl::GameObject> _gVideoIcon;
  // The page's own line with the coin balance (optional).
  bl::Ref<bl::Text> Text_Coins;

  void onEnable() override;
  void start() override;

  void Check_Cars();
  // Bound to each car's button with its car index.
  void Select_Car(int _val);

 private:
  void showBalance();
};
