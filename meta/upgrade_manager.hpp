#pragma once
// The garage: buys cars with coins and chooses the one the levels show. Every
// lock and label is derived from the unlocked-cars string and the selected
// car in the store, so the page keeps no state of its own. What it animates
// (the balance counting down, a bought tile's pop, a refused price's shake
// and the missing amount) is feedback only: the store has changed, or not,
// before any of it starts.
#include <cstdint>
#include <string>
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
  // Optional, by car index: each car's tile, which pops when the car is
  // bought, and a banner on it with a text inside that says how many coins
  // a refused car still needs.
  std::vector<bl::Ref<bl::GameObject>> mlist_Tiles;
  std::vector<bl::Ref<bl::GameObject>> mlist_Need;

  // How long the feedback lasts, in seconds.
  static constexpr float kCountSeconds = 0.6f;  // the balance down to its new value
  static constexpr float kNeedSeconds = 1.8f;   // the missing amount on a refused car
  static constexpr float kShakeSeconds = 0.45f;

  void onEnable() override;
  void onDisable() override;
  void start() override;

  void Check_Cars();
  // Bound to each car's button with its car index.
  void Select_Car(int _val);

  // What the banner of a refused car says.
  static std::string needText(long long missing);

 private:
  void showBalance();
  void countDown(int from, int to);
  void celebrate(std::size_t car);
  void refuse(std::size_t car, int missing);
  void hideNeed();
  // Tween callbacks: t runs from 0 to 1.
  void Update_Balance(float t);
  void Update_Need(float t);
  // Puts every animated element back at rest (a tween dies when its page closes).
  void settle();

  int countFrom_ = 0, countTo_ = 0;
  double shownShare_ = 0;  // how far the count has come
  std::uint64_t countTween_ = 0;
  int needShown_ = -1;  // the car whose banner is up
  std::vector<bl::Vec3> labelRest_;  // each price label's resting position
  std::vector<bl::Color> labelColour_;  // and its designed colour
  std::vector<bl::Vec3> tileRest_;      // each tile's resting scale
};
