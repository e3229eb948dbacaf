#pragma once
// The pickups' side of a collection: a collected coin shrinks and flies to the
// coin counter; an obstacle remembers where it stood.
#include "platform/core/engine.hpp"
#include "platform/physics/physics.hpp"

class GameManager;

class COINS : public bl::Component {
  BL_COMPONENT(COINS)
 public:
  bl::Ref<GameManager> GM;
  bl::Ref<bl::GameObject> counter;  // the interface's coin counter it flies to

  void start() override;
  void fixedUpdate() override;
  void onTriggerEnter(const bl::TriggerContact& other) override;
};

class Obstacle : public bl::Component {
  BL_COMPONENT(Obstacle)
 public:
  bl::Vec3 starpos{};

  void start() override { starpos = transform().position(); }
  void resetmyobstacleposition();
};
