// `bayline solve --level N`: searches for drags that win a level, from its
// layout alone. Paths go from each car to its own bay's end marker, straight
// or around the inflated boxes of obstacles, other bays and other cars (a
// small visibility graph), with bends and small loops that make a car arrive
// later. Combinations are timed first, every car driven together at the
// drive speed, so that those in which cars meet are tried last; every
// candidate is played in the real gameplay scene, headless, until the level
// is won or lost.
//
// The engine keeps one game per process (the preference store, the log, the
// game manager and the tweens are process-wide), so candidates run in forked
// worker processes, one per candidate, each a copy of the solver's game with
// the level loaded, as many at once as the machine has cores.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <functional>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "app/commands.hpp"
#include "app/layout.hpp"
#include "app/session.hpp"
#include "cars/cars.hpp"
#include "level/finish_point.hpp"
#include "level/game_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/input/script.hpp"
#include "platform/physics/physics.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"

namespace bayline {

using ojson = nlohmann::ordered_json;

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr double kFirstDrag = 0.2;   // the level is built and the camera set by then
constexpr double kDragGap = 0.3;     // between one release and the next press
constexpr double kDragSpeed = 22;    // ground units a second: the drawn path keeps its points
constexpr double kAfterLastDrag = 25;  // seconds of driving allowed before a candidate counts as lost

struct P2 {
  double x = 0, z = 0;
};
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.z + b.z}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.z - b.z}; }
P2 operator*(P2 a, double k) { return {a.x * k, a.z * k}; }
double len(P2 a) { return std::hypot(a.x, a.z); }

struct Rect {
  double x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  Rect grown(double m) const { return {x0 - m, z0 - m, x1 + m, z1 + m}; }
  bool contains(P2 p) const { return p.x > x0 && p.x < x1 && p.z > z0 && p.z < z1; }
  P2 centre() const { return {(x0 + x1) / 2, (z0 + z1) / 2}; }
};

struct CarInfo {
  std::string tag;
  P2 start;
  Rect box;
  double width = 2;
  P2 marker;     // the end marker's centre
  P2 beyond;     // a point past the marker, away from the bay: the drag ends there
  P2 entrance;   // in front of the bay, on the side away from the marker
  bool hasBay = false;
};

struct Layout {
  std::vector<CarInfo> cars;
  std::vector<Rect> obstacles;
  std::vector<std::pair<std::string, Rect>> bays;  // with their markers
  Rect ground;
};

void colliderRect(const bl::GameObject& go, Rect& out) {
  bl::Vec3 lo, hi;
  boundsOf(go, lo, hi);
  out = {lo.x, lo.z, hi.x, hi.z};
}

// The same layout `bayline describe` prints, read from the scene after its first frame.
bool readLayout(int level, std::uint64_t seed, Layout& out, std::ostream& err) {
  Session session(std::make_unique<bl::MemoryPrefs>());
  if (!buildLevel(session, level, seed, err)) return false;
  std::vector<std::pair<std::string, Rect>> markers;
  for (const char* tag : kEndMarkerTags)
    for (bl::GameObject* go : bl::findAllWithTag(tag)) {
      Rect r;
      colliderRect(*go, r);
      markers.push_back({tag, r});
    }
  for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>()) {
    Rect r;
    colliderRect(bay->gameObject(), r);
    out.bays.push_back({bay->tag(), r});
  }
  for (bl::GameObject* go : bl::findAllWithTag("Obstacles")) {
    Rect r;
    colliderRect(*go, r);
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
    colliderRect(car->gameObject(), c.box);
    c.width = std::min(c.box.x1 - c.box.x0, c.box.z1 - c.box.z0);
    // Its bay has its tag; its end marker is the one nearest that bay.
    for (auto& [tag, bayRect] : out.bays) {
      if (tag != c.tag) continue;
      double best = 1e18;
      for (auto& [mtag, m] : markers) {
        const double d = len(m.centre() - bayRect.centre());
        if (d < best) {
          best = d;
          c.marker = m.centre();
          c.hasBay = true;
        }
      }
      if (!c.hasBay) break;
      P2 dir = c.marker - bayRect.centre();
      const double dl = len(dir);
      dir = dl > 1e-6 ? dir * (1 / dl) : P2{0, 1};
      const double depth = std::max(bayRect.x1 - bayRect.x0, bayRect.z1 - bayRect.z0);
      c.beyond = c.marker + dir * 1.5;
      c.entrance = bayRect.centre() - dir * (depth / 2 + 1.5);
      // The bay and its marker together are what another car must keep clear of.
      for (auto& [mtag, m] : markers)
        if (len(m.centre() - c.marker) < 1e-6)
          bayRect = {std::min(bayRect.x0, m.x0), std::min(bayRect.z0, m.z0), std::max(bayRect.x1, m.x1),
                     std::max(bayRect.z1, m.z1)};
      break;
    }
    out.cars.push_back(c);
  }
  return true;
}

