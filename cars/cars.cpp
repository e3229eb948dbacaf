#include "cars/cars.hpp"

#include "hud/ingame_ui.hpp"
#include "level/finish_point.hpp"
#include "level/game_manager.hpp"
#include "level/pickups.hpp"
#include "platform/audio/listener.hpp"
#include "platform/core/log.hpp"
#include "platform/core/strings.hpp"
#include "platform/device/device.hpp"
#include "platform/input/pointer.hpp"
#include "platform/tween/transform_tweens.hpp"
#include "progress/static_variables.hpp"

using bl::Vec3;
using Kind = CarBase::Kind;
using State = GameManager::e_GameState;

namespace {

constexpr float kDriveSpeed = 40;       // units per second, every car but the fourth
constexpr float kFourthSpeed = 5;       // the fourth car, in its parent's space
constexpr float kFourthTurn = 0.1f;     // the fourth car's fixed turning time
constexpr float kSampleLift = 0.15f;    // path points float this far over the ground
constexpr float kTrailPace = 25;        // trail placements per second at most
constexpr float kFailDelay = 2;
constexpr float kObstacleResetDelay = 0.5f;

struct Names {
  const char* selection;
  const char* endMarker;
  std::array<const char*, 3> markers;  // the other cars' position markers
};

Names namesOf(Kind k) {
  switch (k) {
    case Kind::First: return {"Car1Pos", "Car1Endpos", {"Car2Postion", "Car3Postion", "TruckPostion"}};
    case Kind::Second: return {"Car2Pos", "Car2Endpos", {"Car1Postion", "Car3Postion", "TruckPostion"}};
    case Kind::Third: return {"Car3Pos", "Car3Endpos", {"Car2Postion", "Car1Postion", "TruckPostion"}};
    case Kind::Fourth: break;
  }
  return {"Car4Pos", "Car4Endpos", {nullptr, nullptr, nullptr}};
}

GameManager& gm() { return *GameManager::_instance; }
bool playing() { return gm().m_GameState == State::GamePlay; }

bool castFromPointer(const bl::Camera& cam, bl::RaycastHit& hit, float length = 1e6f) {
  bl::Ray ray = cam.screenPointToRay(bl::Pointer::position());
  return bl::Physics::raycast(ray.origin, ray.direction, hit, length);
}

void releaseAll(bl::GameObject& go) {
  if (auto* rb = go.getComponent<bl::Rigidbody>()) rb->constraints = bl::FreezeNone;
}

}  // namespace

// ---- field tables ----

namespace {
template <class C>
bl::TypeBuilder<C>& carFields(bl::TypeBuilder<C>& b) {
  return b.field("threshold", &CarBase::threshold)
      .field("mindistance", &CarBase::mindistance)
      .op("movecar1", &CarBase::movecar1)
      .op("nextpos", &CarBase::nextpos)
      .op("myreset", &CarBase::myreset)
      .op("AfterBlast", &CarBase::AfterBlast);
}
template <class C>
bl::TypeBuilder<C>& drivenCarFields(bl::TypeBuilder<C>& b) {
  return carFields(b)
      .field("_fRotSmoothVal", &CarBase::_fRotSmoothVal)
      .field("Hiteffect", &CarBase::Hiteffect)
      .op("Call_LF", &CarBase::Call_LF)
      .field("_gCarDragObj", &CarBase::_gCarDragObj);  // last, so that the first two cars can require it
}
}  // namespace

bl::Ref<Car1> Car1::_car1;
bl::Ref<Car2> Car2::_car2;
bl::Ref<Car3> Car3::_car3;

const bl::TypeInfo& Car1::typeInfo() {
  static const bl::TypeInfo info = [] {
    bl::TypeBuilder<Car1> b("Car1");
    drivenCarFields(b).required().field("Car2", &Car1::Car2).field("Car3", &Car1::Car3).field("Car4", &Car1::Car4)
        .field("Sound_Car", &Car1::Sound_Car);
    return b.build();
  }();
  return info;
}

const bl::TypeInfo& Car2::typeInfo() {
  static const bl::TypeInfo info = [] {
    bl::TypeBuilder<Car2> b("Car2");
    drivenCarFields(b).required().field("car1", &Car2::car1).field("car3", &Car2::car3).field("car4", &Car2::car4);
    return b.build();
  }();
  return info;
}

