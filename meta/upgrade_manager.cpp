#include "meta/upgrade_manager.hpp"

#include <algorithm>
#include <cmath>

#include "ads/ad_manager.hpp"
#include "audio/sound_manager.hpp"
#include "hud/level_complete.hpp"
#include "platform/core/log.hpp"
#include "platform/tween/value_tweens.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

bl::Ref<UpgradeManager> UpgradeManager::_instance;

namespace {
// The second car is the one a video unlocks when the coins are short.
constexpr int kVideoCar = 1;
// A refused car's price, while the page says what is missing.
constexpr bl::Color kShortColour{0.86f, 0.18f, 0.16f, 1};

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
  // The feedback lists may be left out; given, they cover every car.
  if (!m.mlist_Tiles.empty()) need(m.mlist_Tiles.size(), "mlist_Tiles");
  if (!m.mlist_Need.empty()) need(m.mlist_Need.size(), "mlist_Need");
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
                                       .field("mlist_Tiles", &UpgradeManager::mlist_Tiles)
                                       .field("mlist_Need", &UpgradeManager::mlist_Need)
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

void UpgradeManager::onDisable() { settle(); }

void UpgradeManager::showBalance() {
  if (Text_Coins) Text_Coins->text = std::to_string(StaticVariables::_iTotalCoins());
}

void UpgradeManager::start() {
  labelRest_.clear();
  labelColour_.clear();
  for (const auto& label : mlist_TextCarPrice) {
    labelRest_.push_back(label ? bl::elementLocalPosition(label->gameObject()) : bl::Vec3{});
    labelColour_.push_back(label ? label->color : bl::Color::white());
  }
  tileRest_.clear();
  for (const auto& tile : mlist_Tiles) tileRest_.push_back(tile ? tile->transform().localScale() : bl::Vec3{1, 1, 1});
  Check_Cars();
}

std::string UpgradeManager::needText(long long missing) { return "NEED " + std::to_string(missing) + "\nMORE"; }

void UpgradeManager::countDown(int from, int to) {
  bl::ValueTweens& tweens = bl::valueTweens();
  // A second purchase during the count goes on from what is shown.
  if (tweens.cancel(countTween_) > 0 && Text_Coins) from = countFrom_ + static_cast<int>(
      std::llround((static_cast<double>(countTo_) - countFrom_) * shownShare_));
  countFrom_ = from;
  countTo_ = to;
  shownShare_ = 0;
  if (!Text_Coins) return;
  Text_Coins->text = std::to_string(from);
  countTween_ = tweens.value(*this, 0.0f, 1.0f, kCountSeconds)
                    .setEase(bl::Ease::OutQuad)
                    .onUpdate(&UpgradeManager::Update_Balance)
                    .id();
}

void UpgradeManager::Update_Balance(float t) {
  // The share of the way, not the amount, goes through the float: every
  // balance an int holds is shown exactly, the last one included.
  shownShare_ = t >= 1 ? 1.0 : static_cast<double>(t);
  const long long shown = t >= 1 ? countTo_ : countFrom_ + std::llround((static_cast<double>(countTo_) - countFrom_) * t);
  if (Text_Coins) Text_Coins->text = std::to_string(shown);
}

void UpgradeManager::celebrate(std::size_t car) {
  SoundManager::play(&SoundManager::Sound_Purchase);
  bl::GameObject* tile = entry(mlist_Tiles, car);
  if (!tile) return;
  // After the button's own press feedback has let go of the tile's scale.
  bl::valueTweens().punchScale(*tile, {0.16f, 0.16f, 0}, 0.5f).setDelay(0.25f);
}

void UpgradeManager::refuse(std::size_t car, int missing) {
  bl::ValueTweens& tweens = bl::valueTweens();
  if (needShown_ >= 0 && static_cast<std::size_t>(needShown_) != car) hideNeed();
  if (bl::Text* label = entry(mlist_TextCarPrice, car)) {
    // A shake reads where it starts: one still running is put back first.
    bl::GameObject& go = label->gameObject();
    tweens.cancel(go);
    if (car < labelRest_.size()) bl::setElementLocalPosition(go, labelRest_[car]);
    tweens.punchPosition(go, {22, 0, 0}, kShakeSeconds);
    // Red while the banner says what is missing.
    label->color = kShortColour;
  }
  needShown_ = static_cast<int>(car);
  tweens.value(*this, 0.0f, 1.0f, kNeedSeconds).onUpdate(&UpgradeManager::Update_Need);
  bl::GameObject* banner = entry(mlist_Need, car);
  if (!banner) return;
  banner->setActive(true);  // before the look-up, which passes over what is switched off
  if (bl::Text* text = banner->getComponentInChildren<bl::Text>()) text->text = needText(missing);
}

void UpgradeManager::Update_Need(float t) {
  if (t >= 1) hideNeed();
}

void UpgradeManager::hideNeed() {
  if (needShown_ < 0) return;
  const auto car = static_cast<std::size_t>(needShown_);
  if (bl::GameObject* banner = entry(mlist_Need, car)) banner->setActive(false);
  if (bl::Text* label = entry(mlist_TextCarPrice, car))
    if (car < labelColour_.size()) label->color = labelColour_[car];
  needShown_ = -1;
}

void UpgradeManager::settle() {
  hideNeed();
  bl::ValueTweens* tweens = bl::Engine::current().system<bl::ValueTweens>();
  for (std::size_t i = 0; i < mlist_TextCarPrice.size() && i < labelRest_.size(); ++i)
    if (bl::Text* label = mlist_TextCarPrice[i].get()) {
      if (tweens) tweens->cancel(label->gameObject());
      bl::setElementLocalPosition(label->gameObject(), labelRest_[i]);
    }
  for (std::size_t i = 0; i < mlist_Tiles.size() && i < tileRest_.size(); ++i)
    if (bl::GameObject* tile = mlist_Tiles[i].get()) {
      if (tweens) tweens->cancel(*tile);
      tile->transform().setLocalScale(tileRest_[i]);
    }
}

// With "1010" unlocked and car 3 selected, index 0 reads SELECT, index 1 keeps its designed look,
// index 2 reads SELECTED and index 3 shows its price.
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
      // Must follow the SELECT line, which it overwrites. Being inside the unlocked branch, it
      // never marks a locked car as selected.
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
    const int balance = StaticVariables::_iTotalCoins();
    if (balance < price) {
      if (_val != kVideoCar) {
        bl::Log::info("---- Not Enough Coins");
        // A balance below 0 is a damaged count: the car needs its price.
        refuse(at, price - std::max(balance, 0));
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
      celebrate(at);
      return;
    }
    bl::Log::info("---- Purchase Success");
    StaticVariables::_iTotalCoins(saturatingAdd(balance, -price, 0));
    if (LevelComplete* lc = LevelComplete::_instance.get())
      if (lc->Text_TotalCoins) lc->Text_TotalCoins->text = std::to_string(StaticVariables::_iTotalCoins());
    countDown(balance, StaticVariables::_iTotalCoins());
    unlocked[at] = '1';
    StaticVariables::_sUnlockedCars(unlocked);
    hideNeed();  // what another car was missing has changed with the balance
    celebrate(at);
  }
  StaticVariables::_iSelectedCar(_val + 1);
  Check_Cars();
  bl::Log::info("<color=cyan> ---- Selected Car:::: </color>" + std::to_string(StaticVariables::_iSelectedCar()));
}