// Whether the segment a-b passes through the open rectangle r (slab test).
bool crosses(P2 a, P2 b, const Rect& r) {
  double t0 = 0, t1 = 1;
  const double d[2] = {b.x - a.x, b.z - a.z};
  const double o[2] = {a.x, a.z};
  const double lo[2] = {r.x0 + 1e-6, r.z0 + 1e-6}, hi[2] = {r.x1 - 1e-6, r.z1 - 1e-6};
  for (int k = 0; k < 2; ++k) {
    if (std::abs(d[k]) < 1e-12) {
      if (o[k] <= lo[k] || o[k] >= hi[k]) return false;
      continue;
    }
    double u = (lo[k] - o[k]) / d[k], v = (hi[k] - o[k]) / d[k];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 >= t1) return false;
  }
  return true;
}

using Path = std::vector<P2>;

double pathLength(const Path& p) {
  double l = 0;
  for (std::size_t k = 1; k < p.size(); ++k) l += len(p[k] - p[k - 1]);
  return l;
}

// Shortest ways from `from` to `to` around `blocks` over the corners of the
// blocks: a visibility graph small enough to search whole.
struct Planner {
  std::vector<Rect> blocks;
  Rect ground;
  std::vector<P2> corners;

  void build() {
    for (const Rect& r : blocks)
      for (P2 c : {P2{r.x0, r.z0}, P2{r.x1, r.z0}, P2{r.x0, r.z1}, P2{r.x1, r.z1}}) {
        if (c.x < ground.x0 || c.x > ground.x1 || c.z < ground.z0 || c.z > ground.z1) continue;
        bool inside = false;
        for (const Rect& o : blocks) inside |= o.contains(c);
        if (!inside) corners.push_back(c);
      }
  }
  bool clear(P2 a, P2 b) const {
    for (const Rect& r : blocks)
      if (crosses(a, b, r)) return false;
    return true;
  }
  // Empty when there is no way.
  Path shortest(P2 from, P2 to) const {
    std::vector<P2> nodes = corners;
    nodes.push_back(from);
    nodes.push_back(to);
    const std::size_t n = nodes.size(), s = n - 2, t = n - 1;
    std::vector<double> dist(n, 1e18);
    std::vector<std::size_t> prev(n, n);
    std::vector<bool> done(n, false);
    dist[s] = 0;
    for (;;) {
      std::size_t u = n;
      for (std::size_t k = 0; k < n; ++k)
        if (!done[k] && dist[k] < 1e17 && (u == n || dist[k] < dist[u])) u = k;
      if (u == n || u == t) break;
      done[u] = true;
      for (std::size_t v = 0; v < n; ++v) {
        if (done[v] || v == u) continue;
        const double w = len(nodes[v] - nodes[u]);
        if (dist[u] + w < dist[v] && clear(nodes[u], nodes[v])) {
          dist[v] = dist[u] + w;
          prev[v] = u;
        }
      }
    }
    if (dist[t] > 1e17) return {};
    Path p;
    for (std::size_t k = t; k != n; k = prev[k]) p.push_back(nodes[k]);
    std::reverse(p.begin(), p.end());
    return p;
  }
};

