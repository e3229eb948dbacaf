#include "platform/physics/physics.hpp"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <map>

#include "platform/core/log.hpp"
#include "platform/render/mesh_builder.hpp"

namespace bl {

namespace {

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat fromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

PhysicsWorld* world() { return Engine::current().system<PhysicsWorld>(); }

// Contacts closer than this count as touching.
constexpr btScalar kTouching = 0.01f;

// Adds the points without updating the bounds each time (the false argument), so recalcLocalAabb
// must run once at the end. The fallback corners come from the bits of i: i = 5 sets bits 0 and 2
// and gives (0.5, -0.5, 0.5).
std::unique_ptr<btCollisionShape> hullOf(const Mesh* mesh) {
  auto hull = std::make_unique<btConvexHullShape>();
  // The recipe says which points bound its mesh; without a hull of its own a
  // mesh collides as a unit box.
  std::vector<Vec3> points = mesh ? meshHull(*mesh) : std::vector<Vec3>{};
  if (points.empty())
    for (int i = 0; i < 8; ++i) points.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  for (const Vec3& p : points) hull->addPoint(btVector3(p.x, p.y, p.z), false);
  hull->recalcLocalAabb();
  return hull;
}

// The walls of a 2D polygon collider as a triangle mesh that owns its triangles.
struct OwnedTriangles {
  std::unique_ptr<btTriangleMesh> triangles;
};
// The base order matters: OwnedTriangles is built before the Bullet shape that takes its pointer
// and destroyed after it. Bullet keeps only the pointer, so the mesh has to live as long as the
// shape.
class PrismShape : private OwnedTriangles, public btBvhTriangleMeshShape {
 public:
  explicit PrismShape(std::unique_ptr<btTriangleMesh> t)
      : OwnedTriangles{std::move(t)}, btBvhTriangleMeshShape(triangles.get(), true) {}
};

// Builds two triangles for each edge between z = 0 and z = depth, so a square path gives 8. The
// front and back faces are left out here; raycast tests them itself with containsLocal.
std::unique_ptr<btCollisionShape> prismOf(const PolygonCollider2D& c) {
  auto mesh = std::make_unique<btTriangleMesh>();
  const float z0 = 0, z1 = c.depth;
  for (int k = 0; k < c.pathCount(); ++k) {
    const std::vector<Vec2>& p = c.path(k);
    for (std::size_t i = 0; p.size() >= 2 && i < p.size(); ++i) {
      // The modulo closes the path by joining its last point to the first.
      const Vec2 a = p[i], b = p[(i + 1) % p.size()];
      // Equal neighbours, such as a path that repeats its first point at the end, would give
      // triangles of no area.
      if (a == b) continue;
      const btVector3 a0(a.x, a.y, z0), b0(b.x, b.y, z0), a1(a.x, a.y, z1), b1(b.x, b.y, z1);
      mesh->addTriangle(a0, b0, b1, true);
      mesh->addTriangle(a0, b1, a1, true);
    }
  }
  // With no usable edge there is nothing to build a tree over; the empty shape still gives the
  // entry an object to place and look up.
  if (mesh->getNumTriangles() == 0) return std::make_unique<btEmptyShape>();
  return std::make_unique<PrismShape>(std::move(mesh));
}

// Shapes are made unscaled and without the collider's centre; place adds both later. Bullet boxes
// take half extents, hence the 0.5. A collider of no known type becomes a unit box.
std::unique_ptr<btCollisionShape> shapeOf(const Collider& c) {
  if (auto* poly = dynamic_cast<const PolygonCollider2D*>(&c)) return prismOf(*poly);
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) return std::make_unique<btBoxShape>(bt(b->size * 0.5f));
  if (auto* s = dynamic_cast<const SphereCollider*>(&c)) return std::make_unique<btSphereShape>(s->radius);
  if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
    // Our height includes the round caps while Bullet's is the straight part alone: height 2 with
    // radius 0.5 leaves 1. A height below twice the radius is clamped to 0, which leaves a sphere.
    float cyl = std::max(0.0f, k->height - 2 * k->radius);
    if (k->direction == 0) return std::make_unique<btCapsuleShapeX>(k->radius, cyl);
    if (k->direction == 2) return std::make_unique<btCapsuleShapeZ>(k->radius, cyl);
    return std::make_unique<btCapsuleShape>(k->radius, cyl);
  }
  if (auto* m = dynamic_cast<const MeshCollider*>(&c)) return hullOf(m->mesh.get());
  return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
}

// True only when every bit of FreezeAll is set; a body with some axes frozen is still simulated.
bool allFrozen(int flags) { return (flags & FreezeAll) == FreezeAll; }

}  // namespace

// ---- components ----

void Rigidbody::addExplosionForce(float force, Vec3 position, float radius) {
  Vec3 d = transform().position() - position;
  float dist = d.length();
  if (radius <= 0 || dist >= radius) return;
  pendingForce_ += d.normalized() * (force * (1 - dist / radius));
}

Vec3 Rigidbody::velocity() const { return world()->velocityOf(*this); }
void Rigidbody::onEnable() { world()->bodyChanged(*this); }
void Rigidbody::onDisable() { world()->bodyChanged(*this); }

