#include "level/pickups.hpp"

#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/render/camera.hpp"

namespace {
constexpr float kShrinkPerStep = 1.05f;
constexpr float kFlySpeed = 10;  // units per second
constexpr bl::Vec3 kCounterOffset{5, 0, 0};
}  // namespace

const bl::TypeInfo& COINS::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<COINS>("COINS").build();
  return info;
}

void COINS::start() {
  GM = bl::findObjectOfType<GameManager>();
  if (GM) counter = GM->flow.coinCounter;
}

void COINS::fixedUpdate() {
  transform().setLocalScale(transform().localScale() / kShrinkPerStep);
  if (!counter) return;  // no interface to fly to: it only shrinks away
  // The counter is an interface element: its position is a screen point, with
  // its third coordinate as the depth in front of the camera.
  bl::Vec3 screen = counter->transform().position() + kCounterOffset;
  bl::Vec3 target = bl::Camera::main()->screenToWorldPoint(screen);
  transform().setPosition(bl::moveTowards(transform().position(), target, kFlySpeed * bl::Time::deltaTime()));
}

void COINS::onTriggerEnter(const bl::TriggerContact& other) {
  if (other.tag != "Coin" || !GM) return;
  GM->coins += 1;
  bl::Log::info(std::to_string(GM->coins));
  bl::destroy(gameObject(), 1);
}

const bl::TypeInfo& Obstacle::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<Obstacle>("Obstacle")
                                       .op("resetmyobstacleposition", &Obstacle::resetmyobstacleposition)
                                       .build();
  return info;
}

// Needs start() to have stored the position; the rotation becomes identity, not the starting one.
void Obstacle::resetmyobstacleposition() {
  transform().setPosition(starpos);
  transform().setRotation(bl::Quat::identity());
}
