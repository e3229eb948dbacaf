#pragma once
// Small behaviours that stand beside the car controllers: a marker turning
// round the bay, a stand-alone finger trail, a marker-based path controller
// that serves any car, and a camera controller that keeps what it follows.
#include <limits>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/renderers.hpp"
#include "terrain/singleton.hpp"


class FinishPoint;

class RotateAround : public bl::Component {
  BL_COMPONENT(RotateAround)
 public:
  bl::Ref<FinishPoint> target;
  void onEnable() override;
  void update() override;
};

// A coin over a bay, taken when the bay marks its own car's arrival: it rises
// and shrinks away with the coin sound, then hides. Taken once.
class BayCoin : public bl::Component {
  BL_COMPONENT(BayCoin)
 public:
  bl::Ref<FinishPoint> bay;  // designer-set
  float rise = 0.5f;         // world units
  float seconds = 0.4f;
  bool taken = false;

  void update() override;
  void hide();
};

class Dummy : public bl::Component {
  BL_COMPONENT(Dummy)
 public:
  bl::Ref<bl::Camera> Maincam;
  bl::Ref<bl::GameObject> Dummyobj;
  std::vector<bl::Ref<bl::GameObject>> Allobj;
  bl::Vec3 lastpos{};
  void update() override;
};

// Links a touchable object to the car it selects and that car's line.
class PositionMarker : public bl::Component {
  BL_COMPONENT(PositionMarker)
 public:
  bl::Ref<bl::Transform> thisCar;
  bl::Ref<bl::LineRenderer> thisLineRenderer;
};

class palyer : public bl::Component {
  BL_COMPONENT(palyer)
 public:
  bl::Ref<bl::Transform> myTransfrom;
  bl::Ref<bl::LineRenderer> lineRenderer;
  std::vector<bl::Vec3> carPos;
  std::vector<bl::Vec3> linePoints;
  int posCount = 0;
  float startWidth = 1, endWidth = 1;
  float threshold = 0.001f;
  float minDistance = 0;
  bool positionMark = false;
  bl::Vec3 carStartPosition{};
  bl::Vec3 lastPos = bl::Vec3{1, 1, 1} * std::numeric_limits<float>::max();
  bl::Vec3 mouseWorld{};
  int lineCount = 0;
  // Lifting the finger after drawing sends the selected car along its path.
  bool driveOnRelease = true;

  void start() override;
  void lateUpdate() override;
  void CarPositionChecker();
  void nextpos();
  void ResettingMyPosition();

 private:
  bl::Ref<bl::Camera> camera_;
};

class CameraController : public Singleton<CameraController> {
  BL_COMPONENT(CameraController)
 public:
  float smooth = 0.5f;
  std::vector<bl::Ref<bl::Transform>> balls;
  bl::Vec3 finishPos{};
  bool finished = false;

  void AddBall(bl::Transform& ball) { balls.emplace_back(&ball); }
  void RemoveBall(bl::Transform& ball);
  void Finish(bl::Vec3 position);
  void lateUpdate() override {}
};

