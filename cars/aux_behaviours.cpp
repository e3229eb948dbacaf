/*
 * Per-frame behaviours driven by the engine's callbacks, each with a type table that lists its
 * fields by name. The largest turns a drag into a drive: lateUpdate picks a car through a
 * PositionMarker, gathers ground points into a drawn line and a path, and on release starts a
 * chain of tweens, each leg's completion starting the next. The others orbit a bay, play a coin's
 * pickup once, or lay copies of an object under the finger. References are checked before use, so
 * a missing object makes a behaviour skip its work.
 */
#include "cars/aux_behaviours.hpp"

#include <algorithm>

#include "audio/sound_manager.hpp"
#include "level/finish_point.hpp"
#include "platform/core/log.hpp"
#include "platform/input/pointer.hpp"
#include "platform/physics/physics.hpp"
#include "platform/tween/transform_tweens.hpp"
#include "platform/tween/value_tweens.hpp"


// ---- RotateAround ----

const bl::TypeInfo& RotateAround::typeInfo() {
  // Built on the first call; later calls return the same object.
  static const bl::TypeInfo info = bl::TypeBuilder<RotateAround>("RotateAround").build();
  return info;
}

void RotateAround::onEnable() { target = bl::findObjectOfType<FinishPoint>(); }

void RotateAround::update() {
  // Scaling by deltaTime keeps the turn rate independent of the frame rate: at 60 frames a second
  // each step is about 0.167.
  if (FinishPoint* bay = target.get())
    transform().rotateAround(bay->transform().position(), bl::Vec3::up(), 10 * bl::Time::deltaTime());
}

// ---- BayCoin ----

const bl::TypeInfo& BayCoin::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<BayCoin>("BayCoin")
                                       .field("bay", &BayCoin::bay).required()
                                       .field("rise", &BayCoin::rise).range(0, 100)
                                       .field("seconds", &BayCoin::seconds).range(0, 10)
                                       .build();
  return info;
}

void BayCoin::update() {
  const FinishPoint* at = bay.get();
  // The bay's flag can stay set for many frames, so taken is what keeps the tweens and the sound
  // from starting again on each of them.
  if (taken || !at || !at->checklevelComplete) return;
  taken = true;
  // The rise and the shrink share one duration, but only the rise calls hide, so the object stays
  // active until it ends.
  bl::transformTweens()
      .move(transform(), transform().position() + bl::Vec3::up() * rise, seconds)
      .setEase(bl::Ease::OutQuad)
      .onComplete(*this, &BayCoin::hide);
  bl::valueTweens().scale(gameObject(), {0, 0, 0}, seconds).setEase(bl::Ease::InQuad);
  if (AudioManager* player = AudioManager::live()) player->CoinSOUND();
}

void BayCoin::hide() { gameObject().setActive(false); }

// ---- Dummy ----

const bl::TypeInfo& Dummy::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<Dummy>("Dummy")
                                       .field("Maincam", &Dummy::Maincam)
                                       .field("Dummyobj", &Dummy::Dummyobj)
                                       .build();
  return info;
}

// A press places the first copy, and dragging adds one whenever the hit point changes.
void Dummy::update() {
  bl::Camera* cam = Maincam.get();
  bl::GameObject* original = Dummyobj.get();
  if (!cam || !original || !bl::Pointer::held()) return;
  const bl::Ray ray = cam->screenPointToRay(bl::Pointer::position());
  bl::RaycastHit hit;
  if (!bl::Physics::raycast(ray.origin, ray.direction, hit, 100)) return;
  if (bl::Pointer::down()) {
    // The first copy of a stroke keeps the identity rotation, as it has no predecessor in the
    // stroke to turn to.
    Allobj.emplace_back(&bl::instantiate(*original, hit.point, bl::Quat{}));
    return;
  }
  if (Allobj.empty() || hit.point == lastpos) return;
  bl::GameObject* before = Allobj.back().get();
  bl::GameObject& placed = bl::instantiate(*original, hit.point, bl::Quat{});
  Allobj.emplace_back(&placed);
  // The previous copy may be gone by now; the new one then stays unrotated.
  if (before) {
    // Points from the new copy back to the previous one: from (0,0,2) to (0,0,0) gives (0,0,-0.1).
    const bl::Vec3 towards = (before->transform().position() - hit.point).normalized() * 0.1f;
    placed.transform().setRotation(bl::Quat::lookRotation(bl::Vec3::up(), towards));
  }
  lastpos = hit.point;
}

// ---- PositionMarker ----

const bl::TypeInfo& PositionMarker::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<PositionMarker>("PositionMarker")
                                       .field("thisCar", &PositionMarker::thisCar)
                                       .field("thisLineRenderer", &PositionMarker::thisLineRenderer)
                                       .build();
  return info;
}

// ---- palyer ----

const bl::TypeInfo& palyer::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<palyer>("palyer")
                                       .field("startWidth", &palyer::startWidth).range(0, 100)
                                       .field("endWidth", &palyer::endWidth).range(0, 100)
                                       .field("threshold", &palyer::threshold).range(0, 1e3)
                                       .field("minDistance", &palyer::minDistance).range(0, 1e3)
                                       .field("driveOnRelease", &palyer::driveOnRelease)
                                       .op("CarPositionChecker", &palyer::CarPositionChecker)
                                       .op("nextpos", &palyer::nextpos)
                                       .op("ResettingMyPosition", &palyer::ResettingMyPosition)
                                       .build();
  return info;
}

