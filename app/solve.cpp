// `bayline solve --level N`: searches for drags that win a level, from its
// layout alone, as a player would plan them. Each car gets a few ways to its
// bay's end marker: straight, around the boxes of what is in the way (a small
// visibility graph), through the gaps between obstacles lined up square, and
// the same with a loop drawn early on when it must wait for another car. A way
// counts only when the game would keep it as drawn (the finger never comes
// back over its own car, nor passes over another, as the camera shows them)
// and the car, driven at its speed with its lagging turn, keeps its box off
// every obstacle. Combinations of ways are timed frame by frame, and cars that
// meet are pulled apart by holding one back with a loop of the length needed.
//
// Every candidate is played in the real gameplay scene, headless, until the
// level is won, or until the first collision, which the worker reports; the
// search learns from it: a way that hits an obstacle is dropped, and two cars
// that meet are tried again with one of them held back further.
//
// The engine keeps one game per process (the preference store, the log, the
// game manager and the tweens are process-wide), so candidates run in forked
// worker processes, one per candidate, each a copy of the solver's game with
// the level loaded, as many at once as the machine has cores. They are
// played in rounds of a fixed size, so that what is learnt, and the answer,
// are the same whatever the number of workers.
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "app/commands.hpp"
#include "app/session.hpp"
#include "app/solve/model.hpp"
#include "cars/cars.hpp"
#include "level/game_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/input/script.hpp"
#include "platform/prefs/prefs.hpp"

namespace bayline {

using ojson = nlohmann::ordered_json;
using namespace solve;

namespace {

constexpr float kFrameTime = 1.0f / 60.0f;
constexpr double kFirstDrag = 0.2;     // the level is built and the camera set by then
constexpr double kDragGap = 0.05;      // between one release and the next press: the cars drawn so far set off meanwhile
constexpr double kAfterLastDrag = 25;  // seconds of driving allowed before a candidate counts as lost
constexpr double kPi = 3.14159265358979323846;
constexpr double kObstacleGap = 0.08;  // kept between a car's box and an obstacle
constexpr double kCarGap = 0.4;        // kept between two cars' boxes
constexpr double kLearntGap = 2.5;     // between two cars that met in play though the timing said they would not
constexpr std::size_t kRound = 24;     // candidates played before what they taught is used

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
        bool in = false;
        for (const Rect& o : blocks) in |= o.contains(c);
        if (!in) corners.push_back(c);
      }
  }
  bool clear(P2 a, P2 b) const {
    // A way that only grazes a block's side is clear.
    for (const Rect& r : blocks)
      if (crosses(a, b, r.grown(-1e-6))) return false;
    return true;
  }
  // The shortest ways from `root` to every corner (and to `to`), as links
  // back toward the root. The corners that see one another are worked out
  // at the first search and kept: a level has many searches.
  struct Tree {
    std::vector<P2> nodes;             // the corners, then the root, then `to`
    std::vector<std::size_t> prev;     // toward the root; nodes.size() at the root or where none reaches
    std::vector<double> dist;
    Path to(std::size_t k) const {
      if (dist[k] > 1e17) return {};
      Path p;
      for (; k != nodes.size(); k = prev[k]) p.push_back(nodes[k]);
      std::reverse(p.begin(), p.end());
      return p;
    }
  };
  Tree tree(P2 root, P2 to) const {
    const std::size_t c = corners.size();
    if (seen.empty()) {
      seen.assign(c * c, false);
      for (std::size_t a = 0; a < c; ++a)
        for (std::size_t b = a + 1; b < c; ++b) seen[a * c + b] = seen[b * c + a] = clear(corners[a], corners[b]);
    }
    Tree tr;
    tr.nodes = corners;
    tr.nodes.push_back(root);
    tr.nodes.push_back(to);
    const std::size_t n = c + 2, s = c, t = c + 1;
    std::vector<char> rootSees(n), toSees(n);
    for (std::size_t k = 0; k < n; ++k) {
      rootSees[k] = k != s && clear(root, tr.nodes[k]);
      toSees[k] = k != t && clear(tr.nodes[k], to);
    }
    auto sees = [&](std::size_t u, std::size_t v) {
      if (u == s) return static_cast<bool>(rootSees[v]);
      if (v == s) return static_cast<bool>(rootSees[u]);
      if (u == t) return static_cast<bool>(toSees[v]);
      if (v == t) return static_cast<bool>(toSees[u]);
      return static_cast<bool>(seen[u * c + v]);
    };
    tr.dist.assign(n, 1e18);
    tr.prev.assign(n, n);
    std::vector<bool> done(n, false);
    tr.dist[s] = 0;
    for (;;) {
      std::size_t u = n;
      for (std::size_t k = 0; k < n; ++k)
        if (!done[k] && tr.dist[k] < 1e17 && (u == n || tr.dist[k] < tr.dist[u])) u = k;
      if (u == n) break;
      done[u] = true;
      if (u == t) continue;  // the goal leads nowhere
      for (std::size_t v = 0; v < n; ++v) {
        if (done[v] || v == u) continue;
        const double w = len(tr.nodes[v] - tr.nodes[u]);
        if (tr.dist[u] + w < tr.dist[v] && sees(u, v)) {
          tr.dist[v] = tr.dist[u] + w;
          tr.prev[v] = u;
        }
      }
    }
    return tr;
  }
  // Empty when there is no way.
  Path shortest(P2 from, P2 to) const { return tree(from, to).to(corners.size() + 1); }
  mutable std::vector<bool> seen;  // corner a sees corner b, at a * corners + b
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
    if (r.contains(car.start) || r.contains(car.markerAt) || r.contains(car.entrance)) return;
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