const bl::TypeInfo& Car3::typeInfo() {
  static const bl::TypeInfo info = [] {
    bl::TypeBuilder<Car3> b("Car3");
    drivenCarFields(b).field("car1", &Car3::car1).field("car2", &Car3::car2).field("car4", &Car3::car4)
        .field("Is_Truck", &Car3::Is_Truck);
    return b.build();
  }();
  return info;
}

const bl::TypeInfo& Car4::typeInfo() {
  static const bl::TypeInfo info = [] {
    bl::TypeBuilder<Car4> b("Car4");
    carFields(b).field("lineRenderer1", &CarBase::lineRenderer1)
        .field("car1", &Car4::car1).field("car2", &Car4::car2).field("car3", &Car4::car3)
        .field("startWidth", &Car4::startWidth).field("endWidth", &Car4::endWidth);
    return b.build();
  }();
  return info;
}

std::array<CarBase*, 3> Car1::others() const { return {Car2.get(), Car3.get(), Car4.get()}; }
std::array<CarBase*, 3> Car2::others() const { return {car1.get(), car3.get(), car4.get()}; }
std::array<CarBase*, 3> Car3::others() const { return {car1.get(), car2.get(), car4.get()}; }
std::array<CarBase*, 3> Car4::others() const { return {car1.get(), car2.get(), car3.get()}; }
void Car1::registerSelf() { _car1 = this; }
void Car2::registerSelf() { _car2 = this; }
void Car3::registerSelf() { _car3 = this; }

// ---- start-up ----

void CarBase::awake() { reachedEnd = true; }

void CarBase::onEnable() {
  if (kind_ == Kind::Fourth) return;  // its camera and line are its own
  cam = gm()._gCam->getComponent<bl::Camera>();
  lineRenderer1 = kind_ == Kind::First    ? gm().LineRenderer1
                  : kind_ == Kind::Second ? gm().LineRenderer2
                                          : gm().LineRenderer3;
  lineRenderer1->gameObject().setActive(true);
}

void CarBase::start() {
  registerSelf();
  ui = bl::findObjectOfType<IngameUi>();
  mycar = &transform();
  cam = bl::Camera::main();
  car1startpos = transform().position();
  startrotation = transform().localEulerAngles();
  if (kind_ != Kind::Fourth) {
    curve.addKey(0, scale);
    curve.addKey(1, scale);
  }
  if (kind_ == Kind::First) {
    bl::AudioListener::setVolume(StaticVariables::_fSoundStatus());
    if (bl::AudioSource* engine = engineSound()) engine->play();
  }
  if (kind_ == Kind::Fourth) bl::Log::info(bl::toString(startrotation));
  const Names names = namesOf(kind_);
  for (std::size_t k = 0; k < 3; ++k) drawHints[k] = names.markers[k] ? bl::find(names.markers[k]) : nullptr;
}

// ---- every frame ----

// The first and second cars run their frame in the per-frame calls, the third
// and fourth after all of them: in the frame of a release the first two start
// their drives first, and all start in the same frame.
void CarBase::update() {
  if (kind_ == Kind::First || kind_ == Kind::Second) frameStep();
}

void CarBase::lateUpdate() {
  if (kind_ == Kind::Third || kind_ == Kind::Fourth) frameStep();
}

void CarBase::frameStep() {
  if (kind_ != Kind::Fourth && !playing()) return;
  if (bl::Pointer::up()) releaseStep();
  if (bl::Pointer::held()) {
    bl::RaycastHit hit;
    if (castFromPointer(*cam, hit)) DrawLine(hit);
    if (kind_ == Kind::First && gm().level() == 1) ui->lvl1helphand->setActive(false);
  }
  endOfPathCheck();
}