// What one car must steer round, each box grown by half the car's width and
// `margin`: obstacles, the other cars' bays and the other cars where they
// start (a drawing that passes over another car hands the finger to it).
Planner plannerFor(const Layout& L, std::size_t which, double margin) {
  const CarInfo& car = L.cars[which];
  Planner pl;
  pl.ground = L.ground;
  const double m = car.width / 2 + margin;
  auto add = [&](Rect r) {
    r = r.grown(m);
    // A block the car starts in, or its goal lies in, cannot be steered around.
    if (r.contains(car.start) || r.contains(car.marker) || r.contains(car.entrance)) return;
    pl.blocks.push_back(r);
  };
  for (const Rect& r : L.obstacles) add(r);
  for (auto& [tag, r] : L.bays)
    if (tag != car.tag) add(r);
  for (std::size_t k = 0; k < L.cars.size(); ++k)
    if (k != which) add(L.cars[k].box);
  pl.build();
  return pl;
}

// Joins two legs that meet at one point.
Path join(Path a, const Path& b) {
  if (a.empty() || b.empty()) return {};
  a.insert(a.end(), b.begin() + 1, b.end());
  return a;
}

// The ways for one car: straight, the shortest way around what is in the way
// at a few clearances, and ways forced past each corner of each block.
std::vector<Path> carPaths(const Layout& L, std::size_t which) {
  const CarInfo& car = L.cars[which];
  std::vector<Path> found;
  std::set<std::vector<long>> seen;
  auto keep = [&](Path p) {
    if (p.size() < 2) return;
    p.push_back(car.beyond);
    std::vector<long> key;
    for (P2 q : p) {
      key.push_back(std::lround(q.x * 4));
      key.push_back(std::lround(q.z * 4));
    }
    if (seen.insert(key).second) found.push_back(std::move(p));
  };
  keep({car.start, car.marker});
  for (double margin : {0.6, 1.0, 1.6, 2.4}) {
    const Planner pl = plannerFor(L, which, margin);
    keep(pl.shortest(car.start, car.marker));
    keep(join(pl.shortest(car.start, car.entrance), {car.entrance, car.marker}));
    for (P2 c : pl.corners) {
      keep(join(pl.shortest(car.start, c), pl.shortest(c, car.marker)));
      keep(join(join(pl.shortest(car.start, c), pl.shortest(c, car.entrance)), {car.entrance, car.marker}));
    }
  }
  // Shorter ways first, the straight one always first of all.
  std::stable_sort(found.begin() + 1, found.end(),
                   [](const Path& a, const Path& b) { return pathLength(a) < pathLength(b); });
  if (found.size() > 24) found.resize(24);
  // Every car drives at the last release, so a car that must pass after
  // another waits by going the longer way: the best ways again with a bend
  // out to either side in their longest leg.
  const std::size_t best = std::min<std::size_t>(found.size(), 3);
  for (double offset : {2.5, -2.5, 5.0, -5.0})
    for (std::size_t k = 0; k < best; ++k) {
      Path p = found[k];
      p.pop_back();  // the point beyond the marker comes back with keep()
      std::size_t leg = 1;
      for (std::size_t j = 1; j < p.size(); ++j)
        if (len(p[j] - p[j - 1]) > len(p[leg] - p[leg - 1])) leg = j;
      const P2 d = p[leg] - p[leg - 1];
      const double dl = len(d);
      if (dl < 4) continue;
      const P2 bend = (p[leg - 1] + p[leg]) * 0.5 + P2{-d.z / dl, d.x / dl} * offset;
      if (bend.x < L.ground.x0 || bend.x > L.ground.x1 || bend.z < L.ground.z0 || bend.z > L.ground.z1) continue;
      p.insert(p.begin() + static_cast<std::ptrdiff_t>(leg), bend);
      keep(std::move(p));
    }
  // A car that must arrive later without a wider way circles once on the
  // spot: a small loop to one side, early on its first leg or late on its
  // last, as a player holds a car back.
  const Planner tight = plannerFor(L, which, 0.3);
  auto inside = [&](P2 q) { return q.x > L.ground.x0 && q.x < L.ground.x1 && q.z > L.ground.z0 && q.z < L.ground.z1; };
  const std::size_t looped = std::min<std::size_t>(found.size(), 4);
  for (double size : {2.5, 4.0, 5.5, 7.0})
    for (std::size_t k = 0; k < looped; ++k)
      for (bool late : {false, true})
        for (double side : {1.0, -1.0}) {
          Path p = found[k];
          p.pop_back();
          const std::size_t leg = late ? p.size() - 1 : 1;
          const P2 d = p[leg] - p[leg - 1];
          const double dl = len(d);
          if (dl < 5) continue;
          const P2 f = d * (1 / dl), n = P2{-f.z, f.x} * side;
          const P2 a = late ? p[leg] - f * std::min(5.0, dl / 2) : p[leg - 1] + f * std::min(4.0, dl / 2);
          const Path loop = {a, a + n * size + f * (size / 2), a + n * size - f * (size / 2), a + n * (size * 0.75)};
          bool ok = true;
          for (std::size_t j = 0; j < loop.size(); ++j) {
            ok &= inside(loop[j]);
            ok &= tight.clear(j == 0 ? p[leg - 1] : loop[j - 1], loop[j]);
          }
          ok &= tight.clear(loop.back(), p[leg]);
          if (!ok) continue;
          p.insert(p.begin() + static_cast<std::ptrdiff_t>(leg), loop.begin(), loop.end());
          keep(std::move(p));
        }
  return found;
}