// Joins legs that meet end to start.
Path join(std::initializer_list<Path> legs) {
  Path out;
  for (const Path& l : legs) {
    if (l.empty()) return {};
    out.insert(out.end(), out.empty() ? l.begin() : l.begin() + 1, l.end());
  }
  return out;
}

// The gaps a car fits through between two obstacles lined up square, each as
// its middle and the way across it: a player drives through those straight.
struct Gap {
  P2 middle, across;
};
std::vector<Gap> gapsFor(const Layout& L, double width, double length) {
  std::vector<Gap> gaps;
  const auto& o = L.obstacles;
  for (std::size_t i = 0; i < o.size(); ++i)
    for (std::size_t j = 0; j < o.size(); ++j) {
      if (i == j) continue;
      const Rect &a = o[i], &b = o[j];
      // b to the right of a (along x), the two side by side along z.
      const double gx = b.x0 - a.x1, oz0 = std::max(a.z0, b.z0), oz1 = std::min(a.z1, b.z1);
      if (gx > width + 2 * kObstacleGap && gx < width + length && oz1 > oz0)
        gaps.push_back({{(a.x1 + b.x0) / 2, (oz0 + oz1) / 2}, {0, 1}});
      const double gz = b.z0 - a.z1, ox0 = std::max(a.x0, b.x0), ox1 = std::min(a.x1, b.x1);
      if (gz > width + 2 * kObstacleGap && gz < width + length && ox1 > ox0)
        gaps.push_back({{(ox0 + ox1) / 2, (a.z1 + b.z0) / 2}, {1, 0}});
    }
  // A row of gaps one behind the other is one passage (a corridor): kept once.
  std::vector<Gap> kept;
  for (const Gap& g : gaps) {
    bool same = false;
    for (const Gap& k : kept) {
      const P2 d = g.middle - k.middle;
      const double lateral = std::abs(d.x * k.across.z - d.z * k.across.x), ahead = std::abs(d.x * k.across.x + d.z * k.across.z);
      same = same || (g.across.x == k.across.x && lateral < 0.5 && ahead < 4 * length);
    }
    if (!same) kept.push_back(g);
  }
  return kept;
}

// One way for one car: the drag, what the game keeps of it, and its drive.
struct Way {
  Path drag;
  Drive drive;
  bool clear = false;  // kept as drawn, and its car's box off every obstacle and other bay
  double score = 0;    // how far from a player's plain drawing: its length, its sharp turns, its loops
  int loops = 0;
};

double turning(const Path& p) {
  double penalty = 0;
  for (std::size_t k = 2; k < p.size(); ++k) {
    const P2 a = p[k - 1] - p[k - 2], b = p[k] - p[k - 1];
    const double la = len(a), lb = len(b);
    if (la < 1e-6 || lb < 1e-6) continue;
    const double c = (a.x * b.x + a.z * b.z) / (la * lb);
    if (c < 0.5) penalty += 4 * (0.5 - c);  // a corner sharper than 60 degrees
  }
  return penalty;
}

class Ways {
 public:
  Ways(const Layout& L, std::vector<std::size_t> movers) : L_(L), movers_(std::move(movers)) {
    for (std::size_t k = 0; k < L.cars.size(); ++k)
      if (std::find(movers_.begin(), movers_.end(), k) == movers_.end()) standing_.push_back(standing(L.cars[k]));
    for (std::size_t m = 0; m < movers_.size(); ++m) base_.push_back(baseWays(m));
  }
  std::size_t cars() const { return movers_.size(); }
  std::size_t count(std::size_t m) const { return base_[m].size(); }
  const Way& base(std::size_t m, std::size_t w) const { return base_[m][w]; }

  // Way `w` of mover `m` held back by a loop of `delay` units; null when no
  // loop of that length fits.
  const Way* held(std::size_t m, std::size_t w, double delay) {
    if (delay <= 0) return &base_[m][w];
    const auto key = std::make_tuple(m, w, std::lround(delay * 10));
    auto it = held_.find(key);
    if (it == held_.end()) it = held_.emplace(key, loopInto(m, w, delay)).first;
    return it->second ? &*it->second : nullptr;
  }

 private:
  // Whether a car's box at `at`, facing `heading` and grown by `gap`, keeps
  // off the obstacles, the other bays, the cars that stand and the ground's edge.
  bool roomFor(std::size_t m, P2 at, double heading, double gap) const {
    const CarInfo& car = L_.cars[movers_[m]];
    Drive d;
    d.half = {car.width / 2, car.length / 2};
    d.at = {at};
    d.heading = {heading};
    if (!L_.ground.grown(-car.width / 2).contains(at)) return false;
    for (const Rect& r : L_.obstacles)
      if (crossesRect(d, r, gap)) return false;
    for (auto& [tag, r] : L_.bays)
      if (tag != car.tag && crossesRect(d, r, gap)) return false;
    for (std::size_t k = 0; k < L_.cars.size(); ++k)
      if (k != movers_[m] && crossesRect(d, L_.cars[k].box, gap)) return false;
    return true;
  }

  Way judge(std::size_t m, Path drag, int loops) const {
    Way w;
    const CarInfo& car = L_.cars[movers_[m]];
    const Drawn drawn = drawnPath(L_, movers_[m], drag);
    w.drag = std::move(drag);
    w.loops = loops;
    w.score = pathLength(w.drag) + turning(w.drag) + 12.0 * loops;
    if (!drawn.ok) {
      // What the game would keep is not known: it drives the drag as sent, and the way is doubtful.
      w.drive = driveOf(car, Path(w.drag.begin() + 1, w.drag.end() - 1));
      return w;
    }
    w.drive = driveOf(car, drawn.points);
    w.clear = true;
    for (const Rect& r : L_.obstacles) w.clear = w.clear && !crossesRect(w.drive, r, kObstacleGap);
    for (auto& [tag, r] : L_.bays)
      if (tag != car.tag) w.clear = w.clear && !crossesRect(w.drive, r, kObstacleGap);
    for (const Drive& s : standing_) w.clear = w.clear && firstMeeting(w.drive, s, kCarGap) < 0;
    return w;
  }

