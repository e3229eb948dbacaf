#include "terrain/regions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/log.hpp"
#include "platform/input/pointer.hpp"
#include "platform/tween/transform_tweens.hpp"


// ---- regions ----

const bl::TypeInfo& RegionGenerator::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<RegionGenerator>("RegionGenerator")
                                       .field("scale", &RegionGenerator::scale).positive(1e3)
                                       // A map is at most 1024 points a side: a cut rebuilds all of it.
                                       .field("width", &RegionGenerator::width).range(0, 1024)
                                       .field("height", &RegionGenerator::height).range(0, 1024)
                                       .field("randomObstacle", &RegionGenerator::randomObstacle)
                                       .op("rebuild", &RegionGenerator::rebuild)
                                       .build();
  return info;
}

void RegionGenerator::awake() {
  meshGenerator = getComponent<MeshGenerator>();
  // Half the span between the first and last point: width 11 and scale 0.5 give 2.75 + 0.25 - 0.5
  // = 2.5. It must match the vertex positions of the mesh build, or cuts land beside the shown
  // ground.
  offset = {width * scale / 2 + scale / 2 - scale, height * scale / 2 + scale / 2 - scale, -scale};
  if (randomObstacle) {
    std::vector<bl::LoadError> errors;
    obstacleSets = bl::Engine::current().assets().prefabsIn(kObstacleFolder, errors);
    for (const bl::LoadError& e : errors) bl::Log::error(e.format());
  }
}

void RegionGenerator::start() {
  // The zero border keeps the outline off the region's outer edges; where a
  // neighbour carries on the ground, the border stays solid so that the two
  // surfaces meet.
  findSeams();
  map = DensityMap(width, height, 0);
  for (int x = 1; x + 1 < width; ++x)
    for (int y = 1; y + 1 < height; ++y) map.at(x, y) = 1;
  for (const Seam& seam : seams_)
    for (const SharedPoint& p : seam.points) map.values[p.mine] = 1;
  // A neighbour that started first may have been cut there already.
  shareSeams();
  rebuild();
  if (randomObstacle && !obstacleSets.empty()) {
    bl::Engine& engine = bl::Engine::current();
    const bl::Vec3 here = transform().position();
    engine.random().setSeed(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::trunc(here.y)) + 1));
    const int pick = engine.random().range(0, static_cast<int>(obstacleSets.size()));
    engine.instantiate(*obstacleSets[static_cast<std::size_t>(pick)], here, bl::Quat{}, &transform());
  }
  // Every active stamp on the region and below it, in the order of the tree.
  std::vector<Stamp*> stamps;
  std::vector<bl::GameObject*> todo{&gameObject()};
  while (!todo.empty()) {
    bl::GameObject* go = todo.back();
    todo.pop_back();
    if (!go->activeInHierarchy()) continue;
    for (Stamp* s : go->getComponents<Stamp>())
      if (s->isActiveAndEnabled()) stamps.push_back(s);
    for (auto it = go->children().rbegin(); it != go->children().rend(); ++it) todo.push_back(it->get());
  }
  for (Stamp* s : stamps) s->CutStamp(*this);
}

bl::Vec3 RegionGenerator::pointPosition(int x, int y) const {
  const bl::Vec3 p = transform().position();
  return {p.x - offset.x + x * scale, p.y - offset.y + y * scale, p.z};
}

void RegionGenerator::rebuild() {
  stale_ = false;
  if (MeshGenerator* g = meshGenerator.get()) g->GenerateMesh(map, scale);
}

void RegionGenerator::lateUpdate() {
  if (stale_) rebuild();
}

int RegionGenerator::sharedPoints() const {
  int n = 0;
  for (const Seam& seam : seams_) n += static_cast<int>(seam.points.size());
  return n;
}

