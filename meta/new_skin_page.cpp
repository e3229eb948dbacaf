/*
 * Offers the first car not marked '1' in the stored unlocked-cars string and, when the offer is
 * taken, marks it and moves on to the level-complete panel. Enabling the page chooses the car and
 * its picture, then plays the entry animation if the page has one. The choice is carried in _val,
 * so Check_CarLockStatus has to run before UnlockCar.
 */
#include "meta/new_skin_page.hpp"

#include "ads/ad_manager.hpp"
#include "anim/page_anim_handler.hpp"
#include "hud/ingame_ui.hpp"
#include "platform/core/log.hpp"
#include "progress/static_variables.hpp"

namespace {
void validate(const NewSkinPage& p, bl::Validation& v) {
  const auto cars = static_cast<std::size_t>(carCount());
  if (p.spr_Cars.size() < cars)
    v.fail("spr_Cars", "expected a picture for each of the " + std::to_string(cars) + " cars, found " +
                           std::to_string(p.spr_Cars.size()));
}
}  // namespace

const bl::TypeInfo& NewSkinPage::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<NewSkinPage>("NewSkinPage")
                                       .field("im_Car", &NewSkinPage::im_Car).required()
                                       .field("spr_Cars", &NewSkinPage::spr_Cars)
                                       .check(&validate)
                                       .op("Check_CarLockStatus", &NewSkinPage::Check_CarLockStatus)
                                       .op("WatchtoUnlock", &NewSkinPage::WatchtoUnlock)
                                       .op("UnlockCar", &NewSkinPage::UnlockCar)
                                       .build();
  return info;
}

void NewSkinPage::onEnable() {
  Check_CarLockStatus();
  if (auto* anim = getComponent<PageAnimHandler>()) anim->Call_TweenIn();
}

// The position in the string is both the car index and the picture index: "1101" gives _val 2 and
// shows spr_Cars[2].
void NewSkinPage::Check_CarLockStatus() {
  const std::string unlocked = StaticVariables::_sUnlockedCars();
  // With every car unlocked the last offered car stays.
  for (std::size_t i = 0; i < unlocked.size(); ++i)
    if (unlocked[i] != '1') {
      _val = static_cast<int>(i);
      break;
    }
  bl::Log::error("---- Val ::::" + std::to_string(_val));
  if (im_Car && _val >= 0 && static_cast<std::size_t>(_val) < spr_Cars.size())
    im_Car->sprite = spr_Cars[static_cast<std::size_t>(_val)];
}

void NewSkinPage::WatchtoUnlock() {
  // The car is granted at once, whatever becomes of the video.
  if (AdManager* ads = AdManager::Instance()) ads->ShowRewarded();
  UnlockCar();
}

void NewSkinPage::UnlockCar() {
  std::string unlocked = StaticVariables::_sUnlockedCars();
  // Writes the store only for a car that is still locked. If all are unlocked nothing is written,
  // yet the page still closes below.
  if (_val >= 0 && static_cast<std::size_t>(_val) < unlocked.size() && unlocked[static_cast<std::size_t>(_val)] != '1') {
    unlocked[static_cast<std::size_t>(_val)] = '1';
    StaticVariables::_sUnlockedCars(unlocked);
  }
  IngameUi* ui = IngameUi::_instance.get();
  // By now the unlock is stored, so without an interface only the change of page is skipped.
  if (!ui) return;
  if (ui->Obj_NewSkin) ui->Obj_NewSkin->setActive(false);
  ui->Levelcomplete();
}