  std::vector<Way> baseWays(std::size_t m) const {
    const CarInfo& car = L_.cars[movers_[m]];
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
    keep({car.start, car.markerAt});
    const std::vector<Gap> gaps = gapsFor(L_, car.width, car.length);
    for (double margin : {0.1, 0.3, 0.7, 1.3, 2.2}) {
      const Planner pl = plannerFor(L_, movers_[m], margin);
      keep(pl.shortest(car.start, car.markerAt));
      keep(join({pl.shortest(car.start, car.entrance), {car.entrance, car.markerAt}}));
      // Past each corner: the shortest way there from the start, and on from it.
      const Planner::Tree fromStart = pl.tree(car.start, car.markerAt), fromMarker = pl.tree(car.markerAt, car.start),
                          fromEntrance = pl.tree(car.entrance, car.start);
      auto reversed = [](Path p) {
        std::reverse(p.begin(), p.end());
        return p;
      };
      for (std::size_t k = 0; k < pl.corners.size(); ++k) {
        keep(join({fromStart.to(k), reversed(fromMarker.to(k))}));
        keep(join({fromStart.to(k), reversed(fromEntrance.to(k)), {car.entrance, car.markerAt}}));
      }
      // Through a gap square on, from far enough before it that the car has
      // turned to face it, to as far beyond.
      for (const Gap& g : gaps)
        for (double side : {1.0, -1.0})
          for (double reach : {car.length, car.length * 2}) {
            const P2 in = g.middle - g.across * (side * reach), out = g.middle + g.across * (side * reach);
            keep(join({pl.shortest(car.start, in), {in, g.middle, out}, pl.shortest(out, car.markerAt)}));
            keep(join({pl.shortest(car.start, in), {in, g.middle, out}, pl.shortest(out, car.entrance),
                       {car.entrance, car.markerAt}}));
          }
    }
    // A player often drives a car out of its row first and turns after, or
    // goes square along one side and then the other.
    const P2 fwd{std::sin(car.heading), std::cos(car.heading)};
    for (double k : {4.0, 8.0, 14.0}) {
      const P2 out = car.start + fwd * k;
      if (!L_.ground.contains(out)) continue;
      keep({car.start, out, car.markerAt});
      keep({car.start, out, car.entrance, car.markerAt});
    }
    for (P2 corner : {P2{car.start.x, car.entrance.z}, P2{car.entrance.x, car.start.z}})
      if (L_.ground.contains(corner)) keep({car.start, corner, car.entrance, car.markerAt});
    // Every car drives at the last release, so a car that must pass after
    // another may also go the longer way: the shortest ways with a bend out to
    // either side in their longest leg.
    std::vector<Path> shortest = found;
    std::stable_sort(shortest.begin() + 1, shortest.end(),
                     [](const Path& a, const Path& b) { return pathLength(a) < pathLength(b); });
    const std::size_t best = std::min<std::size_t>(shortest.size(), 3);
    for (double offset : {2.5, -2.5, 5.0, -5.0})
      for (std::size_t k = 0; k < best; ++k) {
        Path p = shortest[k];
        p.pop_back();  // the point beyond the marker comes back with keep()
        std::size_t leg = 1;
        for (std::size_t j = 1; j < p.size(); ++j)
          if (len(p[j] - p[j - 1]) > len(p[leg] - p[leg - 1])) leg = j;
        const P2 d = p[leg] - p[leg - 1];
        const double dl = len(d);
        if (dl < 4) continue;
        const P2 bend = (p[leg - 1] + p[leg]) * 0.5 + P2{-d.z / dl, d.x / dl} * offset;
        if (!L_.ground.contains(bend)) continue;
        p.insert(p.begin() + static_cast<std::ptrdiff_t>(leg), bend);
        keep(std::move(p));
      }
    std::vector<Way> ways;
    for (Path& p : found) {
      Way w = judge(m, std::move(p), 0);
      // Ways that drive the car within a hand's breadth of one already kept are the same way.
      bool same = false;
      for (const Way& o : ways) {
        if (o.clear != w.clear || std::abs(static_cast<long>(o.drive.at.size()) - static_cast<long>(w.drive.at.size())) > 3) continue;
        same = true;
        for (std::size_t f = 0; same && f < w.drive.at.size(); f += 3)
          same = len(w.drive.at[f] - o.drive.at[std::min(f, o.drive.at.size() - 1)]) < 0.75;
        if (same) break;
      }
      if (!same) ways.push_back(std::move(w));
    }
    // The clear ways first, the plainest first; a few doubtful ones after, in
    // case the reckoning here is off.
    std::stable_sort(ways.begin(), ways.end(), [](const Way& a, const Way& b) {
      return a.clear != b.clear ? a.clear : a.score < b.score;
    });
    const auto clearCount = static_cast<std::size_t>(std::count_if(ways.begin(), ways.end(), [](const Way& w) { return w.clear; }));
    const std::size_t keepClear = std::min<std::size_t>(clearCount, 24);
    std::vector<Way> kept(std::make_move_iterator(ways.begin()), std::make_move_iterator(ways.begin() + static_cast<std::ptrdiff_t>(keepClear)));
    for (std::size_t k = clearCount; k < ways.size() && k < clearCount + 8; ++k) kept.push_back(std::move(ways[k]));
    return kept;
  }