void RegionGenerator::findSeams() {
  seams_.clear();
  if (width < 2 || height < 2 || !(scale > 0)) return;
  enum Side { Left = 1, Right = 2, Bottom = 4, Top = 8 };
  auto sidesOf = [](int x, int y, int w, int h) {
    return (x == 0 ? Left : 0) | (x == w - 1 ? Right : 0) | (y == 0 ? Bottom : 0) | (y == h - 1 ? Top : 0);
  };
  auto opposite = [](int side) { return side == Left ? Right : side == Right ? Left : side == Bottom ? Top : Bottom; };
  std::vector<RegionGenerator*> others;
  for (RegionGenerator* r : bl::findObjectsOfType<RegionGenerator>())
    if (r != this && r->isActiveAndEnabled() && r->width >= 2 && r->height >= 2 &&
        std::fabs(r->scale - scale) <= scale * 1e-5f)
      others.push_back(r);
  if (others.empty()) return;
  const float tolerance = scale * 1e-3f;
  // Where the same world point is also a border point of another region, on
  // the border that faces this one.
  struct Match {
    RegionGenerator* region;
    std::size_t index;
    int side;  // of this region
  };
  std::vector<Match> matches;
  std::vector<Seam> seams(others.size());
  for (std::size_t k = 0; k < others.size(); ++k) seams[k].other = others[k];
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const int sides = sidesOf(x, y, width, height);
      if (!sides) {
        y = height - 2;  // only the border: jump to the top row
        continue;
      }
      const bl::Vec3 at = pointPosition(x, y);
      matches.clear();
      int shared = 0;
      for (RegionGenerator* r : others) {
        const bl::Vec3 origin = r->pointPosition(0, 0);
        if (std::fabs(at.z - origin.z) > tolerance) continue;
        const float gx = (at.x - origin.x) / r->scale, gy = (at.y - origin.y) / r->scale;
        const int ix = static_cast<int>(std::lround(gx)), iy = static_cast<int>(std::lround(gy));
        if (ix < 0 || iy < 0 || ix >= r->width || iy >= r->height) continue;
        if (std::fabs(gx - ix) * r->scale > tolerance || std::fabs(gy - iy) * r->scale > tolerance) continue;
        const int theirs = sidesOf(ix, iy, r->width, r->height);
        for (int side : {Left, Right, Bottom, Top})
          if ((sides & side) && (theirs & opposite(side))) {
            shared |= side;
            matches.push_back({r, static_cast<std::size_t>(ix) * static_cast<std::size_t>(r->height) + static_cast<std::size_t>(iy), side});
          }
      }
      // A corner on an outer edge stays empty: that edge's outline goes on
      // straight down past the seam.
      if (shared != sides) continue;
      const std::size_t mine = static_cast<std::size_t>(x) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y);
      for (const Match& m : matches)
        for (std::size_t k = 0; k < others.size(); ++k)
          if (others[k] == m.region) seams[k].points.push_back({mine, m.index});
    }
  for (Seam& seam : seams) {
    auto& pts = seam.points;
    std::sort(pts.begin(), pts.end(), [](const SharedPoint& a, const SharedPoint& b) { return a.mine < b.mine; });
    pts.erase(std::unique(pts.begin(), pts.end(), [](const SharedPoint& a, const SharedPoint& b) { return a.mine == b.mine && a.theirs == b.theirs; }), pts.end());
    if (!pts.empty()) seams_.push_back(std::move(seam));
  }
}

void RegionGenerator::shareSeams() {
  if (!hasMap()) return;
  for (const Seam& seam : seams_) {
    RegionGenerator* other = seam.other.get();
    if (!other || !other->hasMap()) continue;
    for (const SharedPoint& p : seam.points) {
      float& mine = map.values[p.mine];
      float& theirs = other->map.values[p.theirs];
      if (theirs < mine) {
        mine = theirs;
      } else if (mine < theirs) {
        theirs = mine;
        other->stale_ = true;
      }
    }
  }
}

void RegionGenerator::Cut(bl::Vec3 centre, float radius) {
  ++cuts_;
  const bl::Vec3 p = transform().position();
  const float px = centre.x - p.x + offset.x, py = centre.y - p.y + offset.y;
  // Only the points within the circle's box can change.
  if (radius > 0 && scale > 0 && width > 0 && height > 0) {
    const int x0 = std::max(0, static_cast<int>(std::floor((px - radius) / scale)));
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil((px + radius) / scale)));
    const int y0 = std::max(0, static_cast<int>(std::floor((py - radius) / scale)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil((py + radius) / scale)));
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) {
        const float dx = px - x * scale, dy = py - y * scale;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < radius) {
          const float v = d / radius;
          float& m = map.at(x, y);
          if (v < m) m = v;
        }
      }
  }
  shareSeams();
  rebuild();
}