// --- Timing: where every car is while they drive together -----------------

constexpr double kStep = 1.0 / 60;   // the frame the game steps by

// A car's place and heading at each frame of its drive, from the release on;
// it rests at its path's end afterwards. The drawing stops at the end marker,
// so the point beyond it is never driven to.
struct Drive {
  std::vector<P2> at, heading;
  P2 halfSize;  // half the car's width and length
};

Drive driveOf(const Path& drawn, const CarInfo& car) {
  Drive d;
  d.halfSize = {car.width / 2, std::max(car.box.x1 - car.box.x0, car.box.z1 - car.box.z0) / 2};
  Path p(drawn.begin(), drawn.end() - 1);
  P2 heading{0, 1};
  if (car.box.x1 - car.box.x0 > car.box.z1 - car.box.z0) heading = {1, 0};
  d.at.push_back(p.front());
  d.heading.push_back(heading);
  double carry = 0;  // distance already driven into the next segment
  for (std::size_t k = 1; k < p.size(); ++k) {
    const P2 seg = p[k] - p[k - 1];
    const double sl = len(seg);
    if (sl < 1e-9) continue;
    heading = seg * (1 / sl);
    double s = ::kDriveSpeed * kStep - carry;
    for (; s <= sl; s += ::kDriveSpeed * kStep) {
      d.at.push_back(p[k - 1] + heading * s);
      d.heading.push_back(heading);
    }
    carry = sl - (s - ::kDriveSpeed * kStep);
  }
  d.at.push_back(p.back());
  d.heading.push_back(heading);
  return d;
}

// Whether two cars' boxes overlap (separating axes of two rectangles). `f`
// is a car's heading, `h` its half width (x) and half length (z).
bool overlaps(P2 ca, P2 fa, P2 ha, P2 cb, P2 fb, P2 hb) {
  auto dot = [](P2 a, P2 b) { return a.x * b.x + a.z * b.z; };
  auto reach = [&](P2 f, P2 h, P2 ax) { return h.x * std::abs(dot({-f.z, f.x}, ax)) + h.z * std::abs(dot(f, ax)); };
  const P2 d = cb - ca;
  for (P2 ax : {fa, P2{-fa.z, fa.x}, fb, P2{-fb.z, fb.x}})
    if (std::abs(dot(d, ax)) > reach(fa, ha, ax) + reach(fb, hb, ax)) return false;
  return true;
}

// Whether a car's box lies across a rectangle on the ground.
bool overlaps(P2 c, P2 f, P2 h, const Rect& r) {
  const P2 rh{(r.x1 - r.x0) / 2, (r.z1 - r.z0) / 2};
  return overlaps(c, f, h, r.centre(), {0, 1}, rh);
}

// Whether two drives, started together, ever bring the cars within `gap` of
// each other.
bool meet(const Drive& a, const Drive& b, double gap) {
  const P2 ha = a.halfSize + P2{gap / 2, gap / 2}, hb = b.halfSize + P2{gap / 2, gap / 2};
  const std::size_t n = std::max(a.at.size(), b.at.size());
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = std::min(k, a.at.size() - 1), j = std::min(k, b.at.size() - 1);
    if (overlaps(a.at[i], a.heading[i], ha, b.at[j], b.heading[j], hb)) return true;
  }
  return false;
}


double r2(double v) {
  const double r = std::round(v * 100) / 100;
  return r == 0 ? 0.0 : r;
}

