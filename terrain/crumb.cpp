#include "terrain/crumb.hpp"

#include "platform/tween/value_tweens.hpp"
#include "terrain/regions.hpp"

const bl::TypeInfo& Crumb::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<Crumb>("Crumb")
                                       .field("gravity", &Crumb::gravity).range(0, 1e3)
                                       .field("restSeconds", &Crumb::restSeconds).range(0, 60)
                                       .field("fadeSeconds", &Crumb::fadeSeconds).range(0, 60)
                                       .field("fallSeconds", &Crumb::fallSeconds).range(0, 60)
                                       .build();
  return info;
}

void Crumb::update() {
  const float dt = bl::Time::deltaTime();
  bl::Transform& t = transform();
  const bl::Vec3 at = t.position();
  // Looked for every frame, resting or not: the finger may cut away what a
  // crumb lies on (it is left in the soil the finger is about to cut).
  float ground = 0;
  const bool found = terrainGroundBelow(at, ground);
  if (found && at.y <= ground) {
    speed_ = 0;
    if (!resting_) rest();
    return;
  }
  speed_ += gravity * dt;
  fallen_ += dt;
  // Never below the ground it was over, so that a fast step cannot pass
  // through a thin floor.
  float to = at.y - speed_ * dt;
  if (found && to <= ground) {
    to = ground;
    speed_ = 0;
  }
  t.setPosition({at.x, to, at.z});
  if (!resting_ && (to == ground || fallen_ >= fallSeconds)) rest();
}

void Crumb::rest() {
  resting_ = true;
  bl::valueTweens().scale(gameObject(), {0, 0, 0}, fadeSeconds).setDelay(restSeconds).setEase(bl::Ease::InQuad);
  bl::destroy(gameObject(), restSeconds + fadeSeconds);
}