void RegionGenerator::Cut(bl::Vec3 a, bl::Vec3 b, bl::Vec3 c, bl::Vec3 d) {
  ++cuts_;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const bl::Vec3 q = pointPosition(x, y);
      if (RectangleContains({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, {d.x, d.y}, {q.x, q.y})) map.at(x, y) = 0;
    }
  shareSeams();
  rebuild();
}

float TriangleArea(bl::Vec2 a, bl::Vec2 b, bl::Vec2 c) {
  return 0.5f * std::fabs(a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
}

bool RectangleContains(bl::Vec2 a, bl::Vec2 b, bl::Vec2 c, bl::Vec2 d, bl::Vec2 q) {
  // Inside a convex quad the four triangles from q to its sides tile it
  // exactly; outside they cover more. The quad's own area is the reference.
  const float area = TriangleArea(a, b, c) + TriangleArea(a, c, d);
  const float sum = TriangleArea(a, q, d) + TriangleArea(d, q, c) + TriangleArea(c, q, b) + TriangleArea(q, b, a);
  // For a unit square the centre gives 4 * 0.25 = 1, inside; a point 1 beyond the right side at
  // mid height gives 1 + 0.5 + 0.25 + 0.25 = 2, outside. The small factor absorbs rounding on the
  // sides, and a quad of zero area contains nothing.
  return area > 0 && sum <= area * (1 + 1e-5f);
}

// ---- stamps ----

const bl::TypeInfo& Stamp::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<Stamp>("Stamp")
                                       .field("cutterType", &Stamp::cutterType)
                                       .field("radius", &Stamp::radius).range(0, 1e4)
                                       .field("size", &Stamp::size).range(0, 1e4)
                                       .build();
  return info;
}

bl::Vec3 Stamp::corner(float sx, float sy) const {
  // 0.7: the iso level, so that the shown edge of the cut lands on the quad.
  const bl::Transform& t = transform();
  return t.position() + (t.right() * (sx * size.x / 2) + t.up() * (sy * size.y / 2)) * kIsoLevel;
}

void Stamp::CutStamp(RegionGenerator& myRegion) {
  if (cutterType == CutterType::Circle) myRegion.Cut(transform().position(), radius);
  else myRegion.Cut(leftTop(), rightTop(), rightBottom(), leftBottom());
}

// ---- the cutter ----

const bl::TypeInfo& Cutter::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<Cutter>("Cutter")
                                       .field("radius", &Cutter::radius).range(0, 1e3)
                                       .field("canMove", &Cutter::canMove)
                                       .op("CanMove", &Cutter::CanMove)
                                       .build();
  return info;
}

void Cutter::awake() {
  mainCamera = bl::Camera::main();
  bl::GameObject* input = bl::findWithTag("Player Input");
  inputButton = input ? input->getComponent<bl::EventTrigger>() : nullptr;
  if (!inputButton) bl::Log::error("Cutter: no object tagged \"Player Input\" with an EventTrigger; the cutter never moves");
}

void Cutter::start() {
  bl::EventTrigger* trigger = inputButton.get();
  if (!trigger) return;
  // The trigger may outlive the cutter, so the handlers hold a reference they check at each event
  // instead of a bare this.
  bl::Ref<Cutter> self = this;
  trigger->add(bl::EventTrigger::Kind::PointerDown, [self] {
    if (Cutter* c = self.get()) c->isMoving = true;
  });
  trigger->add(bl::EventTrigger::Kind::PointerUp, [self] {
    if (Cutter* c = self.get()) c->isMoving = false;
  });
}