  // The way with a loop of `delay` units drawn into it soon after it leaves
  // the car, round to one side and back onto the way, where the whole loop
  // has room; laps of a smaller circle when one lap would be too wide.
  std::optional<Way> loopInto(std::size_t m, std::size_t wayIndex, double delay) const {
    const CarInfo& car = L_.cars[movers_[m]];
    const Way& way = base_[m][wayIndex];
    const Path& drag = way.drag;
    // The loop must not make the way worse. A way already doubtful (the truck
    // ploughing through a cone the reckoning here takes for a wall) is still
    // worth holding back: the circle has room, and a play says how the rest goes.
    auto good = [&](const Way& w) { return w.clear || !way.clear; };
    const double total = pathLength(drag);
    // Where the finger leaves the car.
    double exit = 0;
    while (exit < total && inside(car.touch, L_.view.toScreen(along(drag, exit)))) exit += 0.25;
    // The circle's centre beside the way, or behind and beside it where the
    // way ahead is tight; it is left the way the way goes, or square to it.
    struct Turn {
      double angle;  // of the centre from the way's direction
      double sense;  // which way round
    };
    static constexpr Turn kTurns[] = {{kPi / 2, 1},      {-kPi / 2, 1},     {3 * kPi / 4, 1}, {-3 * kPi / 4, 1},
                                      {kPi, 1},          {kPi, -1},         {kPi / 4, 1},     {-kPi / 4, 1}};
    // Each try drives the whole way: a length that fits nowhere near the
    // first places with room is given up.
    constexpr int kMostTries = 12;
    int judged = 0;
    const double afters[] = {0.5, 2.0, 5.0, 9.0, 14.0};
    const double radii[] = {6.0, 4.5, 3.5, 2.6};
    for (int ai = 0; ai < 5; ++ai) {
      const double s0 = exit + afters[ai];
      if (s0 > total - 4) break;
      const P2 at = along(drag, s0);
      P2 f = along(drag, s0 + 0.5) - along(drag, s0 - 0.5);
      if (len(f) < 1e-6) continue;
      f = f * (1 / len(f));
      for (int ri = 0; ri < 4; ++ri)
        for (int ti = 0; ti < 8; ++ti) {
          const double radius = radii[ri];
          const Turn& turn = kTurns[ti];
          const P2 u{f.x * std::cos(turn.angle) + f.z * std::sin(turn.angle),
                     -f.x * std::sin(turn.angle) + f.z * std::cos(turn.angle)};
          P2 t{u.z, -u.x};
          if (t.x * f.x + t.z * f.z < -1e-9 || (std::abs(t.x * f.x + t.z * f.z) < 1e-9 && turn.sense < 0)) t = t * -1;
          auto point = [&](double r, double phi) { return at + u * (r - r * std::cos(phi)) + t * (r * std::sin(phi)); };
          // Room for the widest circle holds the smaller ones touching the way
          // at the same point; whatever the length, the answer is the same.
          const auto roomKey = std::make_tuple(m, wayIndex, ai, ri, ti);
          auto known = besideRoom_.find(roomKey);
          if (known == besideRoom_.end()) {
            bool room = true;
            for (int k = 1; k < 48 && room; ++k) {
              const double phi = 2 * kPi * k / 48;
              const P2 q = point(radius, phi), dir = u * std::sin(phi) + t * std::cos(phi);
              const P2 s = L_.view.toScreen(q);
              room = roomFor(m, q, std::atan2(dir.x, dir.z), 0.6) && !inside(car.marker, s);
              for (std::size_t c = 0; room && c < L_.cars.size(); ++c) room = !inside(L_.cars[c].touch, s);
            }
            known = besideRoom_.emplace(roomKey, room).first;
          }
          if (!known->second) continue;
          const int laps = std::max(1, static_cast<int>(std::ceil(delay / (2 * kPi * radius) - 1e-9)));
          const double r = delay / (2 * kPi * laps);
          if (r < 1.2) continue;
          Path loop;
          const int steps = std::max(12, static_cast<int>(2 * kPi * r / 0.8)) * laps;
          for (int k = 1; k < steps; ++k) loop.push_back(point(r, 2 * kPi * laps * k / steps));
          Path p;
          double s = 0;
          std::size_t j = 1;
          p.push_back(drag.front());
          for (; j < drag.size(); ++j) {
            const double l = len(drag[j] - drag[j - 1]);
            if (s + l >= s0) break;
            s += l;
            p.push_back(drag[j]);
          }
          p.push_back(at);
          p.insert(p.end(), loop.begin(), loop.end());
          p.push_back(at);
          p.insert(p.end(), drag.begin() + static_cast<std::ptrdiff_t>(j), drag.end());
          Way w = judge(m, std::move(p), way.loops + laps);
          if (good(w)) return w;
          if (++judged >= kMostTries) break;
        }
      if (judged >= kMostTries) break;
    }
    // No room beside the way: the car goes out to open ground near its start
    // first, circles there, and comes back onto its way further on.
    judged = 0;
    for (const Spot& spot : openSpots(m)) {
      const P2 u = (car.start - spot.centre) * (1 / len(car.start - spot.centre));
      const int laps = std::max(1, static_cast<int>(std::ceil(delay / (2 * kPi * spot.radius) - 1e-9)));
      const double r = std::max(1.2, (delay - 2 * (len(spot.centre - car.start) - spot.radius)) / (2 * kPi * laps));
      if (r > spot.radius) continue;
      for (double rejoinAt : {exit + 2, exit + 6, exit + 10}) {
        if (rejoinAt > total - 2) break;
        std::size_t rejoin = 1;
        for (double s = 0; rejoin < drag.size(); ++rejoin) {
          s += len(drag[rejoin] - drag[rejoin - 1]);
          if (s >= rejoinAt) break;
        }
        const P2 back = along(drag, rejoinAt);
        for (double sense : {1.0, -1.0}) {
          // In at the circle's point nearest the car, round, and out on
          // round to its point nearest where the way is taken up again.
          const P2 t{u.z * sense, -u.x * sense};
          auto point = [&](double phi) { return spot.centre + u * (r * std::cos(phi)) + t * (r * std::sin(phi)); };
          const P2 toBack = back - spot.centre;
          double out = std::atan2(toBack.x * t.x + toBack.z * t.z, toBack.x * u.x + toBack.z * u.z);
          if (out < 0) out += 2 * kPi;
          const double sweep = 2 * kPi * laps + out;
          Path p{drag.front()};
          const int steps = std::max(12, static_cast<int>(sweep * r / 0.8));
          for (int k = 0; k <= steps; ++k) p.push_back(point(sweep * k / steps));
          p.push_back(back);
          p.insert(p.end(), drag.begin() + static_cast<std::ptrdiff_t>(rejoin), drag.end());
          Way w = judge(m, std::move(p), way.loops + laps);
          if (good(w)) return w;
          if (++judged >= kMostTries) return std::nullopt;
        }
      }
    }
    return std::nullopt;
  }

