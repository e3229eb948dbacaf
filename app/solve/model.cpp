/*
 * Turns a built level into plain ground and screen geometry, then predicts frame by frame what the
 * game makes of a drag. readLayout fills the camera view first, because the touch and marker hulls
 * are projected through it. drawnPath walks a drag and keeps the points that count, and driveOf
 * turns such points into a pose per frame. crossesRect and firstMeeting then test those poses.
 * Sampling, driving and comparing share the step kStep, so equal indices in two drives mean the
 * same moment.
 */
#include "app/solve/model.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "app/layout.hpp"
#include "app/session.hpp"
#include "cars/car_kinds.hpp"
#include "cars/cars.hpp"
#include "level/finish_point.hpp"
#include "platform/physics/physics.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"

namespace bayline::solve {

namespace {

constexpr double kStep = 1.0 / 60;  // the frame the game steps by
constexpr double kPi = 3.14159265358979323846;

double cross(P2 o, P2 a, P2 b) { return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x); }

// Builds the hull as two chains over the sorted points, left to right and then back. A point that
// doesn't make a left turn is popped, so duplicates and points in the middle of an edge drop out
// and the order is counter-clockwise, which inside() relies on.
Hull hullOf(std::vector<P2> pts) {
  std::sort(pts.begin(), pts.end(), [](P2 a, P2 b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
  if (pts.size() < 3) return pts;
  Hull h(2 * pts.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
    h[k++] = pts[i];
  }
  // The limit t keeps the return chain from popping points of the first one.
  for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
    h[k++] = pts[i - 1];
  }
  // The return chain ends on the starting point again, so the last entry is dropped.
  h.resize(k - 1);
  return h;
}

// A collider's box (its world bounds) as the camera shows it.
Hull screenHull(const View& v, const bl::GameObject& go) {
  bl::Vec3 lo, hi;
  // Without bounds the hull is empty, and inside() then answers false for any point.
  if (!boundsOf(go, lo, hi)) return {};
  std::vector<P2> pts;
  // The three bits of c choose the corner: c = 5 takes hi.x, lo.y and hi.z.
  for (int c = 0; c < 8; ++c)
    pts.push_back(v.toScreen(bl::Vec3{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z}));
  return hullOf(std::move(pts));
}

// Searches depth first below `go`, which is not tested itself; a child is checked before its own
// descendants.
const bl::GameObject* childTagged(const bl::GameObject& go, const std::string& tag) {
  const bl::Transform& t = go.transform();
  for (std::size_t k = 0; k < t.childCount(); ++k) {
    const bl::GameObject& c = t.child(k)->gameObject();
    if (c.tag() == tag) return &c;
    if (const bl::GameObject* deeper = childTagged(c, tag)) return deeper;
  }
  return nullptr;
}

// Brings an angle difference into -pi to pi, so a turn goes the short way round: 350 degrees
// becomes -10.
double wrap(double a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}
double angleOf(P2 d) { return std::atan2(d.x, d.z); }

// Separating axes of two boxes, each a centre, a heading and half sizes.
bool boxesOverlap(P2 ca, double ta, P2 ha, P2 cb, double tb, P2 hb) {
  const P2 fa{std::sin(ta), std::cos(ta)}, fb{std::sin(tb), std::cos(tb)};
  auto dot = [](P2 a, P2 b) { return a.x * b.x + a.z * b.z; };
  // Half the length of a box's shadow on an axis: its half width along its side direction plus its
  // half length along its forward one.
  auto reach = [&](P2 f, P2 h, P2 ax) { return h.x * std::abs(dot({f.z, -f.x}, ax)) + h.z * std::abs(dot(f, ax)); };
  const P2 d = cb - ca;
  // The edge directions of both boxes are the only axes rectangles need. Boxes that just touch
  // count as overlapping, since only a strictly larger distance separates them.
  for (P2 ax : {fa, P2{fa.z, -fa.x}, fb, P2{fb.z, -fb.x}})
    if (std::abs(dot(d, ax)) > reach(fa, ha, ax) + reach(fb, hb, ax)) return false;
  return true;
}

}  // namespace


// A negative cross product puts the point to the right of an edge, hence outside; a point on an
// edge is inside.
bool inside(const Hull& h, P2 p) {
  if (h.size() < 3) return false;
  for (std::size_t i = 0; i < h.size(); ++i)
    if (cross(h[i], h[(i + 1) % h.size()], p) < 0) return false;
  return true;
}

P2 View::toScreen(bl::Vec3 world) const {
  const bl::Vec3 local = rotation.inverse() * (world - at);
  // A point level with the camera has no projection; this avoids dividing by zero.
  if (std::fabs(local.z) < 1e-6f) return {0, 0};
  const double nx = local.x / (local.z * tanHalf * aspect);
  const double ny = (local.y / local.z - centreY) / tanHalf;
  return {(nx + 1) * 0.5 * width, (ny + 1) * 0.5 * height};
}

bool readLayout(int level, std::uint64_t seed, double firstDrag, Layout& out, std::ostream& err) {
  // The session must outlive the whole read: the markers and cars below point at objects in its
  // scene.
  Session session(std::make_unique<bl::MemoryPrefs>());
  if (!buildLevel(session, level, seed, err)) return false;
  // The camera may still settle after the first frame: read it as the first drag sees it.
  for (double t = kStep; t + kStep <= firstDrag; t += kStep) session.tick(kStep);
  if (bl::Camera* cam = bl::Camera::main()) {
    out.view = {cam->transform().position(), cam->transform().rotation(), cam->tanHalfFov(), cam->aspect(),
                cam->viewCentreY(), static_cast<double>(bl::Screen::width()), static_cast<double>(bl::Screen::height())};
  }
  struct Marker {
    const bl::GameObject* go;
    Rect r;
  };
  std::vector<Marker> markers;
  for (const char* tag : kEndMarkerTags)
    for (bl::GameObject* go : bl::findAllWithTag(tag)) {
      Rect r;
      r = groundRect(*go);
      markers.push_back({go, r});
    }
  for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>()) {
    Rect r;
    r = groundRect(bay->gameObject());
    out.bays.push_back({bay->tag(), r});
  }
  for (bl::GameObject* go : bl::findAllWithTag("Obstacles")) {
    Rect r;
    r = groundRect(*go);
    out.obstacles.push_back(r);
  }
  const auto ground = groundBounds();
  out.ground = ground ? Rect{ground->first.x, ground->first.z, ground->second.x, ground->second.z}
                      : Rect{-1e4, -1e4, 1e4, 1e4};
  for (CarBase* car : bl::findObjectsOfType<CarBase>()) {
    CarInfo c;
    c.tag = car->tag();
    const bl::Vec3 p = car->transform().position();
    c.start = {p.x, p.z};
    const bl::Vec3 f = car->transform().forward();
    c.heading = std::atan2(f.x, f.z);
    c.box = groundRect(car->gameObject());
    // The body's box is axis-aligned here; which side is its length follows from the heading.
    const double sx = c.box.x1 - c.box.x0, sz = c.box.z1 - c.box.z0;
    // A car facing +x with a box 4 by 2 in x and z gets length 4 and width 2.
    const bool alongX = std::abs(f.x) > std::abs(f.z);
    c.width = alongX ? sz : sx;
    c.length = alongX ? sx : sz;
    c.speed = car->row().driveSpeed;
    // driveOf divides by this, so a row without a positive turn time falls back on the car's own
    // value.
    c.turnTime = car->row().turnTime > 0 ? car->row().turnTime : car->_fRotSmoothVal;
    if (const bl::GameObject* sel = childTagged(car->gameObject(), car->row().selection))
      c.touch = screenHull(out.view, *sel);
    // Its bay has its tag; its end marker is the one nearest that bay.
    for (auto& [tag, bayRect] : out.bays) {
      if (tag != c.tag) continue;
      double best = 1e18;
      const Marker* mine = nullptr;
      for (const Marker& m : markers) {
        const double d = len(m.r.centre() - bayRect.centre());
        if (d < best) {
          best = d;
          mine = &m;
        }
      }
      // With no markers in the level the car keeps hasBay false and an empty marker hull.
      if (!mine) break;
      c.hasBay = true;
      c.markerAt = mine->r.centre();
      c.marker = screenHull(out.view, *mine->go);
      P2 dir = c.markerAt - bayRect.centre();
      const double dl = len(dir);
      // If both centres coincide there is no direction to normalise, so +z stands in.
      dir = dl > 1e-6 ? dir * (1 / dl) : P2{0, 1};
      const double depth = std::max(bayRect.x1 - bayRect.x0, bayRect.z1 - bayRect.z0);
      c.beyond = c.markerAt + dir * 1.5;
      // For a bay 6 deep centred on z = 0 with its marker at z = 5, beyond is z = 6.5 and entrance
      // is z = -4.5.
      c.entrance = bayRect.centre() - dir * (depth / 2 + 1.5);
      // The bay and its marker together are what another car must keep clear of.
      const Rect& m = mine->r;
      // This widens the entry in out.bays itself, so the direction, depth and entrance must be
      // worked out from the bare bay before it.
      bayRect = {std::min(bayRect.x0, m.x0), std::min(bayRect.z0, m.z0), std::max(bayRect.x1, m.x1),
                 std::max(bayRect.z1, m.z1)};
      break;
    }
    out.cars.push_back(c);
  }
  return true;
}