void CarBase::DrawLine(const bl::RaycastHit& hit) {
  if (_isStopLine) return;
  const std::string& tag = hit.gameObject->tag();
  const Names names = namesOf(kind_);
  if (tag == names.selection) {
    if (kind_ == Kind::First) bl::Log::error("car1pos");
    for (auto& hint : drawHints)
      if (hint) hint->setActive(false);
    _isfromcar = true;
    if (kind_ == Kind::First) linePoints.clear();  // the others clear them only when a path exists
    drawing = true;
    reachedEnd = true;
    for (CarBase* other : others())
      if (other) other->myreset();
    if (!path.empty()) {
      i = 0;
      bl::transformTweens().kill(*mycar);
      if (kind_ == Kind::First) bl::Log::info("car1poshit");
      path.clear();
      linePoints.clear();
      // The car is not moved (but for the fourth): its new path starts where it stands.
      collapseLine();
      if (kind_ == Kind::Fourth) {
        bl::transformTweens().rotate(*mycar, startrotation, 0.1f);
        bl::transformTweens().move(*mycar, car1startpos, 0.01f);
      }
    }
  }
  if (tag == names.endMarker && drawing && reachedEnd) {
    if (kind_ != Kind::Fourth) bl::Log::info("Endpos");
    reachedEnd = false;
    // The fourth car's drawing can always start again; the others' is finished for good.
    if (kind_ != Kind::Fourth) _isStopLine = true;
  }
  if (tag == "Ground" && drawing && reachedEnd) {
    mouseWorld = hit.point + Vec3{0, kSampleLift, 0};
    Update1();
  }
  if (kind_ != Kind::Fourth) UpdateAA();
}

void CarBase::Update1() {
  const float d = bl::distance(lastPos, mouseWorld);
  if (d <= threshold) return;
  lastPos = mouseWorld;
  if (drawing) {
    linePoints.push_back(mouseWorld);
    // The first and second cars take path points only once their own selection
    // collider has been touched.
    const bool gated = kind_ == Kind::First || kind_ == Kind::Second;
    if (d > mindistance && (!gated || _isfromcar)) path.push_back(mouseWorld);
  }
  UpdateLine1();
}

