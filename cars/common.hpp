#pragma once
// Small helpers that the car mechanisms share.
#include "cars/car_kinds.hpp"
#include "level/game_manager.hpp"
#include "platform/input/pointer.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"

namespace cars {

inline GameManager& gm() { return *GameManager::_instance; }
inline bool playing() { return gm().flow.playing(); }

// A ray from the camera through the finger.
inline bool castFromPointer(const bl::Camera& cam, bl::RaycastHit& hit, float length = 1e6f) {
  bl::Ray ray = cam.screenPointToRay(bl::Pointer::position());
  return bl::Physics::raycast(ray.origin, ray.direction, hit, length);
}

}  // namespace cars