// The input script for one set of paths, drawn in `order`: each car's drag
// after the previous release; every car drives at the last release.
std::string scriptFor(const std::vector<Path>& paths, const std::vector<std::size_t>& order) {
  ojson actions = ojson::array();
  double at = kFirstDrag;
  for (std::size_t k : order) {
    const Path& p = paths[k];
    ojson ground = ojson::array();
    for (P2 q : p) ground.push_back(ojson::array({r2(q.x), r2(q.z)}));
    const double seconds = std::max(0.5, std::round(pathLength(p) / kDragSpeed * 10) / 10);
    actions.push_back({{"at", std::round(at * 100) / 100}, {"drag", {{"ground", ground}, {"seconds", seconds}}}});
    at += seconds + kDragGap;
  }
  return ojson{{"actions", actions}}.dump();
}

// Plays one script in a game whose level is loaded and has not run a frame
// (a worker's copy of the solver's); true when the level is won.
bool wins(Session& session, const std::string& text) {
  bl::InputScript script;
  std::vector<bl::LoadError> errors;
  if (!bl::InputScript::parse(text, "candidate", script, errors)) return false;
  double lastEnd = 0;
  const ojson parsed = ojson::parse(text);
  for (auto& a : parsed["actions"]) lastEnd = a["at"].get<double>() + a["drag"]["seconds"].get<double>();
  session.follow(std::move(script));
  const auto frames = static_cast<long>((lastEnd + kAfterLastDrag) / kFrameTime);
  for (long f = 0; f < frames; ++f) {
    session.tick(kFrameTime);
    GameManager* gm = GameManager::_instance.get();
    if (!gm) continue;
    if (gm->m_GameState == GameManager::e_GameState::LC) return true;
    if (gm->m_GameState == GameManager::e_GameState::LF) return false;
  }
  return false;
}

