// Contacts: what a car does when its body starts touching another car, an
// obstacle, a key or a coin, and the blast reset that puts it back.
#include "audio/sound_manager.hpp"
#include "cars/cars.hpp"
#include "cars/common.hpp"
#include "audio/vibration.hpp"
#include "level/finish_point.hpp"
#include "level/pickups.hpp"
#include "platform/core/log.hpp"
#include "platform/tween/transform_tweens.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

using cars::gm;

namespace {
void releaseAll(bl::GameObject& go) {
  if (auto* rb = go.getComponent<bl::Rigidbody>()) rb->constraints = bl::FreezeNone;
}
}  // namespace

void CarBase::onContactStart(const bl::Contact& other) {
  if (!GameManager::_instance) return;  // outside a level a touch means nothing
  const std::string& t = other.tag;
  if (t.find("car") != std::string::npos && other.gameObject && !other.getComponent<FinishPoint>()) crash(other);
  if (t == tag() && other.getComponent<FinishPoint>()) reachOwnBay();
  if (t == "Obstacles" && name().find("Truck") == std::string::npos) hitObstacle();
  if (t == "Key" && other.gameObject && row_.keyRemovedAfter > 0) pickKey(*other.gameObject);
  if (t == "Coin" && other.gameObject) pickCoin(*other.gameObject);
}

void CarBase::crash(const bl::Contact& other) {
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
    invoke(&CarBase::AfterBlast, row_.crashDelay);
    return;
  }
  if (bl::AudioSource* engine = engineSound()) engine->stop();
  gm().flow.fail(FailCause::Crash,
                 GameManager::carCalled(tag(), isTruck()) + " hit " +
                     GameManager::carCalled(other.tag, other.name.find("Truck") != std::string::npos),
                 row_.crashDelay, /*whateverState=*/true);
}

// Its own bay: the path can no longer fail at its end, and the engine rests.
void CarBase::reachOwnBay() {
  if (kind_ == Kind::Fourth) return;  // a fourth car has no bay of its own
  reachedEnd = false;
  if (bl::AudioSource* engine = engineSound()) engine->stop();
}

void CarBase::hitObstacle() {
  releaseAll(gameObject());
  if (auto* rb = getComponent<bl::Rigidbody>()) rb->addExplosionForce(10, {0, 1, 0}, 5);
  bl::transformTweens().killAll();
  invoke(&CarBase::AfterBlast, row_.obstacleDelay);
  if (row_.obstacleSound)
    if (SoundManager* player = SoundManager::live()) player->Play_CrashSound();
  if (row_.obstacleLog) bl::Log::error(row_.obstacleLog);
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
  // The attempt goes on: this car and the others, stopped where the blast
  // found them, take a new path again.
  drawing = false;
  reachedEnd = true;
  lastPos = bl::Vec3::infinity();
  _isStopLine = false;
  for (CarBase* other : others())
    if (other) other->_isStopLine = false;
}
