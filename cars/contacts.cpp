// Contacts: what a car does when its body starts touching another car, an
// obstacle, a key or a coin, and the blast reset that puts it back.
#include <cctype>

#include "audio/sound_manager.hpp"
#include "cars/cars.hpp"
#include "cars/common.hpp"
#include "audio/vibration.hpp"
#include "level/finish_point.hpp"
#include "level/pickups.hpp"
#include "platform/core/log.hpp"
#include "platform/render/renderers.hpp"
#include "platform/tween/transform_tweens.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

using cars::gm;

namespace {
// An obstacle that stopped a drive glows this colour until the level restarts.
constexpr bl::Color kHitMark{0.95f, 0.2f, 0.15f, 1};
// How hard the truck throws an obstacle aside, and from how far.
constexpr float kPushForce = 260;
constexpr float kPushReach = 4;
constexpr float kPushTurn = 900;
// How hard an obstacle throws back the car that hit it.
constexpr float kThrowForce = 1400;
constexpr float kThrowReach = 4;
constexpr float kThrowTurn = 500;

// Lifts the freeze so that the explosion force can throw the body. AfterBlast freezes the car
// again.
void releaseAll(bl::GameObject& go) {
  if (auto* rb = go.getComponent<bl::Rigidbody>()) rb->constraints = bl::FreezeNone;
}
}  // namespace

CarContactWatch& carContactWatch() {
  static CarContactWatch watch;
  return watch;
}

void CarBase::onContactStart(const bl::Contact& other) {
  if (!GameManager::_instance) return;  // outside a level a touch means nothing
  const std::string& t = other.tag;
  if (const CarContactWatch& watch = carContactWatch();
      watch && (t == "Obstacles" || (t.find("car") != std::string::npos && !other.getComponent<FinishPoint>())))
    watch(*this, other);
  if (t.find("car") != std::string::npos && other.gameObject && !other.getComponent<FinishPoint>()) crash(other);
  if (t == tag() && other.getComponent<FinishPoint>()) reachOwnBay();
  if (t == "Obstacles") {
    if (name().find("Truck") == std::string::npos) hitObstacle(other);
    else pushAside(other);
  }
  if (t == "Key" && other.gameObject && row_.keyRemovedAfter > 0) pickKey(*other.gameObject);
  if (t == "Coin" && other.gameObject) pickCoin(*other.gameObject);
}

void CarBase::crash(const bl::Contact& other) {
  const bool wasDriving = driving();  // the one that hit, not the one it hit
  const bool otherIsTruck = other.name.find("Truck") != std::string::npos;
  releaseAll(gameObject());
  releaseAll(*other.gameObject);
  if (auto* rb = getComponent<bl::Rigidbody>()) rb->addExplosionForce(10, {0, 1, 0}, 5);
  if (auto* rb = other.gameObject->getComponent<bl::Rigidbody>()) rb->addExplosionForce(200, {0, 0, 1}, 50);
  bl::transformTweens().killAll();
  if (row_.crashEffects) {
    if (Hiteffect) Hiteffect->setActive(true);
    Vibration::Feedback();
  }
  if (row_.crashSound)
    if (SoundManager* player = SoundManager::live()) player->Play_CrashSound();
  if (row_.crash == CarKind::Crash::PutBack) {
    // The level goes on: the player is told why the car goes back.
    if (wasDriving) {
      gm().flow.tell(gm().flow.carShort(tag(), isTruck()) + " hit " + gm().flow.carShort(other.tag, otherIsTruck));
    }
    invoke(&CarBase::AfterBlast, row_.crashDelay);
    return;
  }
  if (bl::AudioSource* engine = engineSound()) engine->stop();
  gm().flow.fail(FailCause::Crash,
                 gm().flow.carCalled(tag(), isTruck()) + " hit " +
                     gm().flow.carCalled(other.tag, otherIsTruck),
                 row_.crashDelay, /*whateverState=*/true);
}

// Its own bay: the path can no longer fail at its end, and the engine rests.
void CarBase::reachOwnBay() {
  if (kind_ == Kind::Fourth) return;  // a fourth car has no bay of its own
  reachedEnd = false;
  if (bl::AudioSource* engine = engineSound()) engine->stop();
}

