#pragma once
// The car controllers. Each car turns the finger into a path and a line with a
// particle trail (drawing.cpp), drives the path on release (driving.cpp), and
// reacts to what its body touches (contacts.cpp). The four controllers share
// one implementation and differ only where their row of the kinds table says
// (car_kinds.cpp): Car1 is the first car and the only one whose crash fails
// the level, Car2 the second, Car3 the third (which may be the truck), and
// Car4 a simpler fourth car that only levels place themselves. Each class
// keeps its own field names and field table (cars.cpp).
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/audio/audio_source.hpp"
#include "platform/core/engine.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderers.hpp"

struct CarKind;

// Every car drives its path at this speed, in ground units a second.
inline constexpr float kDriveSpeed = 40;

class CarBase : public bl::Component {
 public:
  enum class Kind { First = 1, Second = 2, Third = 3, Fourth = 4 };

  bl::Ref<bl::Camera> cam;
  bl::Ref<bl::Transform> mycar;
  bl::Ref<bl::LineRenderer> lineRenderer1;
  std::vector<bl::Vec3> linePoints;
  std::vector<bl::Vec3> path;  // the path points (car1pos, car2pos)
  int lineCount = 0;
  float threshold = 0.001f;
  float mindistance = 0;
  bl::Vec3 lastPos = bl::Vec3::infinity();  // the first sample is always far enough
  bl::Vec3 mouseWorld{};
  bl::Vec3 car1startpos{};
  bl::Vec3 startrotation{};
  bool drawing = false;  // the drawing flag (car1move, car2move, car3move)
  bool reachedEnd = true;
  bool _isStopLine = false;
  bool _isfromcar = false;
  int i = 0;
  bl::AnimationCurve curve;
  float scale = 5;
  std::vector<bl::Ref<bl::GameObject>> mlist_Particles;
  float Offsetvalue = 2;
  float _timer = 0;
  bl::Vec3 lastpos{};
  std::array<bl::Ref<bl::GameObject>, 3> drawHints;  // the other cars' position markers

  // Designer-set.
  bl::Ref<bl::GameObject> _gCarDragObj;
  float _fRotSmoothVal = 0.25f;
  bl::Ref<bl::GameObject> Hiteffect;

  Kind kind() const { return kind_; }
  const CarKind& row() const { return row_; }

  void awake() override;
  void onEnable() override;
  void start() override;
  void update() override;
  void lateUpdate() override;
  void onContactStart(const bl::Contact& other) override;

  void movecar1();
  void nextpos();
  void myreset();
  void AfterBlast();
  // On its way along its path (a drive tween running).
  bool driving() const;

 protected:
  explicit CarBase(Kind k);
  // The other controllers, in the order a touch resets them.
  virtual std::array<CarBase*, 3> others() const = 0;
  virtual void registerSelf() {}
  // The car's engine: it runs while the car drives.
  virtual bl::AudioSource* engineSound() const { return getComponent<bl::AudioSource>(); }
  virtual bool isTruck() const { return false; }
  // The line's start and end widths, for a controller without a width curve.
  virtual std::pair<float, float> lineWidths() const { return {1, 1}; }

 private:
  void frameStep();
  void releaseStep();
  void DrawLine(const bl::RaycastHit& hit);
  void Update1();
  void UpdateLine1();
  void UpdateAA();
  void endOfPathCheck();
  void placeParticle(bl::Vec3 at);
  void collapseLine();
  void crash(const bl::Contact& other);
  void hitObstacle(const bl::Contact& obstacle);
  void pushAside(const bl::Contact& obstacle);
  void reachOwnBay();
  void pickKey(bl::GameObject& key);
  void pickCoin(bl::GameObject& coin);
  Kind kind_;
  const CarKind& row_;
  // The obstacle marked by this car's hit, and its own colour to give back.
  bl::Ref<bl::GameObject> marked_;
  bool engineOn_ = false;
  float drawnSinceTick_ = 0;  // path drawn since the last drawing sound
  void runEngine();
  bl::Color markedColour_{};
};

class Car2;
class Car3;
class Car4;

class Car1 : public CarBase {
  BL_COMPONENT(Car1)
 public:
  Car1() : CarBase(Kind::First) {}
  static bl::Ref<Car1> _car1;
  std::vector<bl::Vec3>& car1pos = path;
  bool& car1move = drawing;
  // Named as the other classes are; the types are spelled ::Car2 inside.
  bl::Ref<::Car2> Car2;
  bl::Ref<::Car3> Car3;
  bl::Ref<::Car4> Car4;
  bl::Ref<bl::AudioSource> Sound_Car;

 protected:
  std::array<CarBase*, 3> others() const override;
  void registerSelf() override;
  bl::AudioSource* engineSound() const override { return Sound_Car.get(); }
};

class Car2 : public CarBase {
  BL_COMPONENT(Car2)
 public:
  Car2() : CarBase(Kind::Second) {}
  static bl::Ref<Car2> _car2;
  std::vector<bl::Vec3>& car2pos = path;
  bool& car2move = drawing;
  bl::Ref<Car1> car1;
  bl::Ref<Car3> car3;
  bl::Ref<Car4> car4;

 protected:
  std::array<CarBase*, 3> others() const override;
  void registerSelf() override;
};

class Car3 : public CarBase {
  BL_COMPONENT(Car3)
 public:
  Car3() : CarBase(Kind::Third) {}
  static bl::Ref<Car3> _car3;
  std::vector<bl::Vec3>& car2pos = path;
  bool& car3move = drawing;
  bl::Ref<Car1> car1;
  bl::Ref<Car2> car2;
  bl::Ref<Car4> car4;
  bool Is_Truck = false;

 protected:
  std::array<CarBase*, 3> others() const override;
  void registerSelf() override;
  bool isTruck() const override { return Is_Truck; }
};

class Car4 : public CarBase {
  BL_COMPONENT(Car4)
 public:
  Car4() : CarBase(Kind::Fourth) {}
  std::vector<bl::Vec3>& car2pos = path;
  bool& car3move = drawing;
  bl::Ref<Car1> car1;
  bl::Ref<Car2> car2;
  bl::Ref<Car3> car3;
  float startWidth = 1, endWidth = 1;

 protected:
  std::array<CarBase*, 3> others() const override;
  std::pair<float, float> lineWidths() const override { return {startWidth, endWidth}; }
};

// A watcher outside the game (the solver) told of every contact a car's body
// starts with another car or an obstacle, before the game reacts to it. One
// for the process; empty unless someone listens.
using CarContactWatch = std::function<void(const CarBase& car, const bl::Contact& other)>;
CarContactWatch& carContactWatch();
