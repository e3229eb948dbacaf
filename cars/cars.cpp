#include "cars/cars.hpp"

#include "audio/sound_manager.hpp"
#include "cars/common.hpp"
#include "platform/audio/listener.hpp"
#include "platform/core/log.hpp"
#include "platform/core/strings.hpp"
#include "progress/static_variables.hpp"

using cars::gm;

// row_ is a reference, so the row that carKind returns must outlive the car.
CarBase::CarBase(Kind k) : kind_(k), row_(carKind(k)) {}

// ---- field tables ----

namespace {
template <class C>
bl::TypeBuilder<C>& carFields(bl::TypeBuilder<C>& b) {
  return b.field("threshold", &CarBase::threshold)
      .field("mindistance", &CarBase::mindistance)
      ;
}
template <class C>
bl::TypeBuilder<C>& drivenCarFields(bl::TypeBuilder<C>& b) {
  return carFields(b)
      .field("_fRotSmoothVal", &CarBase::_fRotSmoothVal)
      .field("Hiteffect", &CarBase::Hiteffect)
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
    // Without required() here, _gCarDragObj may stay unset for this car; the code that shows or
    // hides it tests it first.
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

// Inside Car1 the names Car2, Car3 and Car4 mean its fields, not the classes. A car does not list
// itself, since DrawLine resets the touched car separately, and it skips null entries.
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
  if (!GameManager::_instance) {
    // A car needs the level around it (state, camera, lines): outside one it stays put.
    bl::Log::error(type().name + " '" + name() + "': no GameManager in the scene; the car does nothing");
    // The return must come before the first gm(), which dereferences the instance without a test.
    setEnabled(false);
    return;
  }
  if (row_.gameLine == 0) return;  // its camera and line are its own
  cam = gm()._gCam->getComponent<bl::Camera>();
  const bl::Ref<bl::LineRenderer> lines[] = {gm().LineRenderer1, gm().LineRenderer2, gm().LineRenderer3};
  // gameLine counts from 1: a row with 2 takes lines[1], which is LineRenderer2. A value above 3
  // would read past the array.
  lineRenderer1 = lines[row_.gameLine - 1];
  lineRenderer1->gameObject().setActive(true);
}

void CarBase::start() {
  registerSelf();
  mycar = &transform();
  // The level is complete only once every car has come to rest.
  gm().flow.addCar(*this, [this] { return !driving(); });
  cam = bl::Camera::main();
  car1startpos = transform().position();
  startrotation = transform().localEulerAngles();
  if (row_.width == CarKind::Width::Curve) {
    curve.addKey(0, scale);
    curve.addKey(1, scale);
  }
  if (row_.startsLevelSound) {
    bl::AudioListener::setVolume(StaticVariables::_fSoundStatus());
    SoundManager::playLevelMusic(static_cast<int>(StaticVariables::themeOf(gm().level())));
    SoundManager::makeTrackAhead(static_cast<int>(StaticVariables::themeOf(gm().level() + 1)));
  }
  if (row_.logsStartAngles) bl::Log::info(bl::toString(startrotation));
  for (std::size_t k = 0; k < 3; ++k) drawHints[k] = row_.markers[k] ? bl::find(row_.markers[k]) : nullptr;
}

// The first and second cars run their frame in the per-frame calls, the third
// and fourth after all of them: in the frame of a release the first two start
// their drives first, and all start in the same frame.
void CarBase::update() {
  runEngine();
  if (row_.moment == CarKind::Moment::Update) frameStep();
}

void CarBase::runEngine() {
  // Heard while the car drives, silent while it stands; its source is looked
  // up only when that changes (not every frame of a level left standing).
  const bool on = driving();
  if (on == engineOn_) return;
  bl::AudioSource* engine = engineSound();
  if (!engine) return;
  engineOn_ = on;
  if (on) engine->play();
  else engine->stop();
}

void CarBase::lateUpdate() {
  if (row_.moment == CarKind::Moment::LateUpdate) frameStep();
}