void CarBase::UpdateLine1() {
  if (!drawing || !lineRenderer1) return;
  bl::LineRenderer& line = *lineRenderer1;
  if (kind_ == Kind::Fourth) {
    line.setStartWidth(lineWidths().first);
    line.setEndWidth(lineWidths().second);
  } else {
    line.setWidthCurve(curve);
  }
  const int n = static_cast<int>(linePoints.size());
  line.setPositionCount(n);
  // Only what is new since the last update; lineCount survives a restart.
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
  // The second car casts its first ray shorter and puts its trail under the finger.
  const bool second = kind_ == Kind::Second;
  const Vec3 offset = second ? Vec3{} : Vec3{0, 0, Offsetvalue};
  bl::RaycastHit hit;
  if (bl::Pointer::down() && castFromPointer(*cam, hit, second ? 100.0f : 1000.0f) && playing())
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

// ---- driving ----

void CarBase::releaseStep() {
  // A car still on its way keeps its drive: a release does not start a second
  // chain of tweens toward the same point.
  if (bl::transformTweens().activeCount(*mycar) == 0) movecar1();
  drawing = false;
  for (auto& hint : drawHints)
    if (hint) hint->setActive(true);
}

void CarBase::movecar1() {
  if (path.size() < static_cast<std::size_t>(i) + 1) return;
  const Vec3 target = path[static_cast<std::size_t>(i)];
  auto& tweens = bl::transformTweens();
  if (kind_ == Kind::Fourth) {
    tweens.lookAt(*mycar, target, kFourthTurn);
    tweens.localMove(*mycar, target, kFourthSpeed).setSpeedBased().setEase(bl::Ease::Linear).onComplete(*this, "nextpos");
    return;
  }
  tweens.lookAt(*mycar, target, _fRotSmoothVal);
  tweens.move(*mycar, target, kDriveSpeed).setSpeedBased().setEase(bl::Ease::Linear).onComplete(*this, "nextpos");
  if (!isTruck() && _gCarDragObj) _gCarDragObj->setActive(false);
}

void CarBase::nextpos() {
  if (path.size() >= static_cast<std::size_t>(i) + 1) {
    ++i;
    movecar1();
  }
}

void CarBase::endOfPathCheck() {
  // The fourth car and the truck never fail at the end of an open path.
  if (kind_ == Kind::Fourth || isTruck() || path.empty()) return;
  if (mycar->position() == path.back() && playing() && reachedEnd) {
    gm().m_GameState = State::LF;
    bl::Log::error("----- Can Call LFFFFFFFF");
    invoke("Call_LF", kFailDelay);
  }
}

void CarBase::myreset() {
  bl::transformTweens().killAll();  // every car's drive stops, and the coin spin
  if (kind_ == Kind::Fourth) bl::Log::info("car3reset");
  mycar->setRotation(bl::Quat::euler(startrotation));
  i = 0;
  mycar->setPosition(car1startpos);
  drawing = false;
}

void CarBase::Call_LF() { IngameUi::_instance->Call_LF(); }

// ---- contacts ----

void CarBase::onContactStart(const bl::Contact& other) {
  const std::string& t = other.tag;
  if (t.find("car") != std::string::npos && other.gameObject && !other.getComponent<FinishPoint>()) crash(other);
  if (t == "Obstacles" && name().find("Truck") == std::string::npos) hitObstacle();
  if (t == "Key" && other.gameObject && kind_ != Kind::Fourth) pickKey(*other.gameObject);
  if (t == "Coin" && other.gameObject) pickCoin(*other.gameObject);
}

void CarBase::crash(const bl::Contact& other) {
  releaseAll(gameObject());
  releaseAll(*other.gameObject);
  if (auto* rb = getComponent<bl::Rigidbody>()) rb->addExplosionForce(10, {0, 1, 0}, 5);
  if (auto* rb = other.gameObject->getComponent<bl::Rigidbody>()) rb->addExplosionForce(200, {0, 0, 1}, 50);
  bl::transformTweens().killAll();
  if (kind_ == Kind::Fourth) {  // only put back at its start, later
    invoke("AfterBlast", kFailDelay);
    return;
  }
  if (Hiteffect) Hiteffect->setActive(true);
  if (StaticVariables::_fVibrationStatus() > 0) bl::Device::vibrate();
  if (kind_ != Kind::First) {  // the second and third cars do not fail the level
    invoke("AfterBlast", kFailDelay);
    return;
  }
  if (bl::AudioSource* engine = engineSound()) engine->stop();
  gm().m_GameState = State::LF;  // whatever the state was
  bl::Log::error("----- Can Call LFFFFFFFF");
  invoke("Call_LF", kFailDelay);
}

void CarBase::hitObstacle() {
  releaseAll(gameObject());
  if (auto* rb = getComponent<bl::Rigidbody>()) rb->addExplosionForce(10, {0, 1, 0}, 5);
  bl::transformTweens().killAll();
  invoke("AfterBlast", kind_ == Kind::First ? kObstacleResetDelay : kFailDelay);
  if (kind_ == Kind::Second) bl::Log::error("Level Fail");
}

void CarBase::pickKey(bl::GameObject& key) {
  key.transform().child(1)->gameObject().setActive(false);
  key.transform().child(0)->gameObject().setActive(true);
  bl::destroy(key, kind_ == Kind::Second ? 0.02f : 0.2f);
  StaticVariables::_iTotalKeys(StaticVariables::_iTotalKeys() + 1);
  bl::Log::error("---- Keys :::: " + std::to_string(StaticVariables::_iTotalKeys()));
  ui->Update_Keys();
}

void CarBase::pickCoin(bl::GameObject& coin) {
  coin.addComponent<COINS>();
  if (kind_ == Kind::Fourth) {
    // No pickup effect and the collider stays on: it can be counted again.
    bl::destroy(coin, 2);
  } else {
    coin.transform().child(0)->gameObject().setActive(true);
    if (auto* mesh = coin.getComponent<bl::MeshCollider>()) mesh->setEnabled(false);  // collected once
    bl::destroy(coin, 0.8f);
  }
  ui->coins += 1;
  ui->coinscount->text = std::to_string(ui->coins);
}

// The blast reset: the first and third cars restart the level; the second and
// fourth are only put back at their start.
void CarBase::AfterBlast() {
  if (kind_ == Kind::First || kind_ == Kind::Third) bl::SceneManager::loadScene(bl::SceneManager::activeSceneIndex());
  if (kind_ != Kind::Fourth) {
    if (!isTruck() && _gCarDragObj) _gCarDragObj->setActive(true);
    for (auto& p : mlist_Particles)
      if (p) bl::destroy(*p);
    mlist_Particles.clear();
  }
  i = 0;
  bl::transformTweens().kill(*mycar);
  mycar->setRotation(bl::Quat::euler(startrotation));
  mycar->setPosition(car1startpos);
  if (auto* rb = getComponent<bl::Rigidbody>()) rb->constraints = bl::FreezeAll;
  path.clear();
  linePoints.clear();
  collapseLine();
  if (auto* obstacle = bl::findObjectOfType<Obstacle>()) obstacle->resetmyobstacleposition();
}