void Cutter::update() {
  // isMoving keeps following the pointer while canMove is false, so allowing movement during a
  // hold resumes the cut without a new press.
  if (!canMove || !isMoving) return;
  bl::Camera* cam = mainCamera.get();
  if (!cam) return;
  const bl::Vec2 finger = bl::Pointer::position();
  const bl::Vec3 at = cam->screenToWorldPoint(bl::Vec3{finger.x, finger.y, 10});
  transform().setPosition(at);
  LevelManager* manager = LevelManager::Instance();
  if (!manager) return;
  // Copied: a cut may not change the list, but a region may be gone.
  const std::vector<bl::Ref<RegionGenerator>> regions = manager->activeRegions;
  for (const auto& r : regions)
    if (RegionGenerator* region = r.get()) region->Cut(at, radius);
}

// ---- the level manager ----

const bl::TypeInfo& LevelManager::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<LevelManager>("LevelManager").build();
  return info;
}

void LevelManager::awake() {
  Singleton<LevelManager>::awake();
  regions.clear();
  for (RegionGenerator* r : bl::findObjectsOfType<RegionGenerator>()) regions.emplace_back(r);
  player = bl::findObjectOfType<Cutter>();
  // A cutter of radius 1 gives 3. Regions are gathered once here, so one created later does not
  // join the list.
  if (Cutter* c = player.get()) detectionRadius = 4 - c->radius;
  else bl::Log::error("LevelManager: no Cutter in the scene");
}

void LevelManager::SetActiveRegions() {
  Cutter* cutter = player.get();
  if (!cutter) return;
  const float cy = cutter->transform().position().y;
  for (const auto& r : regions) {
    RegionGenerator* region = r.get();
    if (!region) continue;
    auto at = std::find_if(activeRegions.begin(), activeRegions.end(),
                           [&](const bl::Ref<RegionGenerator>& a) { return a.get() == region; });
    const float dy = std::fabs(region->transform().position().y - cy);
    // Only height counts, and the limit is inclusive: with the cutter at 2 and a radius of 3, a
    // region at 5 is active and one at 5.5 is removed. The search above prevents duplicates, which
    // would cut a region twice a frame.
    if (dy <= detectionRadius) {
      if (at == activeRegions.end()) activeRegions.emplace_back(region);
    } else if (at != activeRegions.end()) {
      activeRegions.erase(at);
    }
  }
}

// ---- cars meeting terrain ----

const bl::TypeInfo& StopOnTerrain::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<StopOnTerrain>("StopOnTerrain").build();
  return info;
}

namespace {
// Falls as everything does here.
constexpr float kGravity = 9.81f;
// How far below it ground may drop away, in lengths of the body's height,
// for the car to keep to it rather than fall.
constexpr float kKeepTo = 3.0f;
// The steepest the car is pitched to the ground under it, in radians.
constexpr float kSteepest = 1.1f;
// How fast the pitch follows the ground, per second (a fraction of the way).
constexpr float kTurnRate = 20.0f;
}  // namespace

namespace {
// A point on the ground's front or back face counts as in its depth: a ray
// from the camera meets the front face at a local z that may round to just
// below zero.
bool withinDepth(const bl::PolygonCollider2D& ground, float z) {
  constexpr float kFace = 1e-4f;
  return z >= -kFace && z <= ground.depth + kFace;
}
}  // namespace

bool terrainGroundBelow(bl::Vec3 at, float& y) {
  bool found = false;
  for (bl::PolygonCollider2D* ground : bl::findObjectsOfType<bl::PolygonCollider2D>()) {
    if (!ground->isActiveAndEnabled()) continue;
    const bl::Transform& t = ground->transform();
    const bl::Vec3 p = t.inverseTransformPoint(at);
    if (!withinDepth(*ground, p.z)) continue;
    float ly = 0;
    if (!ground->groundBelow({p.x, p.y}, ly)) continue;
    const float wy = t.transformPoint({p.x, ly, p.z}).y;
    if (!found || wy > y) y = wy;
    found = true;
  }
  return found;
}

bool inTerrain(bl::Vec3 at) {
  for (bl::PolygonCollider2D* ground : bl::findObjectsOfType<bl::PolygonCollider2D>()) {
    if (!ground->isActiveAndEnabled()) continue;
    const bl::Vec3 p = ground->transform().inverseTransformPoint(at);
    if (withinDepth(*ground, p.z) && ground->containsLocal({p.x, p.y})) return true;
  }
  return false;
}