void Collider::onEnable() { world()->add(*this); }
void Collider::onDisable() { world()->remove(*this); }

bool Collider::bounds(Vec3& min, Vec3& max) const { return world()->boundsOf(*this, min, max); }

// Walks from the collider's own object upwards and takes the nearest active body. A disabled body
// is passed over, so one further up may own the collider instead.
Rigidbody* Collider::attachedRigidbody() const {
  for (GameObject* o = &gameObject(); o; o = o->parent())
    if (auto* b = o->getComponent<Rigidbody>(); b && b->isActiveAndEnabled()) return b;
  return nullptr;
}

// The description is built on the first call and kept for the rest of the run, as in the other
// typeInfo functions here.
const TypeInfo& Rigidbody::typeInfo() {
  static const TypeInfo info = TypeBuilder<Rigidbody>("Rigidbody")
                                   .field("mass", &Rigidbody::mass).range(0, 1e6)
                                   .field("drag", &Rigidbody::drag).range(0, 1e6)
                                   .field("angularDrag", &Rigidbody::angularDrag).range(0, 1e6)
                                   .field("useGravity", &Rigidbody::useGravity)
                                   .field("constraints", &Rigidbody::constraints)
                                   .build();
  return info;
}

const TypeInfo& BoxCollider::typeInfo() {
  static const TypeInfo info = TypeBuilder<BoxCollider>("BoxCollider")
                                   .field("isTrigger", &Collider::isTrigger)
                                   .field("center", &Collider::center)
                                   .field("raycastTarget", &Collider::raycastTarget)
                                   .field("size", &BoxCollider::size).positive(1e4)
                                   .build();
  return info;
}

const TypeInfo& SphereCollider::typeInfo() {
  static const TypeInfo info = TypeBuilder<SphereCollider>("SphereCollider")
                                   .field("isTrigger", &Collider::isTrigger)
                                   .field("center", &Collider::center)
                                   .field("raycastTarget", &Collider::raycastTarget)
                                   .field("radius", &SphereCollider::radius).positive(1e4)
                                   .build();
  return info;
}

// The direction range of 0 to 2 stands for the X, Y and Z axes as shapeOf reads them. A height of
// 0 is allowed because shapeOf clamps the straight part.
const TypeInfo& CapsuleCollider::typeInfo() {
  static const TypeInfo info = TypeBuilder<CapsuleCollider>("CapsuleCollider")
                                   .field("isTrigger", &Collider::isTrigger)
                                   .field("center", &Collider::center)
                                   .field("raycastTarget", &Collider::raycastTarget)
                                   .field("radius", &CapsuleCollider::radius).positive(1e4)
                                   .field("height", &CapsuleCollider::height).range(0, 1e4)
                                   .field("direction", &CapsuleCollider::direction).range(0, 2)
                                   .build();
  return info;
}

// The paths are not among the fields; they come in through setPathCount, setPath and setPaths.
const TypeInfo& PolygonCollider2D::typeInfo() {
  static const TypeInfo info = TypeBuilder<PolygonCollider2D>("PolygonCollider2D")
                                   .field("isTrigger", &Collider::isTrigger)
                                   .field("center", &Collider::center)
                                   .field("raycastTarget", &Collider::raycastTarget)
                                   .field("depth", &PolygonCollider2D::depth).positive(1e4)
                                   .build();
  return info;
}

// A negative count becomes 0. Added paths start empty, and empty paths give neither walls nor
// area, so the count can be raised first and the paths filled in afterwards.
void PolygonCollider2D::setPathCount(int n) {
  paths_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  changed();
}

// The path must already exist, so call setPathCount first. Each call on an active collider
// rebuilds the whole shape; setPaths replaces all of them with a single rebuild.
void PolygonCollider2D::setPath(int k, const std::vector<Vec2>& points) {
  if (k < 0 || k >= pathCount()) {
    Log::error(fmt::format("PolygonCollider2D on '{}': no path {} (it has {})", name(), k, pathCount()));
    return;
  }
  paths_[static_cast<std::size_t>(k)] = points;
  changed();
}

void PolygonCollider2D::setPaths(const std::vector<std::vector<Vec2>>& paths) {
  paths_ = paths;
  changed();
}

// A collider that is not active needs no rebuild, because enabling it builds the shape from the
// paths it has then. The engine check lets paths be set while no engine is running.
void PolygonCollider2D::changed() {
  if (isActiveAndEnabled() && Engine::currentOrNull())
    if (PhysicsWorld* w = world()) w->shapeChanged(*this);
}