P2 along(const Path& p, double s) {
  if (p.empty()) return {};
  if (s <= 0) return p.front();
  for (std::size_t k = 1; k < p.size(); ++k) {
    const double l = len(p[k] - p[k - 1]);
    // Zero-length segments are skipped to avoid dividing by zero. On z values 0, 3, 8 with s = 5,
    // the first segment leaves 2, which gives 3 + 5 * 2/5 = 5.
    if (s <= l && l > 0) return p[k - 1] + (p[k] - p[k - 1]) * (s / l);
    s -= l;
  }
  return p.back();
}

double dragSeconds(const Path& drag) {
  constexpr double kDragSpeed = 22;  // ground units a second: the drawn path keeps its points
  // Rounded to tenths, at least half a second: 50 units give 2.3 seconds, 5 units give 0.5.
  return std::max(0.5, std::round(pathLength(drag) / kDragSpeed * 10) / 10);
}

Drawn drawnPath(const Layout& L, std::size_t which, const Path& drag) {
  Drawn d;
  const CarInfo& car = L.cars[which];
  const double seconds = dragSeconds(drag), total = pathLength(drag);
  bool left = false;
  for (double t = 0;; t += kStep) {
    // The tolerance absorbs the error summed up in t, and the last sample is taken at the exact
    // end of the drag.
    const bool last = t + 1e-6 >= seconds;
    const P2 g = along(drag, last ? total : total * t / seconds);
    const P2 s = L.view.toScreen(g);
    if (s.x < 0 || s.x > L.view.width || s.z < 0 || s.z > L.view.height) {
      d.why = "the drawing leaves the screen";
      return d;
    }
    if (inside(car.touch, s)) {
      // Samples on the car are dropped until the finger first leaves it; after that, touching it
      // again refuses the drag.
      if (left) {
        d.why = "the drawing comes back over its own car";
        return d;
      }
    } else {
      left = true;
      for (std::size_t k = 0; k < L.cars.size(); ++k)
        if (k != which && inside(L.cars[k].touch, s)) {
          d.why = "the drawing passes over another car";
          return d;
        }
      if (inside(car.marker, s)) {
        // The sample on the marker is not stored, so at least one earlier point must have been
        // kept.
        d.ok = !d.points.empty();
        if (!d.ok) d.why = "the drawing starts on its end marker";
        return d;
      }
      d.points.push_back(g);
    }
    if (last) break;
  }
  d.why = "the drawing never reaches its end marker";
  return d;
}

