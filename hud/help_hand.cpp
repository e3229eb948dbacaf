#include "hud/help_hand.hpp"

#include <algorithm>
#include <cmath>

#include "cars/cars.hpp"
#include "level/finish_point.hpp"
#include "platform/render/camera.hpp"

const bl::TypeInfo& HelpHand::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<HelpHand>("HelpHand")
                                       .field("m_Hand", &HelpHand::m_Hand).required()
                                       .field("mf_Cycle", &HelpHand::mf_Cycle).positive(60)
                                       .build();
  return info;
}

void HelpHand::onEnable() { t_ = 0; }

void HelpHand::update() {
  // Where the first car stands and where its bay lies, on screen, in canvas units.
  const Car1* car = Car1::_car1.get();
  const bl::Camera* cam = bl::Camera::main();
  const auto* canvas = bl::findObjectOfType<bl::Canvas>();
  if (!car || !cam || !canvas || !m_Hand) return;
  const FinishPoint* bay = nullptr;
  for (const FinishPoint* b : bl::findObjectsOfType<FinishPoint>())
    if (b->tag() == car->tag()) bay = b;
  if (!bay) return;
  const float scale = std::max(canvas->scaleFactor(), 1e-6f);
  auto onCanvas = [&](bl::Vec3 world) {
    const bl::Vec3 s = cam->worldToScreenPoint(world);
    return bl::Vec2{s.x / scale, s.y / scale};
  };
  const bl::Vec2 from = onCanvas(car->car1startpos), to = onCanvas(bay->transform().position());

  // A press on the car, the stroke to the bay, a rest there, then again.
  t_ = std::fmod(t_ + bl::Time::deltaTime(), mf_Cycle);
  const float press = 0.2f * mf_Cycle, stroke = 0.55f * mf_Cycle;
  float k = t_ < press ? 0 : std::min(1.0f, (t_ - press) / stroke);
  k = k * k * (3 - 2 * k);  // eased at both ends, as a finger moves
  m_Hand->anchoredPosition = {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
}
