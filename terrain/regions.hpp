#pragma once
// Cuttable regions: a density map per region, shown by its MeshGenerator, cut
// by stamps when the region starts and by the finger-driven cutter while the
// touch area is held. The level manager picks the regions near the cutter.
//
// Regions laid edge to edge (the same scale, a border row of one on the
// opposite border row of the other) make one ground: the shared border points
// stay solid instead of taking the zero border, and both regions hold the same
// value there after every cut, so their meshes meet on the same vertices.
#include <vector>

#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/ui.hpp"
#include "terrain/marching_squares.hpp"
#include "terrain/mesh_generator.hpp"
#include "terrain/singleton.hpp"


class RegionGenerator : public bl::Component {
  BL_COMPONENT(RegionGenerator)
 public:
  float scale = 1;
  int width = 0, height = 0;
  bool randomObstacle = false;

  std::vector<bl::GameObject*> obstacleSets;  // templates, kept by the asset store
  DensityMap map;
  bl::Ref<MeshGenerator> meshGenerator;
  bl::Vec3 offset{};

  // The resource folder of the obstacle templates.
  static constexpr const char* kObstacleFolder = "prefabs/Prebuilds";

  void awake() override;
  void start() override;
  // A circle: values fall from 1 at the rim to 0 at the centre, never rise.
  void Cut(bl::Vec3 centre, float radius);
  // A quad: every map point inside it becomes 0.
  void Cut(bl::Vec3 a, bl::Vec3 b, bl::Vec3 c, bl::Vec3 d);
  // World position of map point (x, y).
  bl::Vec3 pointPosition(int x, int y) const;
  void rebuild();
  // A neighbour lowered a shared border point: rebuilt once, after the updates.
  void lateUpdate() override;
  int cuts() const { return cuts_; }
  // How many of its border points it shares with neighbouring regions.
  int sharedPoints() const;

 private:
  // Map indices (x * height + y) of one point held by both regions.
  struct SharedPoint {
    std::size_t mine, theirs;
  };
  struct Seam {
    bl::Ref<RegionGenerator> other;
    std::vector<SharedPoint> points;
  };
  void findSeams();
  // Both sides of every seam take the lower of their two values.
  void shareSeams();
  bool hasMap() const { return map.width == width && map.height == height && !map.values.empty(); }

  int cuts_ = 0;
  std::vector<Seam> seams_;
  bool stale_ = false;
};

enum class CutterType { Circle, Rectangle };

class Stamp : public bl::Component {
  BL_COMPONENT(Stamp)
 public:
  CutterType cutterType = CutterType::Circle;
  float radius = 1;
  bl::Vec2 size{1, 1};

  bl::Vec3 leftTop() const { return corner(-1, 1); }
  bl::Vec3 rightTop() const { return corner(1, 1); }
  bl::Vec3 rightBottom() const { return corner(1, -1); }
  bl::Vec3 leftBottom() const { return corner(-1, -1); }
  void CutStamp(RegionGenerator& myRegion);

 private:
  bl::Vec3 corner(float sx, float sy) const;
};

class LevelManager;

class Cutter : public bl::Component {
  BL_COMPONENT(Cutter)
 public:
  float radius = 1;
  bool isMoving = false;
  bool canMove = true;
  bl::Ref<bl::EventTrigger> inputButton;
  bl::Ref<bl::Camera> mainCamera;

  void awake() override;
  void start() override;
  void update() override;
  void CanMove(bool value) { canMove = value; }
};

class LevelManager : public Singleton<LevelManager> {
  BL_COMPONENT(LevelManager)
 public:
  std::vector<bl::Ref<RegionGenerator>> activeRegions;
  std::vector<bl::Ref<RegionGenerator>> regions;
  float detectionRadius = 4;
  bl::Ref<Cutter> player;

  void awake() override;
  void update() override { SetActiveRegions(); }
  void SetActiveRegions();
};

// A car on terrain rides its ground and stops where the front of its body
// meets solid ground. Its drive (the tweens) says where along the way it is;
// after them, every frame, the car is set down on the terrain's colliders: its
// body's bottom front and back edges on the ground beneath them, pitched to
// the slope between, falling under gravity where the ground drops away. A car
// driven along a dug tunnel so rolls on the tunnel's floor, lands level on the
// floor of a cave it drops into, and stops at the rim of the uncut ground
// ahead; brushing a wall on the way does not stop it. The body is the first
// solid box collider on the car or below it; its front is the middle of the
// box's +z face.
class StopOnTerrain : public bl::Component {
  BL_COMPONENT(StopOnTerrain)
 public:
  bool stopped = false;
  bl::Vec3 stoppedAt{};
  void start() override;
  // After the tweens have moved the car this frame.
  void lateUpdate() override;
  // Whether the front of the body lies inside a terrain collider now.
  bool frontInGround() const;
  // How far the lower of the body's bottom front and back edges is above the
  // ground under it (below zero: inside it).
  float clearance() const;

 private:
  // Sets the car down on the ground under its wheels, after its drive.
  void ride(float dt);
  bool bottomEdges(bl::Vec3& front, bl::Vec3& back) const;

  bl::Ref<bl::BoxCollider> body_;
  // The front was in the ground last frame: only entering it stops the car,
  // so a car put back while its nose is in the rim can leave.
  bool wasInGround_ = false;
  // The body's bottom front and back edges (their middles) in the car's own
  // space, and the car's height above them, kept across the drive's frames.
  bl::Vec3 frontLocal_{}, backLocal_{};
  float heading_ = 1;  // the car faces +x (1) or -x (-1)
  float bottom_ = 0;   // the world height of the middle of its bottom
  float fall_ = 0;     // speed of a fall, units per second
  float pitch_ = 0;    // radians, nose up
  bool driven_ = false;
};

// The ground under a world point: the highest surface of the terrain
// colliders at or below it (the point's own height when it is in the ground);
// false when there is none.
bool terrainGroundBelow(bl::Vec3 at, float& y);
// Whether a world point lies inside a terrain collider.
bool inTerrain(bl::Vec3 at);

// Half the absolute cross product: the area of the triangle a, b, c.
float TriangleArea(bl::Vec2 a, bl::Vec2 b, bl::Vec2 c);
// Whether q lies inside (or on) the convex quad a, b, c, d.
bool RectangleContains(bl::Vec2 a, bl::Vec2 b, bl::Vec2 c, bl::Vec2 d, bl::Vec2 q);


BL_ENUM(CutterType, "Circle", "Rectangle")