// Moves at constant speed from point to point while the heading lags behind. Speed and turnTime
// must be above zero, as both are divisors.
Drive driveOf(const CarInfo& car, const Path& pts) {
  Drive d;
  d.half = {car.width / 2, car.length / 2};
  P2 pos = car.start;
  double rot = car.heading;
  // The newest turn toward a point decides the heading, eased out over the turn time.
  double from = rot, to = rot, elapsed = 0;
  auto turn = [&] {
    const double t = std::min(1.0, elapsed / car.turnTime);
    // Eases out: halfway through the turn time, three quarters of the turn is done.
    rot = from + wrap(to - from) * (t * (2 - t));
  };
  // `carry` is the part of the frame left after reaching a point, so the next turn begins at that
  // moment and not at the frame's end.
  auto startTurn = [&](P2 target, double carry) {
    from = rot;
    const P2 dir = target - pos;
    to = len(dir) > 1e-9 ? angleOf(dir) : rot;
    elapsed = carry;
    turn();
  };
  std::size_t seg = 0;
  double done = 0;  // along the current segment
  if (!pts.empty()) startTurn(pts[0], 0), elapsed = 0, rot = from;
  d.at.push_back(pos);
  d.heading.push_back(rot);
  P2 segFrom = pos;
  // The cap bounds the result at about 28 minutes of driving.
  while (seg < pts.size() && d.at.size() < 100000) {
    elapsed += kStep;
    turn();
    double left = kStep;
    // One frame may pass several points. At speed 40 a frame covers 0.667 units, so with points
    // 0.25 apart the car passes two and ends 0.167 into the third segment.
    while (seg < pts.size()) {
      const double segLen = len(pts[seg] - segFrom);
      const double need = (segLen - done) / car.speed;
      if (need > left + 1e-6) {
        done += left * car.speed;
        break;
      }
      left = std::max(0.0, left - need);
      pos = pts[seg];
      segFrom = pos;
      done = 0;
      ++seg;
      if (seg < pts.size()) startTurn(pts[seg], left);
    }
    if (seg < pts.size()) {
      const double segLen = len(pts[seg] - segFrom);
      pos = segLen > 0 ? segFrom + (pts[seg] - segFrom) * (done / segLen) : segFrom;
    }
    d.at.push_back(pos);
    d.heading.push_back(rot);
  }
  return d;
}