void CarBase::hitObstacle(const bl::Contact& obstacle) {
  // The player is told what stopped the drive, and sees the obstacle marked.
  std::string what = obstacle.name;
  for (char& c : what) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool vowel = !what.empty() && std::string("aeiou").find(what[0]) != std::string::npos;
  gm().flow.tell(gm().flow.carShort(tag(), isTruck()) + " hit " + (what.empty() ? "an obstacle" : (vowel ? "an " : "a ") + what));
  if (obstacle.gameObject)
    if (auto* look = obstacle.gameObject->getComponent<bl::MeshRenderer>())
      if (bl::Material* m = look->material()) {
        if (!marked_) markedColour_ = m->color;
        marked_ = obstacle.gameObject;
        m->color = kHitMark;
      }
  releaseAll(gameObject());
  if (auto* rb = getComponent<bl::Rigidbody>()) {
    rb->addExplosionForce(10, {0, 1, 0}, 5);
    // Thrown back the way it came, nose up, so the hit reads at a glance;
    // short of the cars behind it.
    const bl::Vec3 from = transform().position() + transform().forward() * 1.5f - bl::Vec3{0, 1, 0};
    rb->addExplosionForce(kThrowForce, from, kThrowReach);
    rb->addTorque(transform().right() * -kThrowTurn);
  }
  bl::transformTweens().killAll();
  invoke(&CarBase::AfterBlast, row_.obstacleDelay);
  if (row_.obstacleSound)
    if (SoundManager* player = SoundManager::live()) player->Play_CrashSound();
  if (row_.obstacleLog) bl::Log::error(row_.obstacleLog);
}

// The truck does not stop for an obstacle: it ploughs through, and the
// obstacle tumbles out of its way (the next attempt puts it back).
void CarBase::pushAside(const bl::Contact& obstacle) {
  bl::GameObject* go = obstacle.gameObject;
  if (!go) return;
  auto* body = go->getComponent<bl::Rigidbody>();
  if (!body) body = go->addComponent<bl::Rigidbody>();
  body->constraints = bl::FreezeNone;
  // Out of the lane, to the side it stands on (the right when dead ahead),
  // forward a little and up, so that it turns over as it goes.
  const bl::Vec3 at = go->transform().position();
  const bl::Vec3 right = transform().right();
  const float side = bl::dot(at - transform().position(), right) < 0 ? -1.0f : 1.0f;
  const bl::Vec3 from = at - right * (side * 1.5f) - bl::Vec3{0, 1, 0} - transform().forward() * 0.5f;
  body->addExplosionForce(kPushForce, from, kPushReach);
  // Turned over about the truck's heading, away from the lane.
  body->addTorque(transform().forward() * (-side * kPushTurn));
}

void CarBase::pickKey(bl::GameObject& key) {
  key.transform().child(1)->gameObject().setActive(false);
  key.transform().child(0)->gameObject().setActive(true);
  bl::destroy(key, row_.keyRemovedAfter);
  if (AudioManager* player = AudioManager::live()) player->CoinSOUND();
  StaticVariables::_iTotalKeys(saturatingAdd(StaticVariables::_iTotalKeys(), 1, 0));
  bl::Log::error("---- Keys :::: " + std::to_string(StaticVariables::_iTotalKeys()));
}

void CarBase::pickCoin(bl::GameObject& coin) {
  coin.addComponent<COINS>();
  if (row_.coinOnce) {
    coin.transform().child(0)->gameObject().setActive(true);
    if (auto* mesh = coin.getComponent<bl::MeshCollider>()) mesh->setEnabled(false);  // collected once
  }
  bl::destroy(coin, row_.coinRemovedAfter);
  gm().flow.coinCollected();
  if (row_.coinSound == CarKind::CoinSound::AudioManager) {
    if (AudioManager* player = AudioManager::live()) player->CoinSOUND();
  } else {
    SoundManager::play(&SoundManager::Sound_Coin);
  }
}

// The blast reset: some kinds restart the level, the others are only put back
// at their start.
void CarBase::AfterBlast() {
  if (row_.blastReloads) bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex());
  if (row_.dragHint && !isTruck() && _gCarDragObj) _gCarDragObj->setActive(true);
  for (auto& p : mlist_Particles)
    if (p) bl::destroy(*p);
  mlist_Particles.clear();
  i = 0;
  bl::transformTweens().kill(*mycar);
  mycar->setRotation(bl::Quat::euler(startrotation));
  mycar->setPosition(car1startpos);
  if (auto* rb = getComponent<bl::Rigidbody>()) rb->constraints = bl::FreezeAll;
  path.clear();
  linePoints.clear();
  collapseLine();
  if (auto* obstacle = bl::findObjectOfType<Obstacle>()) obstacle->resetmyobstacleposition();
  if (bl::GameObject* hit = marked_.get())
    if (auto* look = hit->getComponent<bl::MeshRenderer>())
      if (bl::Material* m = look->material()) m->color = markedColour_;
  marked_ = nullptr;
  // The attempt goes on: this car and the others, stopped where the blast
  // found them, take a new path again.
  drawing = false;
  reachedEnd = true;
  lastPos = bl::Vec3::infinity();
  _isStopLine = false;
  for (CarBase* other : others())
    if (other) other->_isStopLine = false;
}