  // The first few places near a car's start with room for a circle.
  struct Spot {
    double far;
    P2 centre;
    double radius;
  };
  const std::vector<Spot>& openSpots(std::size_t m) const {
    auto known = spots_.find(m);
    if (known != spots_.end()) return known->second;
    const CarInfo& car = L_.cars[movers_[m]];
    auto onScreen = [&](P2 s) { return s.x >= 0 && s.x <= L_.view.width && s.z >= 0 && s.z <= L_.view.height; };
    std::vector<Spot> spots, open;
    for (double radius : {4.5, 3.5, 2.6})
      for (double dx = -14; dx <= 14; dx += 1.5)
        for (double dz = -14; dz <= 14; dz += 1.5) {
          const P2 c = car.start + P2{dx, dz};
          const double far = len(c - car.start);
          if (far < radius + 2 || far > 16) continue;
          spots.push_back({far + 3 * (4.5 - radius), c, radius});
        }
    std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.far < b.far; });
    for (const Spot& spot : spots) {
      bool room = true;
      for (int k = 0; k < 48 && room; ++k) {
        const double phi = 2 * kPi * k / 48;
        const P2 q = spot.centre + P2{std::sin(phi), std::cos(phi)} * spot.radius;
        const P2 s = L_.view.toScreen(q);
        room = onScreen(s) && roomFor(m, q, phi + kPi / 2, 0.6) && !inside(car.marker, s);
        for (std::size_t c = 0; room && c < L_.cars.size(); ++c) room = !inside(L_.cars[c].touch, s);
      }
      if (room) open.push_back(spot);
      if (open.size() >= 8) break;
    }
    return spots_.emplace(m, std::move(open)).first->second;
  }

  const Layout& L_;
  mutable std::map<std::tuple<std::size_t, std::size_t, int, int, int>, bool> besideRoom_;
  mutable std::map<std::size_t, std::vector<Spot>> spots_;
  std::vector<std::size_t> movers_;
  std::vector<Drive> standing_;
  std::vector<std::vector<Way>> base_;
  std::map<std::tuple<std::size_t, std::size_t, long>, std::optional<Way>> held_;
};

// One candidate: a way for each car that moves, how far each is held back,
// and the order they are drawn in.
struct Plan {
  std::vector<std::size_t> way;
  std::vector<double> delay;
  std::vector<std::size_t> order;
  int round = 0;  // how many lost plays it was learnt from
};

double r2(double v) {
  const double r = std::round(v * 100) / 100;
  return r == 0 ? 0.0 : r;
}

// The input script for one plan: each car's drag after the previous release;
// every car drives at the last release.
std::string scriptFor(Ways& ways, const Plan& plan) {
  ojson actions = ojson::array();
  double at = kFirstDrag;
  for (std::size_t m : plan.order) {
    const Way* w = ways.held(m, plan.way[m], plan.delay[m]);
    if (!w) return {};
    ojson ground = ojson::array();
    for (P2 q : w->drag) ground.push_back(ojson::array({r2(q.x), r2(q.z)}));
    const double seconds = dragSeconds(w->drag);
    actions.push_back({{"at", std::round(at * 100) / 100}, {"drag", {{"ground", ground}, {"seconds", seconds}}}});
    at += seconds + kDragGap;
  }
  return ojson{{"actions", actions}}.dump();
}

// The first two cars whose drives meet, and when; none when all keep clear.
struct Meeting {
  std::size_t a = 0, b = 0;
  long frame = -1;
};
Meeting firstMeetingOf(Ways& ways, const Plan& plan, double gap) {
  Meeting first;
  for (std::size_t a = 0; a < ways.cars(); ++a)
    for (std::size_t b = a + 1; b < ways.cars(); ++b) {
      const Way* wa = ways.held(a, plan.way[a], plan.delay[a]);
      const Way* wb = ways.held(b, plan.way[b], plan.delay[b]);
      if (!wa || !wb) return {a, b, 0};
      const long k = firstMeeting(wa->drive, wb->drive, gap);
      if (k >= 0 && (first.frame < 0 || k < first.frame)) first = {a, b, k};
    }
  return first;
}

double planScore(Ways& ways, const Plan& p) {
  double s = 0;
  for (std::size_t m = 0; m < ways.cars(); ++m)
    if (const Way* w = ways.held(m, p.way[m], p.delay[m])) s += w->score;
  return s;
}

