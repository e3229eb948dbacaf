#pragma once
// The car roster of a level: the level data of a level template says how many
// cars, where they start, and an optional camera pose; enabling it creates and
// links the cars. The chosen car's model and the other cars' looks are here too.
#include <string>

#include "platform/core/engine.hpp"
#include "platform/core/loader.hpp"
#include "platform/render/camera.hpp"

class Car1;
class Car2;
class Car3;

class LevelData : public bl::Component {
  BL_COMPONENT(LevelData)
 public:
  static bl::Ref<LevelData> _instance;

  int _iTotalCars = 1;
  bl::Ref<bl::Transform> _tCar1Pos, _tCar2Pos, _tCar3Pos;
  bl::Ref<Car1> _car1;
  bl::Ref<Car2> _car2;
  bl::Ref<Car3> _car3;
  bool ChnageCam = false;
  bl::Vec3 camrotation{};
  bl::Vec3 campostion{};
  bl::Ref<bl::Camera> IngameCam;
  // When set, the third car is made from this template (the truck) instead of
  // the game manager's third car.
  bl::Ref<bl::GameObject> _gCar3Template;
  // The designer's intent, read by the level report and nothing in play: a
  // level meant as a breather after harder ones, and what the level is about
  // in one line.
  bool _bEaseOff = false;
  std::string _sAbout;

  void onEnable() override;
  void Set_Car();
  void Enable_LCCam();

  // What enabling it copies, for the loader's check that copies end: the
  // game manager's cars (the one among `roots`) and its own third car.
  static void copiesMade(const bl::Component& c, const std::vector<const bl::GameObject*>& roots,
                         std::vector<bl::MadeCopy>& out);
};

// Shows the model of the car the player chose in the garage.
class CarID : public bl::Component {
  BL_COMPONENT(CarID)
 public:
  std::vector<bl::Ref<bl::GameObject>> mlist_Cars;
  void onEnable() override;
  // The model shown now; none when the chosen car has no model here.
  bl::GameObject* shown() const;
};

// Keeps the second or third car from looking like the car the player drives:
// while the garage car is one of `mlist_SameLook`, the stand-in look shows
// instead of the car's own, so two cars of one level never look alike.
class OtherCarLook : public bl::Component {
  BL_COMPONENT(OtherCarLook)
 public:
  std::vector<int> mlist_SameLook;  // garage car numbers
  bl::Ref<bl::GameObject> mg_Own;
  bl::Ref<bl::GameObject> mg_StandIn;
  void onEnable() override;
  bl::GameObject* shown() const;
};
