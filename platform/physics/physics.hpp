#pragma once
// Physics: rigid bodies, colliders, contacts and rays (Bullet behind it).
//
// Every rigid body is simulated; the freeze flags lock each position and
// rotation axis. A body with every axis frozen goes where its transform is put
// (the drive tweens move cars this way) and still takes part in contacts.
// Colliders without a rigid body stand still unless their transform moves them.
//
// After each 0.02 s step, the contacts that started and ended are reported to
// the components of both objects (ends first, then starts, in a stable order).
// A pair with a trigger reports a trigger entry instead of a contact start.
// A collider switched off or destroyed ends its contacts at the next step.
// Two colliders under the same rigid body never touch each other.
//
// Rays see every enabled collider whose raycastTarget is set, triggers
// included: selection colliders and end markers are triggers, so rays find them
// but cars never crash into them. Bays, pickups and obstacles clear
// raycastTarget in their templates, so a finger over them still draws on the
// ground beneath.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/recipe.hpp"

namespace bl {

class Collider;
class Rigidbody;

// What a contact or a trigger entry tells each side about the other.
// The other side's tag and name are kept as they were when the contact began,
// so a contact that ends because the other object went still names it; its
// pointers are then null.
struct Contact {
  GameObject* gameObject = nullptr;  // the other object
  Collider* collider = nullptr;      // the other collider
  Rigidbody* rigidbody = nullptr;    // the other body, if it has one
  Vec3 point{};                      // a contact point in the world
  std::string tag;
  std::string name;
  template <class T>
  T* getComponent() const {
    return gameObject ? gameObject->getComponent<T>() : nullptr;
  }
};
struct TriggerContact : Contact {};

// Freeze flags; they combine.
enum RigidbodyConstraints : int {
  FreezeNone = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};

class Rigidbody : public Component {
  BL_COMPONENT(Rigidbody)
 public:
  float mass = 1;
  float drag = 0;
  float angularDrag = 0.05f;
  bool useGravity = true;
  int constraints = FreezeNone;

  // Pushes the body away from `position`, falling linearly to zero at `radius`,
  // over the next physics step.
  void addExplosionForce(float force, Vec3 position, float radius);
  // Turns the body about `axis` (world space; its length is the strength)
  // over the next physics step.
  void addTorque(Vec3 axis) { pendingTorque_ += axis; }
  Vec3 velocity() const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsWorld;
  Vec3 pendingForce_{};
  Vec3 pendingTorque_{};
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{};  // offset in the object's space
  // False: rays pass through it, as they must through parking bays, so that a
  // path can be drawn into a bay over the ground beneath.
  bool raycastTarget = true;

  void onEnable() override;
  void onDisable() override;
  Rigidbody* attachedRigidbody() const;
  // The world box around it where it stands now; false when it is switched off.
  bool bounds(Vec3& min, Vec3& max) const;
};

class BoxCollider : public Collider {
  BL_COMPONENT(BoxCollider)
 public:
  Vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
  BL_COMPONENT(SphereCollider)
 public:
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
  BL_COMPONENT(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2;
  int direction = 1;  // 0 x, 1 y, 2 z
};

// A convex hull of a mesh recipe (box or cylinder; anything else: a unit box).
class MeshCollider : public Collider {
  BL_COMPONENT(MeshCollider)
 public:
  std::shared_ptr<Mesh> mesh;
};

// A collider of 2D outlines in the object's local x-y plane, extruded along
// local +z from 0 to `depth`: cars meet its walls, rays its faces and walls.
// A point is inside when it lies inside an odd number of paths, so a path
// inside another is a hole. Paths are set by code (terrain that is cut) and
// may change every frame; each change rebuilds the shape at once.
class PolygonCollider2D : public Collider {
  BL_COMPONENT(PolygonCollider2D)
 public:
  float depth = 1;

  int pathCount() const { return static_cast<int>(paths_.size()); }
  void setPathCount(int n);
  // Path k as a closed polygon: the last point joins the first.
  void setPath(int k, const std::vector<Vec2>& points);
  // All paths at once: one rebuild.
  void setPaths(const std::vector<std::vector<Vec2>>& paths);
  const std::vector<Vec2>& path(int k) const { return paths_[static_cast<std::size_t>(k)]; }
  // Whether a local x-y point is inside the polygon (odd number of paths round it).
  bool containsLocal(Vec2 p) const;
  // Where a local point dropped straight down (along local -y) meets the
  // inside: its own height when it is inside already; false when nothing lies
  // below it. What terrain is stood on and fallen onto.
  bool groundBelow(Vec2 p, float& y) const;

 private:
  void changed();
  std::vector<std::vector<Vec2>> paths_;
};

struct RaycastHit {
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  Vec3 point{};
  Vec3 normal{};
  float distance = 0;
};

class PhysicsWorld : public EngineSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;
  Vec3 gravity{0, -9.81f, 0};

  // The closest collider the ray meets within `maxDistance`.
  bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = 1e6f);

  void add(Collider& c);
  void remove(Collider& c);
  void bodyChanged(Rigidbody& b);  // a body came or went: its colliders are rebuilt
  void shapeChanged(Collider& c);  // its shape changed: rebuilt where it stands
  Vec3 velocityOf(const Rigidbody& b) const;
  bool boundsOf(const Collider& c, Vec3& min, Vec3& max);

  void physicsStep(float dt) override;

  // A world that rests (every body still, the last step changed nothing and
  // nothing has touched it since) skips its steps until something does; the
  // outcome is the same, bit for bit. Off: every step is taken, for tests
  // that show it is the same.
  bool restWhenStill = true;
  // The steps skipped so far because the world rested.
  std::uint64_t restedSteps() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct Physics {
  static bool raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = 1e6f) {
    return Engine::current().system<PhysicsWorld>()->raycast(origin, direction, hit, maxDistance);
  }
};

}  // namespace bl