// Holds cars back until no two meet at `gap` between the pair `only` (or any
// pair): each time the first two that meet, one of them by the shortest
// loop that parts them. Empty when that takes more than `depth` loops.
std::optional<Plan> holdBack(Ways& ways, Plan plan, double gap, int depth, std::optional<std::pair<std::size_t, std::size_t>> only = {}) {
  for (int step = 0;; ++step) {
    Meeting meet;
    if (only) {
      const Way* wa = ways.held(only->first, plan.way[only->first], plan.delay[only->first]);
      const Way* wb = ways.held(only->second, plan.way[only->second], plan.delay[only->second]);
      if (!wa || !wb) return std::nullopt;
      meet = {only->first, only->second, firstMeeting(wa->drive, wb->drive, gap)};
    } else {
      meet = firstMeetingOf(ways, plan, gap);
    }
    if (meet.frame < 0) return plan;
    if (step >= depth) return std::nullopt;
    // Either of the two may wait; the one that needs the shorter loop does.
    std::optional<Plan> best;
    double bestDelay = 1e18;
    for (std::size_t x : {meet.b, meet.a}) {
      const std::size_t y = x == meet.a ? meet.b : meet.a;
      for (double extra = 2.5; extra <= 90 && extra < bestDelay; extra += 2.5) {
        const Way* w = ways.held(x, plan.way[x], plan.delay[x] + extra);
        const Way* o = ways.held(y, plan.way[y], plan.delay[y]);
        if (!w || !o || firstMeeting(w->drive, o->drive, gap) >= 0) continue;
        best = plan;
        best->delay[x] += extra;
        bestDelay = extra;
        break;
      }
    }
    if (!best) return std::nullopt;
    plan = *best;
    only.reset();
  }
}

