/*
 * Places a level's one to three cars and sets which body model each of them shows. Enabling a
 * LevelData runs Set_Car, which copies car templates to the level's start markers, links the
 * controllers to one another and then passes their body colours to the level flow. CarID and
 * OtherCarLook each choose a model from the selected car number when enabled, and the colour step
 * asks them what is showing at that moment. The GameManager has to exist first, since it supplies
 * templates and flow.
 */
#include "cars/roster.hpp"

#include <algorithm>
#include <optional>

#include "cars/cars.hpp"
#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/render/renderers.hpp"
#include "progress/static_variables.hpp"

bl::Ref<LevelData> LevelData::_instance;

const bl::TypeInfo& LevelData::typeInfo() {
  // The first marker is required outright because every valid count places a first car, and
  // Set_Car dereferences it without a test. The other two markers depend on the count, so the
  // check below handles them. A third-car template must carry Car3, the component makeCar looks up
  // on the copy.
  static const bl::TypeInfo info = bl::TypeBuilder<LevelData>("LevelData")
                                       .field("_iTotalCars", &LevelData::_iTotalCars).range(1, 3)
                                       .field("_tCar1Pos", &LevelData::_tCar1Pos).required()
                                       .field("_tCar2Pos", &LevelData::_tCar2Pos)
                                       .field("_tCar3Pos", &LevelData::_tCar3Pos)
                                       .field("ChnageCam", &LevelData::ChnageCam)
                                       .field("camrotation", &LevelData::camrotation)
                                       .field("campostion", &LevelData::campostion)
                                       .field("_gCar3Template", &LevelData::_gCar3Template).needs<Car3>()
                                       .field("_bEaseOff", &LevelData::_bEaseOff)
                                       .field("_sAbout", &LevelData::_sAbout)
                                       .check([](LevelData& d, bl::Validation& v) {
                                         // Set_Car places a car at every start marker it counts.
                                         if (d._iTotalCars >= 2 && !d._tCar2Pos)
                                           v.fail("", "a level of " + std::to_string(d._iTotalCars) +
                                                          " cars needs '_tCar2Pos' (transform reference)");
                                         // A count of 3 with neither marker set reports both
                                         // failures, as the test above also covers 3.
                                         if (d._iTotalCars == 3 && !d._tCar3Pos)
                                           v.fail("", "a level of 3 cars needs '_tCar3Pos' (transform reference)");
                                       })
                                       .op("Set_Car", &LevelData::Set_Car)
                                       .op("Enable_LCCam", &LevelData::Enable_LCCam)
                                       .build();
  return info;
}

// Lists the templates Set_Car would copy, without copying them, so the two must choose alike. With
// a count of 3 and the level's own template, the list is that template, _gCar1 and _gCar2; without
// it, _gCar1, _gCar2 and _gCar3. The level's own template is listed even when no root holds a
// GameManager.
void LevelData::copiesMade(const bl::Component& c, const std::vector<const bl::GameObject*>& roots,
                           std::vector<bl::MadeCopy>& out) {
  const auto& level = static_cast<const LevelData&>(c);
  const GameManager* gm = nullptr;
  for (const bl::GameObject* root : roots)
    if ((gm = root->getComponentInChildren<GameManager>(true))) break;
  const bool truck = level._iTotalCars == 3 && level._gCar3Template;
  if (truck) out.push_back({level._gCar3Template.get(), &level, "_gCar3Template"});
  if (!gm) return;
  out.push_back({gm->_gCar1.get(), gm, "_gCar1"});
  if (level._iTotalCars >= 2) out.push_back({gm->_gCar2.get(), gm, "_gCar2"});
  if (level._iTotalCars == 3 && !truck) out.push_back({gm->_gCar3.get(), gm, "_gCar3"});
}

// The camera step does not depend on Set_Car's result: a level that placed no car still moves the
// camera if a GameManager exists.
void LevelData::onEnable() {
  bl::keepFirstInstance(_instance, this);
  Set_Car();
  if (ChnageCam && GameManager::_instance) {
    IngameCam = GameManager::_instance->_gCam->getComponent<bl::Camera>();
    IngameCam->transform().setEulerAngles(camrotation);
    IngameCam->transform().setPosition(campostion);
  }
}

namespace {
// The copy becomes a child of the given parent but takes its position and rotation from the
// marker. The template has to carry C, because Set_Car links the results without testing them.
template <class C>
C* makeCar(const bl::GameObject& tmpl, const bl::Transform& at, bl::Transform& parent) {
  bl::GameObject& car = bl::instantiate(tmpl, at.position(), at.rotation(), &parent);
  return car.getComponent<C>();
}
}  // namespace