// Every candidate in the order they are tried: for each car a way (the
// shorter ones first, by the sum of the choices' ranks); from the seed on,
// ties of equal rank are shuffled. The sets whose drives, timed at the drive
// speed, never bring two cars together nor a car into another's bay come
// first, drawn in one order (every car sets off at the last release, so the
// order of drawing changes nothing); every other set follows in every order,
// in case the timing reckoned here is off.
std::vector<std::string> candidates(const Layout& L, std::uint64_t seed, std::size_t cap) {
  // A car with no bay of its own (the fourth car of some levels) stays where
  // it is and is only in the way.
  std::vector<std::size_t> movers;
  std::vector<Drive> standing;
  for (std::size_t k = 0; k < L.cars.size(); ++k) {
    if (L.cars[k].hasBay) {
      movers.push_back(k);
      continue;
    }
    standing.push_back(driveOf({L.cars[k].start, L.cars[k].start}, L.cars[k]));
  }
  std::vector<std::string> out;
  if (movers.empty()) return out;
  std::vector<std::vector<Path>> ways;
  std::vector<std::vector<Drive>> drives;
  std::vector<std::vector<bool>> usable;
  constexpr double kGap = 0.5;  // kept between two cars' boxes
  for (std::size_t k : movers) {
    ways.push_back(carPaths(L, k));
    drives.emplace_back();
    usable.emplace_back();
    for (const Path& w : ways.back()) {
      Drive d = driveOf(w, L.cars[k]);
      bool ok = true;
      for (const Drive& s : standing) ok = ok && !meet(d, s, kGap);
      for (auto& [tag, bay] : L.bays) {
        if (!ok || tag == L.cars[k].tag) continue;
        const Rect r = bay.grown(-0.2);
        for (std::size_t f = 0; ok && f < d.at.size(); ++f) ok = !overlaps(d.at[f], d.heading[f], d.halfSize, r);
      }
      usable.back().push_back(ok);
      drives.back().push_back(std::move(d));
    }
  }
  const std::size_t cars = ways.size();
  // Whether way i of car a and way j of car b keep clear of each other, worked
  // out when first asked.
  std::map<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>, bool> clearPairs;
  auto clearOf = [&](std::size_t a, std::size_t i, std::size_t b, std::size_t j) {
    const auto key = std::make_tuple(a, i, b, j);
    auto it = clearPairs.find(key);
    if (it == clearPairs.end()) it = clearPairs.emplace(key, !meet(drives[a][i], drives[b][j], kGap)).first;
    return it->second;
  };
  std::mt19937_64 rng(seed);
  std::size_t maxRank = 0;
  for (auto& w : ways) maxRank += w.size() - 1;
  std::set<std::string> seen;
  auto add = [&](const std::vector<std::size_t>& pick, const std::vector<std::size_t>& order) {
    std::vector<Path> paths;
    for (std::size_t c = 0; c < cars; ++c) paths.push_back(ways[c][pick[c]]);
    std::string s = scriptFor(paths, order);
    if (seen.insert(s).second) out.push_back(std::move(s));
  };
  std::vector<std::size_t> identity(cars);
  for (std::size_t k = 0; k < cars; ++k) identity[k] = k;

  // Every choice of one way per car whose ranks sum to `rank`; with `timed`,
  // only the choices whose drives keep clear. The walk is bounded: a level
  // with many ways must not spend the budget here.
  std::size_t steps = 0;
  auto picksOf = [&](std::size_t rank, bool timed) {
    std::vector<std::vector<std::size_t>> picks;
    std::vector<std::size_t> pick(cars, 0);
    std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t car, std::size_t left) {
      if (picks.size() > 4096 || ++steps > 4000000) return;
      const std::size_t from = car + 1 == cars ? left : 0;
      for (std::size_t r = from; r <= left && r < ways[car].size(); ++r) {
        if (timed) {
          bool ok = usable[car][r];
          for (std::size_t c = 0; ok && c < car; ++c) ok = clearOf(c, pick[c], car, r);
          if (!ok) continue;
        }
        pick[car] = r;
        if (car + 1 == cars)
          picks.push_back(pick);
        else
          walk(car + 1, left - r);
      }
    };
    walk(0, rank);
    if (rank > 0)
      for (std::size_t k = picks.size(); k > 1; --k) std::swap(picks[k - 1], picks[rng() % k]);
    return picks;
  };
  for (std::size_t rank = 0; rank <= maxRank && out.size() < cap && steps <= 4000000; ++rank)
    for (auto& p : picksOf(rank, true)) {
      add(p, identity);
      if (out.size() >= cap) return out;
    }
  std::vector<std::vector<std::size_t>> orders;
  std::vector<std::size_t> base = identity;
  do orders.push_back(base);
  while (std::next_permutation(base.begin(), base.end()) && orders.size() < 6);
  steps = 0;
  for (std::size_t rank = 0; rank <= maxRank && out.size() < cap && steps <= 4000000; ++rank)
    for (auto& p : picksOf(rank, false))
      for (auto& order : orders) {
        add(p, order);
        if (out.size() >= cap) return out;
      }
  return out;
}

// The cores this process may run on (a `taskset` counts), at least 1.
int coresToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
}  // namespace