// Counts the edges crossed to the right of q over all paths together, an odd count being inside,
// so a path within another cuts a hole. With squares from 0 to 4 and from 1 to 3, the point (2, 2)
// crosses x = 3 and x = 4 and is outside.
bool PolygonCollider2D::containsLocal(Vec2 q) const {
  bool inside = false;
  for (const auto& p : paths_)
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
      if ((p[i].y > q.y) != (p[j].y > q.y) &&
          q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
        inside = !inside;
  return inside;
}

bool PolygonCollider2D::groundBelow(Vec2 q, float& y) const {
  // The crossings of the vertical line through q; above q their parity says
  // whether q is inside, below it the first one that enters is the ground.
  thread_local std::vector<float> below;
  below.clear();
  bool inside = false;
  for (const auto& p : paths_)
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
      if ((p[i].x > q.x) == (p[j].x > q.x)) continue;
      const float at = p[i].y + (p[j].y - p[i].y) * (q.x - p[i].x) / (p[j].x - p[i].x);
      if (at > q.y) inside = !inside;
      else below.push_back(at);
    }
  if (inside) {
    y = q.y;
    return true;
  }
  // Crossings alternate out, in, out... from the top; the first one going
  // down from outside enters.
  if (below.empty()) return false;
  y = *std::max_element(below.begin(), below.end());
  return true;
}

const TypeInfo& MeshCollider::typeInfo() {
  static const TypeInfo info = TypeBuilder<MeshCollider>("MeshCollider")
                                   .field("isTrigger", &Collider::isTrigger)
                                   .field("center", &Collider::center)
                                   .field("raycastTarget", &Collider::raycastTarget)
                                   .field("mesh", &MeshCollider::mesh)
                                   .build();
  return info;
}

// ---- the world ----

namespace {
template <class T>
bool sameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A dynamics world whose next step can start from overlapping pairs already
// found: a resting step that turns out not to rest goes on from there.
class StepWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  bool pairsFound = false;
  void performDiscreteCollisionDetection() override {
    if (!pairsFound) return btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    pairsFound = false;
    m_dispatcher1->dispatchAllCollisionPairs(m_broadphasePairCache->getOverlappingPairCache(), getDispatchInfo(),
                                             m_dispatcher1);
  }
};
}  // namespace

struct PhysicsWorld::Impl {
  struct Entry {
    Ref<Collider> collider;
    std::uint64_t id = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // a btRigidBody when it is a body's shape
    Ref<Rigidbody> body;
    std::uint64_t owner = 0;  // the rigid body it moves with (0: none)
    bool inWorld = false;
    Vec3 wrotePos{};  // what the simulation last put into the scene
    Quat wroteRot{};
    Vec3 scale{1, 1, 1};
    // What a collider without a body was last placed from, so that one that
    // has not moved is not placed again every step.
    std::uint64_t placedVersion = ~0ull, placedReparents = ~0ull;
    Vec3 placedCenter{};
    // The pose a collider without a body or a frozen body was last put at.
    struct Pose {
      Vec3 pos, center, scale;
      Quat rot;
    } pose{};
    bool posed = false;
    struct Settings {
      btVector3 linearFactor, angularFactor, gravity;
      btScalar linearDamping, angularDamping;
    } settings{};
    bool settled = false;
    btRigidBody* rigid() const { return body ? static_cast<btRigidBody*>(object.get()) : nullptr; }
  };
  struct Touch {
    Vec3 point;
    std::string tag[2], name[2];
    bool trigger;
    const Entry* side[2];  // valid while the world rests: no entry goes meanwhile
  };