// The candidates in the order they are first tried: combinations of ways,
// the plainest first (by the sum of the ways' ranks; from the seed on, ties
// shuffled). Those whose timing keeps every car clear of the others come
// first, as they are or with cars held back, in the order of their scores;
// then the rest, in every drawing order, in case the reckoning is off.
std::vector<Plan> firstPlans(Ways& ways, std::uint64_t seed, std::size_t cap) {
  const std::size_t cars = ways.cars();
  std::vector<Plan> clear, doubtful, rest;
  if (cars == 0) return clear;
  std::vector<std::size_t> identity(cars);
  for (std::size_t k = 0; k < cars; ++k) identity[k] = k;
  std::mt19937_64 rng(seed);
  std::size_t maxRank = 0;
  for (std::size_t m = 0; m < cars; ++m) maxRank += ways.count(m) - 1;
  std::size_t held = 0, steps = 0;
  auto picksOf = [&](std::size_t rank) {
    std::vector<std::vector<std::size_t>> picks;
    std::vector<std::size_t> pick(cars, 0);
    std::function<void(std::size_t, std::size_t)> walk = [&](std::size_t car, std::size_t left) {
      if (picks.size() > 4096 || ++steps > 2000000) return;
      const std::size_t from = car + 1 == cars ? left : 0;
      for (std::size_t r = from; r <= left && r < ways.count(car); ++r) {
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
  for (std::size_t rank = 0; rank <= maxRank && clear.size() + doubtful.size() < cap && steps <= 2000000; ++rank)
    for (auto& pick : picksOf(rank)) {
      Plan p{pick, std::vector<double>(cars, 0), identity, 0};
      bool sure = true;
      for (std::size_t m = 0; m < cars; ++m) sure = sure && ways.base(m, pick[m]).clear;
      if (firstMeetingOf(ways, p, kCarGap).frame < 0) {
        (sure ? clear : doubtful).push_back(p);
        continue;
      }
      // Holding a car back takes many trial drives: only for the first few
      // hundred, and only while the plain plans that keep clear are few.
      if (sure && held < 300 && clear.size() < 2 * kRound) {
        ++held;
        if (auto h = holdBack(ways, p, kCarGap, 3)) {
          clear.push_back(*h);
          continue;
        }
      }
      if (rest.size() < cap) rest.push_back(p);
    }
  std::stable_sort(clear.begin(), clear.end(),
                   [&](const Plan& a, const Plan& b) { return planScore(ways, a) < planScore(ways, b); });
  std::vector<Plan> out = std::move(clear);
  out.insert(out.end(), doubtful.begin(), doubtful.end());
  std::vector<std::vector<std::size_t>> orders;
  std::vector<std::size_t> base = identity;
  do orders.push_back(base);
  while (std::next_permutation(base.begin(), base.end()) && orders.size() < 6);
  for (const Plan& p : rest)
    for (auto& order : orders) {
      if (out.size() >= cap) return out;
      Plan q = p;
      q.order = order;
      out.push_back(q);
    }
  if (out.size() > cap) out.resize(cap);
  return out;
}

// What a worker found: a win, or the first collision of its play.
struct Outcome {
  bool played = false, won = false;
  std::string what;           // "car" (two cars met), "obstacle", or empty when nothing collided
  std::string car, other;     // tags
  double x = 0, z = 0, at = 0;  // where, and seconds after the last release
};

// Plays one script in a game whose level is loaded and has not run a frame
// (a worker's copy of the solver's), up to the win, the loss or the first
// collision: after that the car is thrown back or the level starts again, and
// nothing more is learnt by playing on.
Outcome play(Session& session, const std::string& text) {
  Outcome o;
  bl::InputScript script;
  std::vector<bl::LoadError> errors;
  if (!bl::InputScript::parse(text, "candidate", script, errors)) return o;
  const double lastEnd = script.endsAt();
  double now = 0;
  carContactWatch() = [&](const CarBase& car, const bl::Contact& other) {
    if (!o.what.empty()) return;
    // The truck ploughs through obstacles: that is no collision.
    if (other.tag == "Obstacles" && car.name().find("Truck") != std::string::npos) return;
    o.what = other.tag == "Obstacles" ? "obstacle" : "car";
    o.car = car.tag();
    o.other = other.tag;
    const bl::Vec3 p = car.transform().position();
    o.x = p.x;
    o.z = p.z;
    o.at = now - lastEnd;
  };
  session.follow(std::move(script));
  o.played = true;
  const GameManager* game = nullptr;
  const auto frames = static_cast<long>((lastEnd + kAfterLastDrag) / kFrameTime);
  for (long f = 0; f < frames && o.what.empty(); ++f) {
    now = (f + 1) * static_cast<double>(kFrameTime);
    session.tick(kFrameTime);
    GameManager* gm = GameManager::_instance.get();
    if (!gm) continue;
    if (game && gm != game) break;  // the level was loaded again
    game = gm;
    if (gm->m_GameState == GameManager::e_GameState::LC) {
      o.won = true;
      break;
    }
    if (gm->m_GameState == GameManager::e_GameState::LF) break;
  }
  carContactWatch() = nullptr;
  return o;
}

std::string encode(const Outcome& o) {
  std::ostringstream s;
  s << (o.won ? "won" : "lost") << ' ' << (o.what.empty() ? "-" : o.what) << ' ' << (o.car.empty() ? "-" : o.car) << ' '
    << (o.other.empty() ? "-" : o.other) << ' ' << o.x << ' ' << o.z << ' ' << o.at << '\n';
  return s.str();
}

Outcome decode(const std::string& line) {
  Outcome o;
  std::istringstream s(line);
  std::string verdict;
  if (!(s >> verdict >> o.what >> o.car >> o.other >> o.x >> o.z >> o.at)) return o;
  o.played = true;
  o.won = verdict == "won";
  for (std::string* f : {&o.what, &o.car, &o.other})
    if (*f == "-") f->clear();
  return o;
}

// The cores this process may run on (a `taskset` counts), at least 1.
int coresToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The search over rounds: the first plans, and after each round what its
// lost plays taught, first.
class Search {
 public:
  Search(Ways& ways, std::vector<Plan> first, std::vector<std::string> tags)
      : ways_(ways), first_(std::move(first)), tags_(std::move(tags)) {}

  // The next round's candidates with their scripts, at most `most`; empty
  // when the search has nothing more to try.
  std::vector<std::pair<Plan, std::string>> round(std::size_t most) {
    std::vector<std::pair<Plan, std::string>> out;
    auto take = [&](const Plan& p) {
      if (out.size() >= most || banned(p)) return;
      std::string s = scriptFor(ways_, p);
      if (s.empty() || !seen_.insert(s).second) return;
      out.emplace_back(p, std::move(s));
    };
    while (!learnt_.empty() && out.size() < most) {
      take(learnt_.front());
      learnt_.pop_front();
    }
    while (next_ < first_.size() && out.size() < most) take(first_[next_++]);
    return out;
  }

  // What a lost play teaches: a way that met an obstacle (or a car that never
  // moves) is dropped; two cars that met are tried again with either held
  // back until they part by a wide margin.
  void learn(const Plan& p, const Outcome& o) {
    if (o.what.empty() || p.round >= 4) return;
    const std::size_t a = moverOf(o.car), b = moverOf(o.other);
    if (a == npos) return;
    if (o.what == "obstacle" || b == npos) {
      bans_.insert({a, p.way[a], std::lround(p.delay[a] * 10)});
      return;
    }
    for (std::size_t x : {a, b}) {
      const std::size_t y = x == a ? b : a;
      for (double extra = 5; extra <= 100; extra += 2.5) {
        const Way* w = ways_.held(x, p.way[x], p.delay[x] + extra);
        const Way* other = ways_.held(y, p.way[y], p.delay[y]);
        if (!w || !other || firstMeeting(w->drive, other->drive, kLearntGap) >= 0) continue;
        Plan q = p;
        q.delay[x] += extra;
        q.round = p.round + 1;
        learnt_.push_back(q);
        break;
      }
    }
  }

  bool banned(const Plan& p) const {
    for (std::size_t m = 0; m < p.way.size(); ++m)
      if (bans_.count({m, p.way[m], std::lround(p.delay[m] * 10)})) return true;
    return false;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t moverOf(const std::string& tag) const {
    for (std::size_t k = 0; k < tags_.size(); ++k)
      if (tags_[k] == tag) return k;
    return npos;
  }
  Ways& ways_;
  std::vector<Plan> first_;
  std::size_t next_ = 0;
 public:
  std::size_t dropped() const { return bans_.size(); }

 private:
  std::vector<std::string> tags_;  // each mover's
  std::deque<Plan> learnt_;
  std::set<std::tuple<std::size_t, std::size_t, long>> bans_;
  std::set<std::string> seen_;
};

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
  if (!readLayout(o.level, o.seed, kFirstDrag, layout, err)) return 1;
  // A car with no bay of its own (the fourth car of some levels) stays where
  // it is and is only in the way.
  std::vector<std::size_t> movers;
  std::vector<std::string> tags;
  for (std::size_t k = 0; k < layout.cars.size(); ++k)
    if (layout.cars[k].hasBay) {
      movers.push_back(k);
      tags.push_back(layout.cars[k].tag);
    }
  Ways ways(layout, movers);
  Search search(ways, firstPlans(ways, o.seed, o.candidates), tags);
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
  struct Running {
    std::size_t index;  // in the round
    int pipe;           // what the worker says of its play
  };
  std::size_t tried = 0;       // candidates played to their end, in every round
  std::size_t started = 0;     // candidates of the rounds so far, the budget's count
  std::optional<std::string> answer;
  std::size_t answerNumber = 0;
  std::optional<Plan> answerPlan;
  bool outOfTime = false, exhausted = false, forkFailed = false, unstarted = false;
  std::size_t died = 0;  // workers that ended without an answer
  std::string dying;     // how the first of them ended
  std::fflush(nullptr);
  while (!answer && !outOfTime) {
    if (started >= o.candidates) break;
    auto round = search.round(std::min(kRound, o.candidates - started));
    if (round.empty()) {
      exhausted = true;
      break;
    }
    std::vector<Outcome> outcomes(round.size());
    std::map<pid_t, Running> running;
    std::size_t next = 0;
    // The round's answer is its first win in the round's order, whichever
    // worker finishes first, so that it is the same on any machine.
    std::size_t best = round.size();
    while (true) {
      if (pastTheCap()) {
        // What still runs is stopped and counts for nothing.
        for (auto& [pid, r] : running) ::kill(pid, SIGKILL);
        for (auto& [pid, r] : running) {
          ::waitpid(pid, nullptr, 0);
          ::close(r.pipe);
        }
        running.clear();
        outOfTime = true;
        break;
      }
      // Only candidates before the best win so far can still beat it.
      while (running.size() < workers && next < round.size() && next < best) {
        int fds[2];
        if (::pipe(fds) != 0) break;
        const pid_t pid = ::fork();
        if (pid < 0) {
          ::close(fds[0]);
          ::close(fds[1]);
          // Tried again as workers end; said once.
          if (!forkFailed) err << "bayline solve: could not start a worker process: " << std::strerror(errno) << "\n";
          forkFailed = true;
          break;
        }
        if (pid == 0) {
          // A worker: one candidate in its copy of the loaded game; the answer is its exit code.
          ::close(fds[0]);
          try {
            const Outcome result = play(loaded, round[next].second);
            const std::string line = encode(result);
            [[maybe_unused]] const ssize_t n = ::write(fds[1], line.data(), line.size());
            ::_exit(result.won ? 0 : 1);
          } catch (...) {
            ::_exit(3);
          }
        }
        ::close(fds[1]);
        running[pid] = {next++, fds[0]};
      }
      if (running.empty()) {
        if (next < round.size() && next < best) unstarted = true;  // no worker could be started
        break;
      }
      int status = 0;
      const pid_t done = ::waitpid(-1, &status, WNOHANG);
      if (done <= 0) {
        ::poll(nullptr, 0, 1);
        continue;
      }
      auto it = running.find(done);
      if (it == running.end()) continue;
      const Running r = it->second;
      running.erase(it);
      std::string said;
      char buf[256];
      for (ssize_t n; (n = ::read(r.pipe, buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
      ::close(r.pipe);
      ++tried;
      const bool played = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
      if (!played && died++ == 0)
        dying = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                    : "exit code " + std::to_string(WEXITSTATUS(status));
      if (played) outcomes[r.index] = decode(said);
      if (played && WEXITSTATUS(status) == 0 && r.index < best) {
        best = r.index;
        // Those after it cannot change the answer.
        for (auto i = running.begin(); i != running.end();)
          if (i->second.index > best) {
            ::kill(i->first, SIGKILL);
            ::waitpid(i->first, nullptr, 0);
            ::close(i->second.pipe);
            i = running.erase(i);
          } else {
            ++i;
          }
      }
    }
    if (best < round.size()) {
      answer = round[best].second;
      answerPlan = round[best].first;
      answerNumber = started + best + 1;
      break;
    }
    started += round.size();
    if (outOfTime || unstarted) break;
    // In the round's order, so that what is learnt does not depend on which worker ended first.
    for (std::size_t k = 0; k < round.size(); ++k) search.learn(round[k].first, outcomes[k]);
  }
  bl::Log::setCapture(true);
  // A worker that crashed says nothing about its candidate: never hidden as a loss.
  if (died > 0)
    err << "bayline solve: " << died << " candidate" << (died == 1 ? "" : "s")
        << " could not be played: the worker ended with " << dying << "\n";
  auto plural = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " candidate" : " candidates"); };
  if (answer) {
    // One action a line: a script that reads as the stored solutions do.
    const ojson script = ojson::parse(*answer);
    out << "{\"actions\": [\n";
    for (std::size_t k = 0; k < script["actions"].size(); ++k)
      out << "  " << script["actions"][k].dump() << (k + 1 < script["actions"].size() ? ",\n" : "\n");
    out << "]}\n";
    // Every candidate before it was played and lost (unless the cap cut them short).
    err << "bayline solve: level " << o.level << " won by candidate " << answerNumber << " of " << o.candidates
        << (outOfTime ? ", the first win found before the time ran out" : "") << "\n";
    // What the lost plays taught, when the answer came from it: the plan as
    // first made lost, so a designer sees what the layout alone hides.
    if (answerPlan->round > 0) {
      err << "bayline solve: learnt from " << answerPlan->round << " lost play" << (answerPlan->round == 1 ? "" : "s")
          << ":";
      const char* sep = " ";
      for (std::size_t m = 0; m < tags.size(); ++m)
        if (answerPlan->delay[m] > 0) {
          err << sep << tags[m] << " held back by a loop of " << answerPlan->delay[m];
          sep = ", ";
        }
      const std::size_t dropped = search.dropped();
      err << (*sep == ',' ? "; " : " ") << dropped << (dropped == 1 ? " way" : " ways")
          << " dropped for hitting an obstacle\n";
    }
    return 0;
  }
  if (unstarted) {
    // No worker could be started: the rest was never played, so nothing is known of it.
    err << "bayline solve: level " << o.level << " not searched to the end: " << started << " of "
        << plural(o.candidates) << " started\n";
    return 1;
  }
  err << "bayline solve: no winning drags found for level " << o.level << ": ";
  if (outOfTime) {
    err << "ran out of time after " << *o.seconds << " s (--seconds), with " << tried << " of " << plural(o.candidates)
        << " tried\n";
  } else if (exhausted) {
    err << "out of candidates: all " << plural(started) << " the search makes for this level lost (the budget was "
        << o.candidates << ")\n";
  } else {
    err << "tried all " << plural(started) << " of the budget (--candidates " << o.candidates << ")\n";
  }
  return 1;
}

}  // namespace bayline