void palyer::start() { camera_ = bl::Camera::main(); }

void palyer::lateUpdate() {
  bl::Camera* cam = camera_.get();
  if (!cam) return;
  // Release drives only a path that has points and has not been started, which posCount 0 stands
  // for. Clearing positionMark stops later drags from adding points until a marker is touched
  // again.
  if (bl::Pointer::up() && driveOnRelease && positionMark && !carPos.empty() && posCount == 0) {
    positionMark = false;
    CarPositionChecker();
    return;
  }
  if (!bl::Pointer::held()) return;
  const bl::Ray ray = cam->screenPointToRay(bl::Pointer::position());
  bl::RaycastHit hit;
  if (!bl::Physics::raycast(ray.origin, ray.direction, hit)) return;
  // Tested on every held frame, not just at the press, so a drag that comes back over a marker
  // clears the path drawn so far.
  if (hit.gameObject->compareTag("Car1Pos")) {
    auto* marker = hit.gameObject->getComponent<PositionMarker>();
    if (!marker || !marker->thisCar) return;
    bl::Log::info(hit.gameObject->name() + "::" + marker->thisCar->gameObject().name());
    myTransfrom = marker->thisCar.get();
    lineRenderer = marker->thisLineRenderer.get();
    if (!carPos.empty()) {
      // Running tweens go first, or a leg still under way would compete with the move back to the
      // start.
      bl::transformTweens().killAll();
      bl::transformTweens().rotate(*myTransfrom, {0, 0, 0}, 0.1f);
      bl::transformTweens().move(*myTransfrom, carStartPosition, 0.01f);
      carPos.clear();
      linePoints.clear();
      if (bl::LineRenderer* line = lineRenderer.get()) {
        line->setPositionCount(2);
        line->setPosition(0, carStartPosition);
        line->setPosition(1, carStartPosition);
      }
    } else {
      // The car drawn from starts here; resets put it back here.
      carStartPosition = myTransfrom->position();
    }
    posCount = 0;
    positionMark = true;
    return;
  }
  if (!hit.gameObject->compareTag("Ground") || !positionMark || !myTransfrom) return;
  // Raised 0.15 above the ground hit; the path points carry the same lift as the line.
  mouseWorld = hit.point + bl::Vec3{0, 0.15f, 0};
  const float d = (lastPos - mouseWorld).length();
  // A skipped point leaves lastPos alone, so slow movement adds up until it passes the threshold.
  // The huge initial lastPos lets the very first point through.
  if (d <= threshold) return;
  lastPos = mouseWorld;
  linePoints.push_back(mouseWorld);
  // Distance is taken from the last line point, not the last path point. With threshold 0.1 and
  // minDistance 0.3, a step of 0.2 extends the line but not the path.
  if (d > minDistance) carPos.push_back(mouseWorld);
  if (bl::LineRenderer* line = lineRenderer.get()) {
    line->setStartWidth(startWidth);
    line->setEndWidth(endWidth);
    line->setPositionCount(static_cast<int>(linePoints.size()));
    for (int i = lineCount; i < static_cast<int>(linePoints.size()); ++i) line->setPosition(i, linePoints[i]);
    lineCount = static_cast<int>(linePoints.size());
  }
}

// Starts the leg to carPos[posCount] and returns at once; nextpos carries on when the move
// completes. Does nothing without a car or once the points are used up.
void palyer::CarPositionChecker() {
  bl::Transform* car = myTransfrom.get();
  if (!car || static_cast<int>(carPos.size()) < posCount + 1) return;
  const bl::Vec3 target = carPos[static_cast<std::size_t>(posCount)];
  bl::transformTweens().lookAt(*car, target, 0.1f);
  // Speed-based, so the 5 is a speed rather than a duration: a leg 2 units long takes 0.4 s.
  bl::transformTweens().localMove(*car, target, 5).setSpeedBased().setEase(bl::Ease::Linear).onComplete(*this, &palyer::nextpos);
}

// With three points posCount goes 0, 1, 2, 3, and at 3 CarPositionChecker finds no point and the
// chain ends. The guard keeps posCount from passing the number of points.
void palyer::nextpos() {
  if (static_cast<int>(carPos.size()) < posCount + 1) return;
  ++posCount;
  CarPositionChecker();
}

// Puts the car back at once, without a tween. The points are kept, so CarPositionChecker can drive
// the same path again from its first one.
void palyer::ResettingMyPosition() {
  if (carPos.empty()) return;
  bl::transformTweens().killAll();
  posCount = 0;
  if (bl::Transform* car = myTransfrom.get()) {
    car->setPosition(carStartPosition);
    car->setRotation(bl::Quat{});
  }
}

// ---- CameraController ----

const bl::TypeInfo& CameraController::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<CameraController>("CameraController")
                                       .field("smooth", &CameraController::smooth)
                                       .build();
  return info;
}

// Matches by address and erases the first entry found: a ball added twice stays in the list once,
// and an unknown one changes nothing.
void CameraController::RemoveBall(bl::Transform& ball) {
  auto it = std::find_if(balls.begin(), balls.end(), [&](const bl::Ref<bl::Transform>& b) { return b.get() == &ball; });
  if (it != balls.end()) balls.erase(it);
}

// The first call wins and later ones are ignored. Depth is replaced by -10, so (3,4,7) is stored
// as (3,4,-10).
void CameraController::Finish(bl::Vec3 position) {
  if (finished) return;
  finishPos = {position.x, position.y, -10};
  finished = true;
}