  // This callback replaces Bullet's own group and mask test, so it has to repeat it. On top of
  // that it drops pairs that belong to the same rigid body; owner 0 means no body and never counts
  // as shared.
  struct OwnerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
      auto* ea = static_cast<Entry*>(static_cast<btCollisionObject*>(a->m_clientObject)->getUserPointer());
      auto* eb = static_cast<Entry*>(static_cast<btCollisionObject*>(b->m_clientObject)->getUserPointer());
      return ea->owner == 0 || ea->owner != eb->owner;
    }
  };

  // Bullet's default pools hold 4096 contact manifolds and algorithms (4.4 MB,
  // all touched at start); a level touches a few dozen pairs at most, and
  // past the pool Bullet allocates on its own, so small pools change nothing
  // but the memory.
  static btDefaultCollisionConstructionInfo poolsForALevel() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 128;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 128;
    return info;
  }
  btDefaultCollisionConfiguration config{poolsForALevel()};
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  StepWorld world{&dispatcher, &broadphase, &solver, &config};
  OwnerFilter filter;
  std::vector<std::unique_ptr<Entry>> entries;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Touch> touching;

  // Resting. Once every car has stopped, a step often leaves the world
  // exactly as it found it, bit for bit; with nothing new pushed into the
  // world, the next step would do the same again, so it is not taken. Only
  // the broadphase goes on, as its tree reshapes itself a little every step
  // and would find later pairs in another order otherwise.
  bool touched = true;   // something new reached the world since the last step
  bool resting = false;  // the last step changed nothing, with nothing new before it
  float lastDt = -1;
  btVector3 lastGravity{0, 0, 0};
  std::vector<unsigned char> state, before;  // after this step, after the one before
  struct Kept {
    btRigidBody* body;
    btTransform tr, itr;
    btVector3 lin, ang;
  };
  std::vector<Kept> kept;  // what the bodies held after the last step taken
  std::uint64_t rested = 0;

  // What place() sets on a body every time.
  static bool sameSettings(Entry& e, const btRigidBody& rb) {
    const bool same = e.settled && sameBits(e.settings.linearFactor, rb.getLinearFactor()) &&
                      sameBits(e.settings.angularFactor, rb.getAngularFactor()) &&
                      sameBits(e.settings.gravity, rb.getGravity()) &&
                      sameBits(e.settings.linearDamping, rb.getLinearDamping()) &&
                      sameBits(e.settings.angularDamping, rb.getAngularDamping());
    e.settings = {rb.getLinearFactor(), rb.getAngularFactor(), rb.getGravity(), rb.getLinearDamping(),
                  rb.getAngularDamping()};
    e.settled = true;
    return same;
  }

  // Everything of the world that a step reads and writes, as bytes: the
  // bodies' motion, every contact point with its impulses (but its age,
  // which nothing reads), and the overlapping pairs in their order.
  void snapshot(std::vector<unsigned char>& out) {
    out.clear();
    auto put = [&out](const void* p, std::size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      out.insert(out.end(), b, b + n);
    };
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
      const btCollisionObject* o = objects[i];
      const int active = o->getActivationState();
      put(&o, sizeof o);
      put(&active, sizeof active);
      put(&o->getWorldTransform(), sizeof(btTransform));
      put(&o->getInterpolationWorldTransform(), sizeof(btTransform));
      put(&o->getInterpolationLinearVelocity(), sizeof(btVector3));
      put(&o->getInterpolationAngularVelocity(), sizeof(btVector3));
      if (const btRigidBody* rb = btRigidBody::upcast(o)) {
        put(&rb->getLinearVelocity(), sizeof(btVector3));
        put(&rb->getAngularVelocity(), sizeof(btVector3));
        put(&rb->getTotalForce(), sizeof(btVector3));
        put(&rb->getTotalTorque(), sizeof(btVector3));
        const btVector3 push = rb->getPushVelocity(), turn = rb->getTurnVelocity();
        put(&push, sizeof push);
        put(&turn, sizeof turn);
        put(&rb->getInvInertiaTensorWorld(), sizeof(btMatrix3x3));
      }
    }
    const int n = dispatcher.getNumManifolds();
    put(&n, sizeof n);
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* man = dispatcher.getManifoldByIndexInternal(i);
      const btCollisionObject* ab[2] = {man->getBody0(), man->getBody1()};
      const int points = man->getNumContacts();
      put(ab, sizeof ab);
      put(&points, sizeof points);
      for (int k = 0; k < points; ++k) {
        const btManifoldPoint& p = man->getContactPoint(k);
        for (const btVector3* v : {&p.m_localPointA, &p.m_localPointB, &p.m_positionWorldOnB, &p.m_positionWorldOnA,
                                   &p.m_normalWorldOnB, &p.m_lateralFrictionDir1, &p.m_lateralFrictionDir2})
          put(v, sizeof(btVector3));
        for (btScalar f : {p.m_distance1, p.m_combinedFriction, p.m_combinedRollingFriction,
                           p.m_combinedSpinningFriction, p.m_combinedRestitution, p.m_appliedImpulse, p.m_prevRHS,
                           p.m_appliedImpulseLateral1, p.m_appliedImpulseLateral2, p.m_contactMotion1,
                           p.m_contactMotion2, p.m_contactCFM, p.m_contactERP, p.m_frictionCFM})
          put(&f, sizeof f);
        for (int v : {p.m_partId0, p.m_partId1, p.m_index0, p.m_index1, p.m_contactPointFlags}) put(&v, sizeof v);
        put(&p.m_userPersistentData, sizeof p.m_userPersistentData);
      }
    }
    putPairs(out);
  }
  void putPairs(std::vector<unsigned char>& out) {
    const btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    const int n = pairs.size();
    const auto* size = reinterpret_cast<const unsigned char*>(&n);
    out.insert(out.end(), size, size + sizeof n);
    for (int i = 0; i < n; ++i) {
      const void* p[3] = {pairs[i].m_pProxy0, pairs[i].m_pProxy1, pairs[i].m_algorithm};
      const auto* b = reinterpret_cast<const unsigned char*>(p);
      out.insert(out.end(), b, b + sizeof p);
    }
  }

  // A step that would change nothing: the broadphase is given the boxes the
  // step would give it (those of the last step, since it starts from the
  // same state), then the bodies are put back as the last step left them.
  // False when the broadphase found other pairs: the step is then taken.
  std::vector<unsigned char> pairsBefore, pairsAfter;
  bool restStep() {
    pairsBefore.clear();
    pairsAfter.clear();
    putPairs(pairsBefore);
    const btCollisionObjectArray& objects = world.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
      btCollisionObject* o = objects[i];
      if (!world.getForceUpdateAllAabbs() && !o->isActive()) continue;
      btBroadphaseProxy* p = o->getBroadphaseHandle();
      const btVector3 lo = p->m_aabbMin, hi = p->m_aabbMax;
      if (o->isStaticObject() || (hi - lo).length2() < btScalar(1e12)) broadphase.setAabb(p, lo, hi, &dispatcher);
    }
    world.computeOverlappingPairs();
    putPairs(pairsAfter);
    if (pairsAfter != pairsBefore) return false;
    for (const Kept& k : kept) {
      k.body->setWorldTransform(k.tr);
      k.body->setInterpolationWorldTransform(k.itr);
      k.body->setLinearVelocity(k.lin);
      k.body->setAngularVelocity(k.ang);
    }
    return true;
  }
  void keep() {
    kept.clear();
    for (auto& e : entries)
      if (btRigidBody* rb = e->rigid())
        kept.push_back({rb, rb->getWorldTransform(), rb->getInterpolationWorldTransform(), rb->getLinearVelocity(),
                        rb->getAngularVelocity()});
  }

  Impl() { world.getPairCache()->setOverlapFilterCallback(&filter); }
  // Entries are destroyed before the world, being declared later, so their objects must leave it
  // here or it would be left with dangling pointers.
  ~Impl() {
    for (auto& e : entries)
      if (e->inWorld) world.removeCollisionObject(e->object.get());
  }

  Entry* find(const Collider& c) {
    for (auto& e : entries)
      if (e->collider.get() == &c) return e.get();
    return nullptr;
  }

  void build(Entry& e, Collider& c) {
    touched = true;
    e.posed = e.settled = false;
    e.shape = shapeOf(c);
    Rigidbody* owner = c.attachedRigidbody();
    e.owner = owner ? owner->instanceId() : 0;
    // The first collider on the body's own object carries the body.
    Rigidbody* own = c.gameObject().getComponent<Rigidbody>();
    // A polygon collider is terrain: it never carries a body.
    bool carries = own && own->isActiveAndEnabled() && !c.isTrigger && !dynamic_cast<const PolygonCollider2D*>(&c);
    if (carries)
      for (auto& other : entries)
        if (other.get() != &e && other->body.get() == own) carries = false;
    if (carries) {
      btVector3 inertia(0, 0, 0);
      float mass = std::max(own->mass, 1e-4f);
      e.shape->calculateLocalInertia(mass, inertia);
      auto rb = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, e.shape.get(), inertia));
      rb->setActivationState(DISABLE_DEACTIVATION);
      e.body = own;
      e.object = std::move(rb);
    } else {
      e.object = std::make_unique<btCollisionObject>();
      e.object->setCollisionShape(e.shape.get());
      e.body = nullptr;
    }
    if (c.isTrigger) e.object->setCollisionFlags(e.object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    e.object->setUserPointer(&e);
    e.scale = {1, 1, 1};
    place(e, true);
    if (auto* rb = e.rigid()) {
      world.addRigidBody(rb);
      e.wrotePos = c.transform().position();
      e.wroteRot = c.transform().rotation();
    } else {
      world.addCollisionObject(e.object.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    }
    e.inWorld = true;
  }

  void unbuild(Entry& e) {
    touched = true;
    if (e.inWorld) world.removeCollisionObject(e.object.get());
    e.inWorld = false;
    e.object.reset();
    e.shape.reset();
    e.body = nullptr;
  }

  // Puts the collision object where the scene has it.
  void place(Entry& e, bool force) {
    Collider& c = *e.collider;
    Transform& t = c.transform();
    Vec3 scale = t.lossyScale();
    if (!(scale == e.scale)) {
      e.shape->setLocalScaling(bt(scale));
      e.scale = scale;
      touched = true;
    }
    Quat rot = t.rotation();
    Vec3 pos = t.position();
    btRigidBody* rb = e.rigid();
    if (rb) {
      Rigidbody& b = *e.body;
      const int f = b.constraints;
      rb->setLinearFactor(btVector3(f & FreezePositionX ? 0 : 1, f & FreezePositionY ? 0 : 1, f & FreezePositionZ ? 0 : 1));
      rb->setAngularFactor(btVector3(f & FreezeRotationX ? 0 : 1, f & FreezeRotationY ? 0 : 1, f & FreezeRotationZ ? 0 : 1));
      rb->setDamping(b.drag, b.angularDrag);
      rb->setGravity(b.useGravity ? world.getGravity() : btVector3(0, 0, 0));
      if (!sameSettings(e, *rb)) touched = true;
      // A body that is free to move goes where the simulation takes it, unless
      // something else has moved it since.
      bool movedByScene = !(pos == e.wrotePos) || !(rot == e.wroteRot);
      if (!force && !allFrozen(f) && !movedByScene) return;
      if (allFrozen(f)) {
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
      } else {
        touched = true;  // the scene moved a free body
      }
      e.wrotePos = pos;
      e.wroteRot = rot;
    }
    // A frozen body is put back where the scene has it before every step;
    // only another place than last time is news to the world.
    const Entry::Pose now{pos, c.center, scale, rot};
    if (!e.posed || !sameBits(now, e.pose)) touched = true;
    e.pose = now;
    e.posed = true;
    btTransform tr(bt(rot), bt(pos + rot * scaled(c.center, scale)));
    e.object->setWorldTransform(tr);
    if (rb) rb->setInterpolationWorldTransform(tr);
  }

  // remove only empties an entry; this sweep at the start of each step erases it, along with
  // entries whose collider no longer exists. unbuild takes any remaining object out of the world
  // first.
  void tidy() {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](auto& e) {
                    if (e->collider && e->object) return false;
                    unbuild(*e);
                    return true;
                  }),
                  entries.end());
  }

  struct LastRay {
    bool valid = false;
    std::uint64_t version = 0;
    Vec3 origin{}, dir{};
    float length = 0;
    bool found = false;
    RaycastHit hit;
    Ref<Collider> collider;
  } lastRay;
  std::uint64_t pushedAt = ~0ull;  // Transform::changes() when the poses were last pushed
  void pushAll() {
    for (auto& e : entries)
      if (e->collider && e->inWorld && !unmoved(*e)) place(*e, false);
    pushedAt = Transform::changes();
  }
  // A collider without a body whose transform, those above it and its centre
  // are as they were when it was last placed.
  bool unmoved(Entry& e) {
    if (e.rigid()) return false;  // a body takes its settings every step
    const Collider& c = *e.collider;
    const std::uint64_t v = c.transform().chainVersion();
    const bool same = v == e.placedVersion && e.placedReparents == Transform::reparents() &&
                      std::memcmp(&e.placedCenter, &c.center, sizeof(Vec3)) == 0;
    e.placedVersion = v;
    e.placedReparents = Transform::reparents();
    e.placedCenter = c.center;
    return same;
  }
  // Before a ray: only when something has moved since the last push.
  void pushIfMoved() {
    if (pushedAt != Transform::changes()) pushAll();
  }
};

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) { impl_->world.setGravity(bt(gravity)); }
PhysicsWorld::~PhysicsWorld() = default;

