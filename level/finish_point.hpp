#pragma once
// A parking bay. It carries its car's tag; when that car's body touches it the
// car is counted as parked (shortly after), and uncounted when it leaves. Any
// other car touching it fails the level. Outside a level (no game manager) it
// still lights up and plays its sound for its own car, counting nothing.
#include <memory>

#include "platform/core/engine.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/material.hpp"

class GameManager;

class FinishPoint : public bl::Component {
  BL_COMPONENT(FinishPoint)
 public:
  bool checklevelComplete = false;
  bl::Ref<GameManager> Gm;
  std::shared_ptr<bl::Material> color;
  bl::Ref<bl::GameObject> ParkingEffect;  // designer-set

  void start() override;
  void onContactStart(const bl::Contact& other) override;
  void onContactEnd(const bl::Contact& other) override;
  void finishcount();
};
