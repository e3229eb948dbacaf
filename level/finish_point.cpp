/*
 * Turns contacts with a bay into the level's count of parked cars, or into a failure. When the
 * bay's own car arrives, finishcount() is called after a short delay and adds one to
 * GameManager::count; when it leaves, one is taken off. GameManager::lateUpdate() compares that
 * count with the number of bays. A wrong car sets the state to LF at once and has the fail page
 * called later. checklevelComplete tells whether the bay holds its car.
 */
#include "level/finish_point.hpp"

#include "audio/sound_manager.hpp"
#include "cars/cars.hpp"
#include "hud/ingame_ui.hpp"
#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "platform/render/renderers.hpp"

namespace {
// The bay's surface once its car has left.
constexpr bl::Color kEmptyBay{0.1603774f, 0.1490299f, 0.1490299f, 1};
}  // namespace

const bl::TypeInfo& FinishPoint::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<FinishPoint>("FinishPoint")
                                       .field("ParkingEffect", &FinishPoint::ParkingEffect).required()
                                       .check([](FinishPoint& f, bl::Validation& v) {
                                         // The bay paints its second material in the colour of its first.
                                         auto* r = f.getComponent<bl::MeshRenderer>();
                                         if (!r) {
                                           v.fail("", "a FinishPoint needs a MeshRenderer on its object");
                                           return;
                                         }
                                         // start() and the contact handlers take materials 0 and 1
                                         // without a check of their own and depend on this one.
                                         const auto& m = r->sharedMaterials;
                                         if (m.size() < 2 || !m[0] || !m[1])
                                           v.fail("", "a FinishPoint needs a MeshRenderer with two materials (the "
                                                      "outline and the surface), none of them null");
                                       })
                                       .op("finishcount", &FinishPoint::finishcount)
                                       .build();
  return info;
}

void FinishPoint::start() {
  Gm = bl::findObjectOfType<GameManager>();
  // Keeps the outline material itself; its colour is read when a car parks.
  color = getComponent<bl::MeshRenderer>()->materials().at(0);
}

void FinishPoint::onContactStart(const bl::Contact& other) {
  if (!Gm) return;  // a bay outside a level counts nothing
  const std::string& t = other.tag;
  if (t == tag() && !checklevelComplete) {
    if (t == "car1") {
      // The call goes by the name registered in typeInfo(), so the two names must change together.
      invoke("finishcount", 0.01f);
      if (Car1* car = Car1::_car1.get()) {
        car->reachedEnd = false;
        if (car->Sound_Car) car->Sound_Car->stop();
      }
    } else if (t == "car2") {
      invoke("finishcount", 0.02f);
      if (Car2* car = Car2::_car2.get()) car->reachedEnd = false;
    } else if (t == "car3") {
      invoke("finishcount", 0.03f);
      if (Car3* car = Car3::_car3.get()) car->reachedEnd = false;
    }
    if (t == "car1" || t == "car2" || t == "car3") bl::Log::error(t + " TAG");
    bl::Log::error("Finish Point");
    bl::Log::info(std::to_string(Gm->count));
    // The surface takes the outline's colour while the car is in, until onContactEnd() puts
    // kEmptyBay back.
    getComponent<bl::MeshRenderer>()->materials().at(1)->color = color->color;
    checklevelComplete = true;
    bl::Device::vibrate();
    ParkingEffect->setActive(true);
    if (SoundManager* player = SoundManager::live()) player->Play_ParkedSound();
  } else if (t.find("car") != std::string::npos && Gm->m_GameState == GameManager::e_GameState::GamePlay) {
    // Reached only during GamePlay, so the first wrong contact decides the level and later ones do
    // nothing more.
    const std::string bay = GameManager::colourOf(tag());
    // A car tagged "car1" in the "car2" bay reads "the car on the blue path took the red bay"; a
    // bay whose tag has no colour is called "wrong".
    Gm->failBecause(GameManager::carCalled(t, other.name.find("Truck") != std::string::npos) + " took the " +
                    (bay.empty() ? "wrong" : bay) + " bay");
    // Set now and not with the delayed page, so that lateUpdate() cannot declare the level
    // complete during the wait.
    Gm->m_GameState = GameManager::e_GameState::LF;
    bl::Log::error("----- Can Call LFFFFFFFF");
    if (IngameUi* ui = IngameUi::_instance.get()) ui->invoke("Call_LF", 2);
  }
}

// Runs after a delay or by name, apart from the contact's own test, so it looks at Gm again.
void FinishPoint::finishcount() {
  if (!Gm) return;
  Gm->count += 1;
  bl::Log::error(std::to_string(Gm->count) + " Gm.count");
}

void FinishPoint::onContactEnd(const bl::Contact& other) {
  if (other.tag != tag() || !checklevelComplete) return;
  // Taken off at once, while the adding is delayed. A car that leaves before finishcount() runs
  // brings the count from 0 to -1, and the late call brings it back to 0.
  Gm->count -= 1;
  getComponent<bl::MeshRenderer>()->materials().at(1)->color = kEmptyBay;
  checklevelComplete = false;
}