// Adding a collider twice has no effect. An entry emptied by remove no longer matches, so enabling
// the collider again makes a new one.
void PhysicsWorld::add(Collider& c) {
  impl_->lastRay.valid = false;
  if (impl_->find(c)) return;
  auto e = std::make_unique<Impl::Entry>();
  e->collider = &c;
  e->id = c.instanceId();
  impl_->build(*e, c);
  impl_->entries.push_back(std::move(e));
}

void PhysicsWorld::remove(Collider& c) {
  impl_->lastRay.valid = false;
  if (Impl::Entry* e = impl_->find(c)) {
    impl_->unbuild(*e);
    e->collider = nullptr;
  }
}

// Covers the body's own object as well as those below it. Rebuilding makes a fresh btRigidBody, so
// its velocity starts again from zero.
void PhysicsWorld::bodyChanged(Rigidbody& b) {
  // Colliders on the body's object and below are rebuilt with the body's new state.
  for (auto& e : impl_->entries) {
    Collider* c = e->collider.get();
    if (!c) continue;
    bool below = false;
    for (GameObject* o = &c->gameObject(); o && !below; o = o->parent()) below = o == &b.gameObject();
    if (below) {
      impl_->unbuild(*e);
      impl_->build(*e, *c);
    }
  }
}

void PhysicsWorld::shapeChanged(Collider& c) {
  impl_->lastRay.valid = false;
  Impl::Entry* e = impl_->find(c);
  if (!e || !e->inWorld) return;
  impl_->unbuild(*e);
  impl_->build(*e, c);
}

