#include "level/finish_point.hpp"

#include "audio/sound_manager.hpp"
#include "audio/vibration.hpp"
#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/render/renderers.hpp"

namespace {
// The bay's surface once its car has left.
constexpr bl::Color kEmptyBay{0.1603774f, 0.1490299f, 0.1490299f, 1};
constexpr float kFailPageDelay = 2;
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
                                         const auto& m = r->sharedMaterials;
                                         if (m.size() < 2 || !m[0] || !m[1])
                                           v.fail("", "a FinishPoint needs a MeshRenderer with two materials (the "
                                                      "outline and the surface), none of them null");
                                       })
                                       .build();
  return info;
}

void FinishPoint::start() {
  Gm = bl::findObjectOfType<GameManager>();
  // Keeps the outline material itself; its colour is read when a car parks.
  color = getComponent<bl::MeshRenderer>()->materials().at(0);
}

namespace {
// How long after its touch each car is counted as parked.
float countDelay(const std::string& car) {
  return car == "car1" ? 0.01f : car == "car2" ? 0.02f : car == "car3" ? 0.03f : 0;
}
}  // namespace

void FinishPoint::onContactStart(const bl::Contact& other) {
  // Outside a level (no game manager) the bay still marks its own car's
  // arrival, but counts nothing and fails nothing.
  const std::string& t = other.tag;
  if (t == tag() && !checklevelComplete) {
    // The car does its own part of the touch (its open-path check ends, its
    // engine stops) from the same contact.
    if (const float delay = countDelay(t); delay > 0) {
      if (Gm) invoke(&FinishPoint::finishcount, delay);
      bl::Log::error(t + " TAG");
    }
    bl::Log::error("Finish Point");
    if (Gm) bl::Log::info(std::to_string(Gm->count));
    getComponent<bl::MeshRenderer>()->materials().at(1)->color = color->color;
    checklevelComplete = true;
    Vibration::Feedback();
    ParkingEffect->setActive(true);
    if (SoundManager* player = SoundManager::live()) player->Play_ParkedSound();
  } else if (t.find("car") != std::string::npos && Gm) {
    const std::string bay = Gm->flow.colourName(tag());
    Gm->flow.fail(FailCause::WrongBay,
                  Gm->flow.carCalled(t, other.name.find("Truck") != std::string::npos) + " took the " +
                      (bay.empty() ? "wrong" : bay) + " bay",
                  kFailPageDelay);
  }
}

void FinishPoint::finishcount() {
  if (!Gm) return;
  Gm->flow.carParked(tag());
  bl::Log::error(std::to_string(Gm->count) + " Gm.count");
}

void FinishPoint::onContactEnd(const bl::Contact& other) {
  if (other.tag != tag() || !checklevelComplete) return;
  if (Gm) Gm->flow.carLeft(tag());
  getComponent<bl::MeshRenderer>()->materials().at(1)->color = kEmptyBay;
  checklevelComplete = false;
}
