#include "meta/upgrade_manager.hpp"

#include "ads/ad_manager.hpp"
#include "audio/sound_manager.hpp"
#include "hud/level_complete.hpp"
#include "platform/core/log.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

bl::Ref<UpgradeManager> UpgradeManager::_instance;

namespace {
// The second car is the one a video unlocks when the coins are short.
constexpr int kVideoCar = 1;

// Lists shorter than the unlocked-cars string are refused on load, so a
// missing entry here is a page built in code; it is skipped.
template <class T>
T* entry(const std::vector<bl::Ref<T>>& list, std::size_t i) {
  return i < list.size() ? list[i].get() : nullptr;
}

void validate(const UpgradeManager& m, bl::Validation& v) {
  const auto cars = static_cast<std::size_t>(carCount());
  auto need = [&](std::size_t n, const char* field) {
    if (n < cars)
      v.fail(field, "expected an entry for each of the " + std::to_string(cars) + " cars, found " + std::to_string(n));
  };
  need(m.mlist_TextCarPrice.size(), "mlist_TextCarPrice");
  need(m.mlist_CarPrice.size(), "mlist_CarPrice");
  need(m.mlist_Locks.size(), "mlist_Locks");
  for (std::size_t i = 0; i < m.mlist_CarPrice.size(); ++i)
    if (m.mlist_CarPrice[i] < 0) v.fail("mlist_CarPrice", "a price is 0 or more coins, not " + std::to_string(m.mlist_CarPrice[i]));
}
}  // namespace

const bl::TypeInfo& UpgradeManager::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<UpgradeManager>("UpgradeManager")
                                       .field("mlist_TextCarPrice", &UpgradeManager::mlist_TextCarPrice)
                                       .field("mlist_CarPrice", &UpgradeManager::mlist_CarPrice)
                                       .field("mlist_Locks", &UpgradeManager::mlist_Locks)
                                       .field("_gVideoIcon", &UpgradeManager::_gVideoIcon).required()
                                       .field("Text_Coins", &UpgradeManager::Text_Coins)
                                       .check(&validate)
                                       .op("Check_Cars", &UpgradeManager::Check_Cars)
                                       .op("Select_Car", &UpgradeManager::Select_Car)
                                       .build();
  return info;
}

void UpgradeManager::onEnable() {
  bl::keepFirstInstance(_instance, this);
  showBalance();  // coins may have come in since the page was last open
}

void UpgradeManager::showBalance() {
  if (Text_Coins) Text_Coins->text = std::to_string(StaticVariables::_iTotalCoins());
}

void UpgradeManager::start() { Check_Cars(); }

void UpgradeManager::Check_Cars() {
  const std::string unlocked = StaticVariables::_sUnlockedCars();
  const int selected = StaticVariables::_iSelectedCar();
  for (std::size_t i = 0; i < unlocked.size(); ++i) {
    bl::GameObject* lock = entry(mlist_Locks, i);
    bl::Text* label = entry(mlist_TextCarPrice, i);
    if (unlocked[i] == '1') {
      if (lock) lock->setActive(false);
      if (label) label->text = "SELECT";
      if (static_cast<int>(i) == kVideoCar && _gVideoIcon) _gVideoIcon->setActive(false);
      if (static_cast<int>(i) + 1 == selected && label) label->text = "SELECTED";
    } else if (static_cast<int>(i) != kVideoCar) {
      // A locked second car keeps its designed look: the video offer.
      if (lock) lock->setActive(true);
      if (label && i < mlist_CarPrice.size()) label->text = std::to_string(mlist_CarPrice[i]);
    }
  }
}

void UpgradeManager::Select_Car(int _val) {
  SoundManager::play(&SoundManager::Sound_Button);
  std::string unlocked = StaticVariables::_sUnlockedCars();
  if (_val < 0 || static_cast<std::size_t>(_val) >= unlocked.size()) return;
  const auto at = static_cast<std::size_t>(_val);
  if (unlocked[at] != '1') {
    const int price = at < mlist_CarPrice.size() ? mlist_CarPrice[at] : 0;
    if (StaticVariables::_iTotalCoins() < price) {
      if (_val != kVideoCar) {
        bl::Log::info("---- Not Enough Coins");
        return;
      }
      // The car is granted at once, whatever becomes of the video.
      if (AdManager* ads = AdManager::Instance()) ads->ShowRewarded();
      unlocked[at] = '1';
      StaticVariables::_sUnlockedCars(unlocked);
      StaticVariables::_iSelectedCar(kVideoCar + 1);
      bl::Log::info("---- Unlocked throgh Video");
      if (_gVideoIcon) _gVideoIcon->setActive(false);
      Check_Cars();
      return;
    }
    bl::Log::info("---- Purchase Success");
    StaticVariables::_iTotalCoins(saturatingAdd(StaticVariables::_iTotalCoins(), -price, 0));
    if (LevelComplete* lc = LevelComplete::_instance.get())
      if (lc->Text_TotalCoins) lc->Text_TotalCoins->text = std::to_string(StaticVariables::_iTotalCoins());
    showBalance();
    unlocked[at] = '1';
    StaticVariables::_sUnlockedCars(unlocked);
  }
  StaticVariables::_iSelectedCar(_val + 1);
  Check_Cars();
  bl::Log::info("<color=cyan> ---- Selected Car:::: </color>" + std::to_string(StaticVariables::_iSelectedCar()));
}