// Gives zero for a body that no collider carries.
Vec3 PhysicsWorld::velocityOf(const Rigidbody& b) const {
  for (auto& e : impl_->entries)
    if (e->body.get() == &b && e->rigid()) return fromBt(e->rigid()->getLinearVelocity());
  return {};
}

bool PhysicsWorld::boundsOf(const Collider& c, Vec3& min, Vec3& max) {
  Impl::Entry* e = impl_->find(c);
  if (!e || !e->inWorld) return false;
  // Takes in a move made since the last step, so the bounds match the scene now.
  impl_->place(*e, false);
  btVector3 lo, hi;
  e->shape->getAabb(e->object->getWorldTransform(), lo, hi);
  // Bullet pads every box by its collision margin; take it off again.
  const btScalar margin = e->shape->getMargin();
  // Sphere and capsule are left out because Bullet uses their radius as the margin: taking it off
  // would shrink a sphere's box to a point. A Bullet box already counts its margin within its
  // size.
  const bool padded = dynamic_cast<const SphereCollider*>(&c) == nullptr && dynamic_cast<const CapsuleCollider*>(&c) == nullptr;
  if (padded && dynamic_cast<const BoxCollider*>(&c) == nullptr) {
    lo += btVector3(margin, margin, margin);
    hi -= btVector3(margin, margin, margin);
  }
  min = fromBt(lo);
  max = fromBt(hi);
  return true;
}

namespace {

// Where a ray (in the box's own space) enters a box of the given half size;
// false when it misses or starts inside.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& half, btScalar& t, btVector3& normal) {
  btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
  int axis = 0;
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to these planes would divide by almost zero; it can only hit if it already
    // lies between them.
    if (std::fabs(d[a]) < 1e-12f) {
      if (o[a] < -half[a] || o[a] > half[a]) return false;
      continue;
    }
    btScalar t1 = (-half[a] - o[a]) / d[a], t2 = (half[a] - o[a]) / d[a];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > enter) {
      enter = t1;
      axis = a;
    }
    leave = std::min(leave, t2);
    if (enter > leave) return false;
  }
  // A negative entry means the box is behind the origin or around it.
  if (enter < 0) return false;
  t = enter;
  normal = btVector3(0, 0, 0);
  normal[axis] = d[axis] > 0 ? -1 : 1;
  return true;
}

}  // namespace