void StopOnTerrain::start() {
  std::vector<bl::GameObject*> todo{&gameObject()};
  for (std::size_t i = 0; i < todo.size() && !body_; ++i) {
    for (bl::BoxCollider* box : todo[i]->getComponents<bl::BoxCollider>())
      if (!box->isTrigger) {
        body_ = box;
        break;
      }
    for (const auto& child : todo[i]->children()) todo.push_back(child.get());
  }
  if (!body_) bl::Log::error("StopOnTerrain on '" + name() + "': no solid BoxCollider on the car or below it");
  if (bl::BoxCollider* box = body_.get()) {
    const bl::Transform& b = box->transform();
    const bl::Vec3 half = box->size * 0.5f;
    frontLocal_ = transform().inverseTransformPoint(b.transformPoint(box->center + bl::Vec3{0, -half.y, half.z}));
    backLocal_ = transform().inverseTransformPoint(b.transformPoint(box->center + bl::Vec3{0, -half.y, -half.z}));
  }
  wasInGround_ = frontInGround();
  pitch_ = 0;
}

bool StopOnTerrain::bottomEdges(bl::Vec3& front, bl::Vec3& back) const {
  if (!body_) return false;
  front = transform().transformPoint(frontLocal_);
  back = transform().transformPoint(backLocal_);
  return true;
}

float StopOnTerrain::clearance() const {
  bl::Vec3 front, back;
  const bl::BoxCollider* box = body_.get();
  if (!box || !bottomEdges(front, back)) return 0;
  // Looked for from the body's middle height, so that an edge sunk into the
  // ground measures how deep it is.
  const float from = box->transform().transformPoint(box->center).y;
  float lowest = std::numeric_limits<float>::max();
  for (const bl::Vec3& edge : {front, back}) {
    float ground = 0;
    if (terrainGroundBelow({edge.x, std::max(from, edge.y), edge.z}, ground)) lowest = std::min(lowest, edge.y - ground);
  }
  return lowest == std::numeric_limits<float>::max() ? 0 : lowest;
}