namespace {
// The colour a car's body shows: its look's first material.
std::optional<bl::Color> bodyColour(const bl::GameObject* look) {
  if (!look) return std::nullopt;
  const auto* r = look->getComponent<bl::MeshRenderer>();
  if (!r || r->sharedMaterials.empty() || !r->sharedMaterials[0]) return std::nullopt;
  return r->sharedMaterials[0]->color;
}

// Tells the level what colour each placed car shows, for its bay, its path
// and the fail page's words.
void paint(LevelFlow& flow, const CarBase* car) {
  // Set_Car passes all three slots whatever the count, so an absent car arrives here as null.
  if (!car) return;
  const bl::GameObject& go = car->gameObject();
  std::optional<bl::Color> colour;
  // OtherCarLook is asked only when the car has no CarID at all. A CarID that shows nothing yields
  // no colour, and the flow is then not told one for that tag.
  if (const auto* model = go.getComponentInChildren<CarID>(true)) colour = bodyColour(model->shown());
  else if (const auto* look = go.getComponentInChildren<OtherCarLook>(true)) colour = bodyColour(look->shown());
  if (colour) flow.paintCar(car->tag(), *colour);
}
}  // namespace

// All the tests come before the first copy, so a refused level gets no cars rather than some of
// them.
void LevelData::Set_Car() {
  bl::Log::error("---- Selected Car :::: " + std::to_string(StaticVariables::_iSelectedCar()));
  if (!GameManager::_instance) {
    // The cars take their templates, camera and lines from the game manager.
    bl::Log::error("level '" + name() + "': no GameManager in the scene; no car is placed");
    return;
  }
  GameManager& gm = *GameManager::_instance;
  if (_iTotalCars < 1 || _iTotalCars > 3) return;  // no car: the level can never be won
  if ((_iTotalCars >= 2 && !_tCar2Pos) || (_iTotalCars == 3 && !_tCar3Pos)) {
    // A level file that names more cars than start markers: say so rather than fail later.
    bl::Log::error("level '" + name() + "' has " + std::to_string(_iTotalCars) + " cars but no start marker for car " +
                   (!_tCar2Pos ? "2" : "3") + "; no car is placed");
    return;
  }
  _car1 = makeCar<Car1>(*gm._gCar1, *_tCar1Pos, transform());
  if (_iTotalCars >= 2) _car2 = makeCar<Car2>(*gm._gCar2, *_tCar2Pos, transform());
  if (_iTotalCars == 3) _car3 = makeCar<Car3>(_gCar3Template ? *_gCar3Template : *gm._gCar3, *_tCar3Pos, transform());
  // Links are made only once both ends exist. With two cars, only Car1 and Car2 point at each
  // other, and their links to a third stay unset.
  if (_iTotalCars >= 2) {
    _car1->Car2 = _car2.get();
    _car2->car1 = _car1.get();
  }
  if (_iTotalCars == 3) {
    _car1->Car3 = _car3.get();
    _car2->car3 = _car3.get();
    _car3->car1 = _car1.get();
    _car3->car2 = _car2.get();
  }
  for (const CarBase* car : {static_cast<CarBase*>(_car1.get()), static_cast<CarBase*>(_car2.get()),
                             static_cast<CarBase*>(_car3.get())})
    paint(gm.flow, car);
}


// Destroys the trail particles of the placed cars and touches no camera. The lists keep their
// entries; AfterBlast is what clears them.
void LevelData::Enable_LCCam() {
  for (CarBase* car : {static_cast<CarBase*>(_car1.get()), static_cast<CarBase*>(_car2.get()),
                       static_cast<CarBase*>(_car3.get())}) {
    if (!car) continue;
    for (auto& p : car->mlist_Particles)
      if (p) bl::destroy(*p);
  }
}

const bl::TypeInfo& CarID::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<CarID>("CarID").field("mlist_Cars", &CarID::mlist_Cars).build();
  return info;
}

bl::GameObject* CarID::shown() const {
  for (const auto& model : mlist_Cars)
    if (model && model->activeSelf()) return model.get();
  return nullptr;
}

// Car numbers count from 1: with four models, a selection of 3 shows index 2, while 0 or 5 leaves
// every model hidden and shown() returns null.
void CarID::onEnable() {
  for (auto& model : mlist_Cars)
    if (model) model->setActive(false);
  // Compared before the subtraction: a stored number can be any int, INT_MIN included.
  const int car = StaticVariables::_iSelectedCar();
  if (car < 1 || static_cast<std::size_t>(car) > mlist_Cars.size()) return;
  const auto index = static_cast<std::size_t>(car - 1);
  if (mlist_Cars[index]) mlist_Cars[index]->setActive(true);
}

const bl::TypeInfo& OtherCarLook::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<OtherCarLook>("OtherCarLook")
                                       .field("mlist_SameLook", &OtherCarLook::mlist_SameLook)
                                       .field("mg_Own", &OtherCarLook::mg_Own).required()
                                       .field("mg_StandIn", &OtherCarLook::mg_StandIn).required()
                                       .build();
  return info;
}

// Falls back to mg_Own without checking that it is active.
bl::GameObject* OtherCarLook::shown() const {
  if (mg_StandIn && mg_StandIn->activeSelf()) return mg_StandIn.get();
  return mg_Own.get();
}

void OtherCarLook::onEnable() {
  const int driven = StaticVariables::_iSelectedCar();
  const bool alike = std::find(mlist_SameLook.begin(), mlist_SameLook.end(), driven) != mlist_SameLook.end();
  if (mg_Own) mg_Own->setActive(!alike);
  if (mg_StandIn) mg_StandIn->setActive(alike);
}