bool PhysicsWorld::raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance) {
  Impl& m = *impl_;
  m.pushIfMoved();
  // Every car casts the same finger ray each frame: nothing has moved in
  // between, so the answer is the same.
  const Vec3 dir = direction.normalized();
  if (m.lastRay.valid && m.lastRay.version == Transform::changes() && m.lastRay.origin == origin &&
      m.lastRay.dir == dir && m.lastRay.length == maxDistance) {
    // If the collider that was hit is gone, the stored answer is dropped and the ray is cast again
    // below.
    if (m.lastRay.found && m.lastRay.hit.collider == m.lastRay.collider.get()) {
      hit = m.lastRay.hit;
      return true;
    }
    if (!m.lastRay.found) return false;
  }
  const btVector3 from = bt(origin), to = bt(origin + dir * maxDistance);
  btScalar best = maxDistance;
  Impl::Entry* winner = nullptr;
  btVector3 bestNormal(0, 1, 0);
  for (auto& e : m.entries) {
    Collider* c = e->collider.get();
    if (!c || !e->inWorld || !c->raycastTarget) continue;
    const btTransform& tr = e->object->getWorldTransform();
    if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
      // Boxes, most of the scene, are met exactly and cheaply.
      btVector3 half = bt(scaled(box->size, e->scale) * 0.5f).absolute();
      btVector3 lo = tr.invXform(from), ld = tr.getBasis().transpose() * bt(dir);
      btScalar t;
      btVector3 n;
      if (rayBox(lo, ld, half, t, n) && t < best) {
        best = t;
        winner = e.get();
        bestNormal = tr.getBasis() * n;
      }
      continue;
    }
    if (auto* poly = dynamic_cast<const PolygonCollider2D*>(c)) {
      // Its two faces: where the ray crosses the planes z = 0 and z = depth
      // inside the polygon. The walls are met as the triangles below.
      const btVector3 s = bt(e->scale);
      // Dividing origin and direction by the same scale leaves t a world distance. With z scale 2,
      // a start at z = -4 becomes -2 and a unit step becomes 0.5, so the plane z = 0 is met at t =
      // 4.
      const btVector3 lo = tr.invXform(from) / s, ld = (tr.getBasis().transpose() * bt(dir)) / s;
      if (std::fabs(ld.z()) > 1e-9f)
        for (float z : {0.0f, poly->depth}) {
          const btScalar t = (z - lo.z()) / ld.z();
          if (t < 0 || t >= best) continue;
          const btVector3 at = lo + ld * t;
          if (!poly->containsLocal({at.x(), at.y()})) continue;
          best = t;
          winner = e.get();
          bestNormal = (tr.getBasis() * btVector3(0, 0, ld.z() > 0 ? -1 : 1)).normalized();
        }
    }
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), e->object.get(), e->shape.get(),
                                    tr, cb);
    if (cb.hasHit()) {
      // The fraction runs over a segment of length maxDistance, so 0.25 of 40 is a distance of 10,
      // comparable with the other hits.
      btScalar t = cb.m_closestHitFraction * maxDistance;
      if (t < best) {
        best = t;
        winner = e.get();
        bestNormal = cb.m_hitNormalWorld;
      }
    }
  }
  // Stored before the miss returns, so a repeated miss is answered from here too.
  m.lastRay = {true, Transform::changes(), origin, dir, maxDistance, winner != nullptr, {}, {}};
  if (!winner) return false;
  hit.collider = winner->collider.get();
  hit.gameObject = &hit.collider->gameObject();
  hit.point = origin + dir * best;
  hit.normal = fromBt(bestNormal);
  hit.distance = best;
  m.lastRay.hit = hit;
  m.lastRay.collider = hit.collider;
  return true;
}

std::uint64_t PhysicsWorld::restedSteps() const { return impl_->rested; }