void StopOnTerrain::ride(float dt) {
  bl::Transform& t = transform();
  if (!body_) return;
  // It stands where the scene put it until its drive first moves it.
  if (!driven_) {
    if (bl::transformTweens().activeCount(t) == 0) return;
    driven_ = true;
    bottom_ = (t.transformPoint(frontLocal_).y + t.transformPoint(backLocal_).y) / 2;
  }
  const bl::Vec3 scale = t.lossyScale();
  const bl::Vec3 forward = t.forward();
  // The side it faces, from its drive; a car turned straight up or down
  // keeps the side it had.
  if (std::fabs(forward.x) > 0.05f) heading_ = forward.x > 0 ? 1.0f : -1.0f;
  const bl::Vec3 mid = (frontLocal_ + backLocal_) * 0.5f;
  const float half = std::fabs(frontLocal_.z - backLocal_.z) * scale.z / 2;
  const float height = std::max(0.01f, std::fabs(body_->size.y * body_->transform().lossyScale().y));
  const bl::Vec3 at = t.position();
  // The ground under its middle and under its front and back edges, looked
  // for from the height of the point its drive has reached: that is where the
  // finger dug, in the tunnel's air, not in the soil over it.
  auto under = [&](float px, float from, float& g) {
    const bl::Vec3 p{px, from, at.z};
    return !inTerrain(p) && terrainGroundBelow(p, g);
  };
  // The car turns about its origin, which the drive moves: the middle of its
  // bottom lies a little ahead or behind, by its pitch.
  auto poseFor = [&](float pitch) {
    const bl::Vec3 f{heading_ * std::cos(pitch), std::sin(pitch), 0}, up{-heading_ * std::sin(pitch), std::cos(pitch), 0};
    return bl::Quat::lookRotation(f, up);
  };
  const bl::Vec3 scaledMid{mid.x * scale.x, mid.y * scale.y, mid.z * scale.z};
  const float x = at.x + (poseFor(pitch_) * scaledMid).x;
  const float reach = half * std::cos(pitch_);
  float gMid = 0, gFront = 0, gBack = 0;
  const bool grounded = under(x, std::max(at.y, bottom_ + height), gMid);
  // An edge's ground: the floor followed from the middle out to the edge in
  // short steps, each rising or falling at most as steeply as the car may
  // pitch. Followed, not looked for straight under the edge, so that the
  // floor of another hollow below the tunnel (a cave under its soil) is never
  // taken for the tunnel's.
  const float span = reach * std::tan(kSteepest);
  const float lift = height * 0.05f;
  auto edgeGround = [&](float ex) {
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(ex - x) / (height / 4))));
    const float climb = span / static_cast<float>(steps);
    float y = gMid;
    for (int k = 1; k <= steps; ++k) {
      const float px = x + (ex - x) * static_cast<float>(k) / static_cast<float>(steps);
      float top = y + lift;
      if (inTerrain({px, top, at.z})) {
        // The floor rises: up to the first air, no higher than a step allows.
        const float most = y + climb;
        while (top < most && inTerrain({px, top, at.z})) top += lift;
        if (inTerrain({px, top, at.z})) {
          y = most;
          continue;
        }
      }
      float below = 0;
      if (!terrainGroundBelow({px, top, at.z}, below)) below = y - climb;
      y = std::clamp(below, y - climb, y + climb);
    }
    return y;
  };
  if (grounded) {
    gFront = edgeGround(x + heading_ * reach);
    gBack = edgeGround(x - heading_ * reach);
  }
  // Pitched to the ground between its edges; it rests on whichever of the
  // middle and the two edges holds it highest, so it bridges a dip narrower
  // than itself.
  const float want = grounded ? std::clamp(std::atan2(gFront - gBack, 2 * reach), -kSteepest, kSteepest) : 0;
  float ground = gMid;
  if (grounded) ground = std::max({gMid, gFront - std::sin(want) * half, gBack + std::sin(want) * half});
  if (grounded && ground >= bottom_ - kKeepTo * height) {
    // Up onto it, or down onto ground that falls away no more than a few
    // times the car's height: it keeps to a slope or a tunnel's floor as it
    // drives down.
    fall_ = 0;
    bottom_ = ground;
  } else {
    fall_ += kGravity * dt;
    bottom_ -= fall_ * dt;
    if (grounded && bottom_ <= ground) {
      bottom_ = ground;
      fall_ = 0;
    }
  }
  // It follows the ground's slope while it stands on it, and levels out in
  // the air.
  const float target = fall_ == 0 && grounded ? want : 0;
  pitch_ += (target - pitch_) * std::min(1.0f, kTurnRate * dt);
  const bl::Quat rot = poseFor(pitch_);
  t.setRotation(rot);
  const bl::Vec3 offset = rot * scaledMid;
  // Never above the point its drive has reached: down a tunnel the drive
  // takes it down with it, faster than it would fall.
  if (bottom_ - offset.y > at.y) {
    bottom_ = at.y + offset.y;
    fall_ = 0;
  }
  t.setPosition({at.x, bottom_ - offset.y, at.z});
}

bool StopOnTerrain::frontInGround() const {
  const bl::BoxCollider* box = body_.get();
  if (!box) return false;
  const bl::Transform& t = box->transform();
  const bl::Vec3 front = t.transformPoint(box->center + bl::Vec3{0, 0, box->size.z / 2});
  for (bl::PolygonCollider2D* ground : bl::findObjectsOfType<bl::PolygonCollider2D>()) {
    if (!ground->isActiveAndEnabled()) continue;
    const bl::Vec3 p = ground->transform().inverseTransformPoint(front);
    if (p.z >= 0 && p.z <= ground->depth && ground->containsLocal({p.x, p.y})) return true;
  }
  return false;
}

void StopOnTerrain::lateUpdate() {
  ride(bl::Time::deltaTime());
  const bool in = frontInGround();
  if (in && !wasInGround_) {
    bl::transformTweens().kill(transform());
    if (!stopped) bl::Log::info("---- stopped at the terrain :::: " + name());
    stopped = true;
    stoppedAt = transform().position();
  }
  wasInGround_ = in;
}