int solveLevel(const SolveOptions& o, std::ostream& out, std::ostream& err) {
  constexpr std::size_t kMostCandidates = 100000;
  // More workers than cores only wait for one another, and each is a whole game.
  const int cores = coresToRunOn();
  if (o.workers && (*o.workers < 1 || *o.workers > cores)) {
    err << "bayline solve: --workers must be between 1 and " << cores << " (the cores this machine gives it), not "
        << *o.workers << "\n";
    return 2;
  }
  if (o.candidates < 1 || o.candidates > kMostCandidates) {
    err << "bayline solve: --candidates must be between 1 and " << kMostCandidates << ", not " << o.candidates << "\n";
    return 2;
  }
  if (o.seconds && (!(*o.seconds > 0) || *o.seconds > 24 * 3600)) {
    err << "bayline solve: --seconds must be above 0 and at most 86400, not " << *o.seconds << "\n";
    return 2;
  }
  if (int code = checkLevelOption("solve", o.level, err)) return code;
  const auto begin = std::chrono::steady_clock::now();
  bl::Log::setCapture(false);
  bl::Screen::setSize(540, 960);
  Layout layout;
  if (!readLayout(o.level, o.seed, layout, err)) return 1;
  const std::vector<std::string> list = candidates(layout, o.seed, o.candidates);
  // The level is loaded once, here; every worker forks from it before its
  // first frame, as a fresh game would be at that moment.
  Session loaded(std::make_unique<bl::MemoryPrefs>());
  if (!loaded.start({"gameplay", o.level, o.seed})) {
    for (auto& e : loaded.errors()) err << e.format() << "\n";
    return 1;
  }

  const auto workers = static_cast<std::size_t>(o.workers.value_or(cores));
  auto pastTheCap = [&] {
    return o.seconds && std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() >= *o.seconds;
  };
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0, tried = 0;
  // The answer is the first winning candidate in the list's order, whichever
  // worker finishes first, so that it is the same on any machine.
  std::size_t best = list.size();
  bool outOfTime = false;
  std::size_t died = 0;  // workers that ended without an answer
  std::string dying;     // how the first of them ended
  bool forkFailed = false;
  std::fflush(nullptr);
  while (true) {
    if (pastTheCap()) {
      // What still runs is stopped and counts for nothing.
      for (auto& [pid, k] : running) ::kill(pid, SIGKILL);
      for (auto& [pid, k] : running) ::waitpid(pid, nullptr, 0);
      running.clear();
      outOfTime = true;
      break;
    }
    // Only candidates before the best win so far can still beat it.
    while (running.size() < workers && next < list.size() && next < best) {
      const pid_t pid = ::fork();
      if (pid < 0) {
        // Tried again as workers end; said once.
        if (!forkFailed) err << "bayline solve: could not start a worker process: " << std::strerror(errno) << "\n";
        forkFailed = true;
        break;
      }
      if (pid == 0) {
        // A worker: one candidate in its copy of the loaded game; the answer is its exit code.
        try {
          ::_exit(wins(loaded, list[next]) ? 0 : 1);
        } catch (...) {
          ::_exit(3);
        }
      }
      running[pid] = next++;
    }
    if (running.empty()) break;
    int status = 0;
    const pid_t done = ::waitpid(-1, &status, WNOHANG);
    if (done <= 0) {
      ::poll(nullptr, 0, 2);
      continue;
    }
    auto it = running.find(done);
    if (it == running.end()) continue;
    const std::size_t k = it->second;
    running.erase(it);
    ++tried;
    const bool played = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    if (!played && died++ == 0)
      dying = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                  : "exit code " + std::to_string(WEXITSTATUS(status));
    if (played && WEXITSTATUS(status) == 0 && k < best) {
      best = k;
      // Those after it cannot change the answer.
      for (auto i = running.begin(); i != running.end();)
        if (i->second > best) {
          ::kill(i->first, SIGKILL);
          ::waitpid(i->first, nullptr, 0);
          i = running.erase(i);
        } else {
          ++i;
        }
    }
  }
  bl::Log::setCapture(true);
  // A worker that crashed says nothing about its candidate: never hidden as a loss.
  if (died > 0)
    err << "bayline solve: " << died << " candidate" << (died == 1 ? "" : "s")
        << " could not be played: the worker ended with " << dying << "\n";
  auto plural = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " candidate" : " candidates"); };
  if (best < list.size()) {
    // One action a line: a script that reads as the stored solutions do.
    const ojson script = ojson::parse(list[best]);
    out << "{\"actions\": [\n";
    for (std::size_t k = 0; k < script["actions"].size(); ++k)
      out << "  " << script["actions"][k].dump() << (k + 1 < script["actions"].size() ? ",\n" : "\n");
    out << "]}\n";
    // Every candidate before it was played and lost (unless the cap cut them short).
    err << "bayline solve: level " << o.level << " won by candidate " << best + 1 << " of " << list.size()
        << (outOfTime ? ", the first win found before the time ran out" : "") << "\n";
    return 0;
  }
  if (!outOfTime && next < list.size()) {
    // No worker could be started: the rest was never played, so nothing is known of it.
    err << "bayline solve: level " << o.level << " not searched to the end: " << next << " of "
        << plural(list.size()) << " started\n";
    return 1;
  }
  err << "bayline solve: no winning drags found for level " << o.level << ": ";
  if (outOfTime) {
    err << "ran out of time after " << *o.seconds << " s (--seconds), with " << tried << " of " << plural(list.size())
        << " tried\n";
  } else if (list.size() == o.candidates) {
    err << "tried all " << plural(list.size()) << " of the budget (--candidates " << o.candidates << ")\n";
  } else {
    err << "tried all " << plural(list.size()) << " the search makes for this level\n";
  }
  return 1;
}

}  // namespace bayline