void PhysicsWorld::physicsStep(float dt) {
  Impl& m = *impl_;
  m.lastRay.valid = false;
  m.tidy();
  m.world.setGravity(bt(gravity));
  m.pushAll();
  bool pushed = false;  // a force or a torque
  for (auto& e : m.entries)
    if (btRigidBody* rb = e->rigid(); rb && e->body) {
      Vec3 f = e->body->pendingForce_;
      if (f.sqrLength() > 0) rb->applyCentralForce(bt(f)), pushed = true;
      e->body->pendingForce_ = {};
      const Vec3 t = e->body->pendingTorque_;
      if (t.sqrLength() > 0) rb->applyTorque(bt(t)), pushed = true;
      e->body->pendingTorque_ = {};
    }
  // The step rests when it meets the world as the last one did, which
  // changed nothing.
  const btVector3 g = m.world.getGravity();
  const bool quiet = !m.touched && !pushed && dt == m.lastDt && sameBits(g, m.lastGravity);
  m.touched = false;
  m.lastDt = dt;
  m.lastGravity = g;
  const bool rests = m.resting && quiet && restWhenStill && m.restStep();
  if (rests) {
    ++m.rested;
  } else {
    m.world.pairsFound = m.resting && quiet && restWhenStill;  // the rest step found new pairs: go on from them
    m.world.stepSimulation(dt, 0);
    m.snapshot(m.state);
    m.resting = quiet && m.state == m.before;
    std::swap(m.state, m.before);
    if (m.resting) m.keep();
  }

  // Bodies that are free to move put their new pose into the scene.
  for (auto& e : m.entries) {
    btRigidBody* rb = e->rigid();
    if (!rb || !e->collider || !e->body || allFrozen(e->body->constraints)) continue;
    const btTransform& tr = rb->getWorldTransform();
    Quat rot = fromBt(tr.getRotation());
    Transform& t = e->collider->transform();
    t.setRotation(rot);
    t.setPosition(fromBt(tr.getOrigin()) - rot * scaled(e->collider->center, e->scale));
    e->wrotePos = t.position();
    e->wroteRot = t.rotation();
  }

  if (rests) {
    // The same pairs touch at the same points: none starts or ends. What
    // each side is called is kept as it is now, as a step would.
    for (auto& [key, t] : m.touching) {
      const Collider* a = t.side[0]->collider.get();
      const Collider* b = t.side[1]->collider.get();
      t.trigger = a->isTrigger || b->isTrigger;
      for (int s = 0; s < 2; ++s) {
        const GameObject& o = (s == 0 ? a : b)->gameObject();
        if (t.tag[s] != o.tag()) t.tag[s] = o.tag();
        if (t.name[s] != o.name()) t.name[s] = o.name();
      }
    }
    return;
  }

  // Which pairs touch now.
  std::map<std::pair<std::uint64_t, std::uint64_t>, Impl::Touch> now;
  const int n = m.dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* man = m.dispatcher.getManifoldByIndexInternal(i);
    const btManifoldPoint* close = nullptr;
    for (int k = 0; k < man->getNumContacts(); ++k)
      if (man->getContactPoint(k).getDistance() <= kTouching) close = &man->getContactPoint(k);
    if (!close) continue;
    auto* a = static_cast<Impl::Entry*>(man->getBody0()->getUserPointer());
    auto* b = static_cast<Impl::Entry*>(man->getBody1()->getUserPointer());
    if (!a || !b || !a->collider || !b->collider) continue;
    if (a->id > b->id) std::swap(a, b);
    Impl::Touch t;
    t.point = fromBt(close->getPositionWorldOnA());
    t.trigger = a->collider->isTrigger || b->collider->isTrigger;
    t.tag[0] = a->collider->gameObject().tag();
    t.tag[1] = b->collider->gameObject().tag();
    t.name[0] = a->collider->gameObject().name();
    t.name[1] = b->collider->gameObject().name();
    t.side[0] = a;
    t.side[1] = b;
    now.emplace(std::make_pair(a->id, b->id), std::move(t));
  }

  std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, Impl::Touch>> ended, started;
  for (auto& [key, t] : m.touching)
    if (!now.count(key)) ended.emplace_back(key, t);
  for (auto& [key, t] : now)
    if (!m.touching.count(key)) started.emplace_back(key, t);
  m.touching = std::move(now);

  auto colliderById = [&](std::uint64_t id) -> Collider* {
    for (auto& e : m.entries)
      if (e->id == id) return e->collider.get();
    return nullptr;
  };
  // Calls every component of `self`'s object; the list is copied since a call may add more.
  auto deliver = [](Collider* self, const Contact& about, int kind) {
    if (!self) return;
    std::vector<Ref<Component>> list;
    for (auto& c : self->gameObject().components()) list.emplace_back(c.get());
    for (auto& r : list) {
      Component* c = r.get();
      if (!c || c->isDestroying()) continue;
      if (kind == 0) c->onContactEnd(about);
      else if (kind == 1) c->onContactStart(about);
      else c->onTriggerEnter(static_cast<const TriggerContact&>(about));
    }
  };
  auto report = [&](const std::pair<std::uint64_t, std::uint64_t>& key, const Impl::Touch& t, bool start) {
    if (!start && t.trigger) return;  // triggers report entries only
    Collider* side[2] = {colliderById(key.first), colliderById(key.second)};
    for (int s = 0; s < 2; ++s) {
      Collider* other = side[1 - s];
      TriggerContact about;
      about.gameObject = other ? &other->gameObject() : nullptr;
      about.collider = other;
      about.rigidbody = other ? other->attachedRigidbody() : nullptr;
      about.point = t.point;
      about.tag = t.tag[1 - s];
      about.name = t.name[1 - s];
      deliver(side[s], about, !start ? 0 : t.trigger ? 2 : 1);
    }
  };
  for (auto& [key, t] : ended) report(key, t, false);
  for (auto& [key, t] : started) report(key, t, true);
}

}  // namespace bl