// A drive of one frame; firstMeeting holds a drive's last pose, so this car stays parked
// throughout.
Drive standing(const CarInfo& car) {
  Drive d;
  d.half = {car.width / 2, car.length / 2};
  d.at.push_back(car.start);
  d.heading.push_back(car.heading);
  return d;
}

bool crossesRect(const Drive& d, const Rect& r, double gap) {
  const P2 rh{(r.x1 - r.x0) / 2, (r.z1 - r.z0) / 2};
  const P2 h = d.half + P2{gap, gap};
  // Half the diagonal of the grown box, the farthest a corner gets from the centre at any heading.
  const double reach = len(h);
  for (std::size_t f = 0; f < d.at.size(); ++f) {
    const P2 p = d.at[f];
    // Out of reach of the rectangle whichever way the car faces.
    if (p.x < r.x0 - reach || p.x > r.x1 + reach || p.z < r.z0 - reach || p.z > r.z1 + reach) continue;
    if (boxesOverlap(p, d.heading[f], h, r.centre(), 0, rh)) return true;
  }
  return false;
}

long firstMeeting(const Drive& a, const Drive& b, double gap) {
  // Each box takes half the gap, so together they keep the full distance.
  const P2 ha = a.half + P2{gap / 2, gap / 2}, hb = b.half + P2{gap / 2, gap / 2};
  const std::size_t n = std::max(a.at.size(), b.at.size());
  for (std::size_t k = 0; k < n; ++k) {
    // The shorter drive rests on its last pose. Both need at least one frame, or size() - 1 would
    // wrap around.
    const std::size_t i = std::min(k, a.at.size() - 1), j = std::min(k, b.at.size() - 1);
    if (len(a.at[i] - b.at[j]) > len(ha) + len(hb)) continue;
    if (boxesOverlap(a.at[i], a.heading[i], ha, b.at[j], b.heading[j], hb)) return static_cast<long>(k);
  }
  return -1;
}

}  // namespace bayline::solve
