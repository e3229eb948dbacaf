// Drawing: the finger on a car's selection collider starts its path; ground
// points under the finger become line points and path points, and a trail of
// particles follows the finger.
#include "audio/sound_manager.hpp"
#include "cars/cars.hpp"
#include "cars/common.hpp"
#include "platform/core/log.hpp"
#include "platform/tween/transform_tweens.hpp"
#include "progress/static_variables.hpp"

using bl::Vec3;
using cars::castFromPointer;
using cars::gm;
using cars::playing;

namespace {
constexpr float kSampleLift = 0.15f;  // path points float this far over the ground
constexpr float kTrailPace = 25;      // trail placements per second at most
constexpr float kDrawTickEvery = 2.5f;  // ground units of path between drawing sounds
}  // namespace

void CarBase::frameStep() {
  if (row_.onlyWhilePlaying && !playing()) return;
  if (bl::Pointer::up()) releaseStep();
  if (bl::Pointer::held()) {
    bl::RaycastHit hit;
    if (castFromPointer(*cam, hit)) DrawLine(hit);
  }
  endOfPathCheck();
}

void CarBase::DrawLine(const bl::RaycastHit& hit) {
  if (_isStopLine) return;
  const std::string& tag = hit.gameObject->tag();
  if (tag == row_.selection) {
    if (row_.touchLog) bl::Log::error(row_.touchLog);
    if (!drawing) SoundManager::play(&SoundManager::Sound_Pick);  // picked up now, not held on
    for (auto& hint : drawHints)
      if (hint) hint->setActive(false);
    _isfromcar = true;
    if (row_.clearsLineOnTouch) linePoints.clear();
    drawing = true;
    reachedEnd = true;
    for (CarBase* other : others())
      if (other) other->myreset();
    if (!path.empty()) {
      i = 0;
      bl::transformTweens().kill(*mycar);
      if (row_.retouchLog) bl::Log::info(row_.retouchLog);
      path.clear();
      linePoints.clear();
      // Unless its kind moves it back, the car stays: its new path starts where it stands.
      collapseLine();
      if (row_.backTurn > 0) bl::transformTweens().rotate(*mycar, startrotation, row_.backTurn);
      if (row_.backMove > 0) bl::transformTweens().move(*mycar, car1startpos, row_.backMove);
    }
    // The line starts at the car, not at the first ground point beyond its
    // selection collider.
    if (linePoints.empty()) {
      linePoints.push_back(row_.backMove > 0 ? car1startpos : mycar->position());
      lineCount = 0;
      UpdateLine1();
    }
  }
  if (tag == row_.endMarker && drawing && reachedEnd) {
    if (row_.endLog) bl::Log::info(row_.endLog);
    reachedEnd = false;
    if (row_.finishesForGood) _isStopLine = true;
  }
  if (tag == "Ground" && drawing && reachedEnd) {
    mouseWorld = hit.point + Vec3{0, kSampleLift, 0};
    Update1();
  }
  if (row_.trailFirstRay > 0) UpdateAA();
}

void CarBase::Update1() {
  const float d = bl::distance(lastPos, mouseWorld);
  if (d <= threshold) return;
  lastPos = mouseWorld;
  if (drawing) {
    linePoints.push_back(mouseWorld);
    drawnSinceTick_ += d;
    if (drawnSinceTick_ >= kDrawTickEvery) {
      drawnSinceTick_ = 0;
      SoundManager::playOver(&SoundManager::Sound_Draw);
    }
    if (d > mindistance && (!row_.pathAfterOwnTouch || _isfromcar)) path.push_back(mouseWorld);
  }
  UpdateLine1();
}

void CarBase::UpdateLine1() {
  if (!drawing || !lineRenderer1) return;
  bl::LineRenderer& line = *lineRenderer1;
  if (row_.width == CarKind::Width::StartAndEnd) {
    line.setStartWidth(lineWidths().first);
    line.setEndWidth(lineWidths().second);
  } else {
    line.setWidthCurve(curve);
  }
  const int n = static_cast<int>(linePoints.size());
  line.setPositionCount(n);
  // Only what is new since the last update.
  for (int k = lineCount; k < n; ++k) line.setPosition(k, linePoints[static_cast<std::size_t>(k)]);
  lineCount = n;
}

void CarBase::placeParticle(Vec3 at) {
  bl::GameObject& p = bl::instantiate(*gm()._gInsParticle, at, bl::Quat::identity());
  mlist_Particles.emplace_back(&p);
}

// The trail follows the finger from a particle placed at the button-down.
void CarBase::UpdateAA() {
  if (!_isfromcar) return;
  const Vec3 offset = row_.trailAhead ? Vec3{0, 0, Offsetvalue} : Vec3{};
  bl::RaycastHit hit;
  if (bl::Pointer::down() && castFromPointer(*cam, hit, row_.trailFirstRay) && playing())
    placeParticle(hit.point + offset);
  if (!bl::Pointer::held()) return;
  _timer += bl::Time::deltaTime() * kTrailPace;
  if (_timer < 1) return;
  _timer = 0;
  if (!castFromPointer(*cam, hit, 100) || hit.gameObject->tag() != "Ground") return;
  const Vec3 p = hit.point + offset;
  if (mlist_Particles.empty()) return;
  if (p != lastpos) {
    bl::GameObject* before = mlist_Particles.back().get();
    placeParticle(p);
    Vec3 back = before ? (before->transform().position() - p).normalized() : Vec3::forward();
    mlist_Particles.back()->transform().setRotation(bl::Quat::lookRotation(Vec3::up(), back * 0.1f));
    lastpos = p;
  }
}

void CarBase::collapseLine() {
  if (!lineRenderer1) return;
  lineRenderer1->setPositionCount(2);
  lineRenderer1->setPosition(0, car1startpos);
  lineRenderer1->setPosition(1, car1startpos);
}
