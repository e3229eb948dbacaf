// Driving: a release sends every car along its path, one tween segment per
// path point at a constant speed; a car at the end of an open path fails the
// level; another car's touch puts it back at its start.
#include "cars/cars.hpp"
#include "cars/common.hpp"
#include "platform/core/log.hpp"
#include "platform/tween/transform_tweens.hpp"

using bl::Vec3;
using cars::gm;
using cars::playing;

namespace {
constexpr float kFailDelay = 2;

bl::TransformTween::Kind driveTween(const CarKind& row) {
  return row.driveSpace == CarKind::Space::Parent ? bl::TransformTween::Kind::LocalMove
                                                  : bl::TransformTween::Kind::Move;
}
}  // namespace

void CarBase::releaseStep() {
  // A car still on its way keeps its drive: a release does not start a second
  // chain of tweens toward the same point. Only a running move is a drive; the
  // fourth car's quick turn back after a re-touch is not.
  if (bl::transformTweens().activeCount(*mycar, driveTween(row_)) == 0) movecar1();
  drawing = false;
  for (auto& hint : drawHints)
    if (hint) hint->setActive(true);
}

void CarBase::movecar1() {
  if (path.size() < static_cast<std::size_t>(i) + 1) return;
  const Vec3 target = path[static_cast<std::size_t>(i)];
  auto& tweens = bl::transformTweens();
  tweens.lookAt(*mycar, target, row_.turnTime > 0 ? row_.turnTime : _fRotSmoothVal);
  bl::TransformTween& move = row_.driveSpace == CarKind::Space::Parent ? tweens.localMove(*mycar, target, row_.driveSpeed)
                                                                       : tweens.move(*mycar, target, row_.driveSpeed);
  move.setSpeedBased().setEase(bl::Ease::Linear).onComplete(*this, &CarBase::nextpos);
  if (row_.dragHint && !isTruck() && _gCarDragObj) _gCarDragObj->setActive(false);
}

void CarBase::nextpos() {
  if (path.size() >= static_cast<std::size_t>(i) + 1) {
    ++i;
    movecar1();
  }
}

void CarBase::endOfPathCheck() {
  // The truck never fails at the end of an open path either.
  if (!row_.failsAtOpenEnd || isTruck() || path.empty()) return;
  // The cheap tests first: the world position walks the parents.
  if (reachedEnd && playing() && mycar->position() == path.back())
    gm().flow.fail(FailCause::StoppedShort, gm().flow.carCalled(tag()) + " stopped short of its bay", kFailDelay);
}

void CarBase::myreset() {
  bl::transformTweens().killAll();  // every car's drive stops, and the coin spin
  if (row_.resetLog) bl::Log::info(row_.resetLog);
  mycar->setRotation(bl::Quat::euler(startrotation));
  i = 0;
  mycar->setPosition(car1startpos);
  drawing = false;
}

bool CarBase::driving() const {
  return mycar && bl::transformTweens().activeCount(*mycar, driveTween(row_)) > 0;
}
