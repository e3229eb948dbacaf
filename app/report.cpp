// `bayline levels` and `bayline rate --level N`: the designers' report. Each
// level is measured from its layout and by playing it in the real gameplay
// scene, headless: whether straight lines from each car to its bay win,
// whether the plain detours round what is in the way win, how many of a
// fixed family of changes to the stored solution still win, how many of the
// solver's candidates a win takes, how long the stored solution takes, and
// which elements the level holds. Then the ramp checks over the whole list.
//
// Nothing in it depends on the clock or on the machine: the plays are fixed
// frames, the solver has a fixed seed and budget, and the levels run in
// forked processes whose rows are put back in level order.
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "app/commands.hpp"
#include "app/layout.hpp"
#include "app/session.hpp"
#include "cars/cars.hpp"
#include "cars/roster.hpp"
#include "hud/level_complete.hpp"
#include "hud/timer_handler.hpp"
#include "level/finish_point.hpp"
#include "level/game_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/input/script.hpp"
#include "platform/physics/physics.hpp"
#include "platform/prefs/prefs.hpp"
#include "progress/static_variables.hpp"

namespace bayline {

using ojson = nlohmann::ordered_json;

namespace {

constexpr double kFrame = 1.0 / 60;
// Drags are drawn as the solver draws them: the first once the level is
// built, each after the previous release, at an even speed.
constexpr double kFirstDrag = 0.2, kDragGap = 0.3, kDragSpeed = 22;
// Driving allowed after the last release before a play counts as lost.
constexpr double kAfterLastDrag = 25;
// How far a start or a bay may be from another level's and still be the same layout.
constexpr double kSameLayout = 1.0;

// Whether the segments a-b and c-d cross each other.
bool segmentsCross(P2 a, P2 b, P2 c, P2 d) {
  const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
  const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
  return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}


// --- The layout ----------------------------------------------------------

// A car that drives to a bay of its own.
struct Mover {
  std::string tag;
  std::string role;  // "car", "truck" or "fourth car"
  P2 start, heading;
  Rect box;
  double width = 2;
  P2 bay;     // the bay's centre
  P2 marker;  // its end marker's centre: straight lines end there
  P2 beyond;  // past the marker, away from the bay: where a drag ends
};

struct Facts {
  int level = 0;
  std::vector<Mover> movers;  // by tag
  std::vector<Rect> parked;   // cars with no bay of their own
  bool truck = false;
  std::vector<std::pair<std::string, Rect>> obstacles;  // kind ("crate", "cone", "barrier", "obstacle") and box
  int coins = 0, keys = 0;
  bool widerView = false;
  bool easeOff = false;
  std::string about;
};

std::string obstacleKind(const std::string& name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* kind : {"crate", "cone", "barrier"})
    if (lower.find(kind) != std::string::npos) return kind;
  return "obstacle";
}

P2 headingOf(const bl::Transform& t) {
  const double y = t.eulerAngles().y * M_PI / 180;
  P2 h{std::sin(y), std::cos(y)};
  return {std::abs(h.x) < 1e-9 ? 0 : h.x, std::abs(h.z) < 1e-9 ? 0 : h.z};
}

// Reads the level as built by its first frame.
bool readFacts(int level, Facts& f, std::ostream& err) {
  Session session(std::make_unique<bl::MemoryPrefs>());
  if (!buildLevel(session, level, 0, err)) return false;
  f.level = level;
  std::vector<Rect> markers;
  for (const char* tag : kEndMarkerTags)
    for (bl::GameObject* go : bl::findAllWithTag(tag)) markers.push_back(groundRect(*go));
  std::map<std::string, Rect> bays;
  for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>()) bays.emplace(bay->tag(), groundRect(bay->gameObject()));
  LevelData* data = LevelData::_instance.get();
  f.truck = data && data->_iTotalCars == 3 && data->_gCar3Template;
  f.widerView = data && data->ChnageCam;
  f.easeOff = data && data->_bEaseOff;
  f.about = data ? data->_sAbout : "";
  for (CarBase* car : bl::findObjectsOfType<CarBase>()) {
    const Rect box = groundRect(car->gameObject());
    auto bay = bays.find(car->tag());
    if (bay == bays.end() || markers.empty()) {
      f.parked.push_back(box);
      continue;
    }
    Mover m;
    m.tag = car->tag();
    m.role = car->kind() == CarBase::Kind::Fourth ? "fourth car" : (car->kind() == CarBase::Kind::Third && f.truck ? "truck" : "car");
    const bl::Vec3 p = car->transform().position();
    m.start = {p.x, p.z};
    m.heading = headingOf(car->transform());
    m.box = box;
    m.width = std::min(box.x1 - box.x0, box.z1 - box.z0);
    m.bay = bay->second.centre();
    m.marker = markers.front().centre();
    for (const Rect& r : markers)
      if (len(r.centre() - m.bay) < len(m.marker - m.bay)) m.marker = r.centre();
    P2 dir = m.marker - m.bay;
    m.beyond = m.marker + (len(dir) > 1e-6 ? dir * (1.5 / len(dir)) : P2{0, 1.5});
    f.movers.push_back(m);
  }
  std::sort(f.movers.begin(), f.movers.end(), [](const Mover& a, const Mover& b) { return a.tag < b.tag; });
  for (bl::GameObject* go : bl::findAllWithTag("Obstacles")) f.obstacles.push_back({obstacleKind(go->name()), groundRect(*go)});
  f.coins = static_cast<int>(bl::findAllWithTag("Coin").size());
  f.keys = static_cast<int>(bl::findAllWithTag("Key").size());
  return true;
}

// The elements a level holds, each with its count (1 for those that are
// there or not), in the order the report lists them.
std::vector<std::pair<std::string, int>> elementsOf(const Facts& f) {
  std::vector<std::pair<std::string, int>> out;
  auto add = [&](const std::string& name, int n) {
    if (n > 0) out.push_back({name, n});
  };
  int cars = 0;
  for (const Mover& m : f.movers) cars += m.role == "car";
  add("second car", cars >= 2);
  add("three cars", cars >= 3);
  int crossings = 0;
  for (std::size_t a = 0; a < f.movers.size(); ++a)
    for (std::size_t b = a + 1; b < f.movers.size(); ++b)
      crossings += segmentsCross(f.movers[a].start, f.movers[a].marker, f.movers[b].start, f.movers[b].marker);
  add("crossing", crossings);
  std::map<std::string, int> kinds;
  for (auto& [kind, r] : f.obstacles) ++kinds[kind];
  add("crates", kinds["crate"]);
  add("cones", kinds["cone"]);
  add("barriers", kinds["barrier"]);
  add("obstacles", kinds["obstacle"]);
  // A parked car matters where it stands in a car's way: a straight line
  // passes within half a unit of it.
  int inLane = 0;
  for (const Rect& r : f.parked) {
    bool blocks = false;
    for (const Mover& m : f.movers) blocks |= crosses(m.start, m.marker, r.grown(m.width / 2 + 0.5));
    inLane += blocks;
  }
  add("parked car in lane", inLane);
  add("parked car aside", static_cast<int>(f.parked.size()) - inLane);
  add("truck", f.truck);
  int fourth = 0, top = 0, side = 0;
  for (const Mover& m : f.movers) {
    fourth += m.role == "fourth car";
    top += m.heading.z < -0.7;
    side += std::abs(m.heading.x) > 0.7;
  }
  add("fourth car", fourth);
  add("keys", f.keys);
  add("coins", f.coins);
  add("top start", top);
  add("side start", side);
  add("wider view", f.widerView);
  return out;
}

// The elements the ramp introduces one at a time.
const std::set<std::string>& rampElements() {
  static const std::set<std::string> names = {"second car", "crossing", "crates", "barriers", "parked car in lane",
                                              "truck", "fourth car", "keys", "three cars", "top start",
                                              "side start", "wider view"};
  return names;
}

std::string carsText(const Facts& f) {
  int cars = 0, fourth = 0;
  for (const Mover& m : f.movers) {
    cars += m.role == "car";
    fourth += m.role == "fourth car";
  }
  std::string s = std::to_string(cars);
  if (f.truck) s += " + truck";
  if (fourth) s += " + fourth car";
  for (std::size_t k = 0; k < f.parked.size(); ++k) s += " + parked car";
  return s;
}

// --- The plans -----------------------------------------------------------

double r2(double v) {
  const double r = std::round(v * 100) / 100;
  return r == 0 ? 0.0 : r;
}

// The input script that draws `paths` one after another.
std::string scriptFor(const std::vector<Path>& paths) {
  ojson actions = ojson::array();
  double at = kFirstDrag;
  for (const Path& p : paths) {
    ojson ground = ojson::array();
    for (P2 q : p) ground.push_back(ojson::array({r2(q.x), r2(q.z)}));
    const double seconds = std::max(0.5, std::round(pathLength(p) / kDragSpeed * 10) / 10);
    actions.push_back({{"at", std::round(at * 100) / 100}, {"drag", {{"ground", ground}, {"seconds", seconds}}}});
    at += seconds + kDragGap;
  }
  return ojson{{"actions", actions}}.dump();
}

std::string straightScript(const Facts& f) {
  std::vector<Path> paths;
  for (const Mover& m : f.movers) paths.push_back({m.start, m.marker, m.beyond});
  return scriptFor(paths);
}

// For each car, the straight line with a way round each box in its way (an
// obstacle or a parked car, grown by half the car's width and a margin),
// along the box's side nearer the line; boxes whose stretches of the line
// overlap are gone round as one.
std::string detourScript(const Facts& f) {
  constexpr double kMargin = 0.6;
  std::vector<Rect> blocks;
  for (auto& [kind, r] : f.obstacles) blocks.push_back(r);
  for (const Rect& r : f.parked) blocks.push_back(r);
  std::vector<Path> paths;
  for (const Mover& m : f.movers) {
    const P2 a = m.start, b = m.marker;
    const double l = len(b - a);
    Path p{a};
    if (l > 1e-6) {
      const P2 along = (b - a) * (1 / l), across{-along.z, along.x};
      struct Span {
        double t0, t1, o0, o1;
      };
      std::vector<Span> spans;
      for (const Rect& raw : blocks) {
        const Rect r = raw.grown(m.width / 2 + kMargin);
        if (r.contains(a) || r.contains(b) || !crosses(a, b, r)) continue;
        Span s{1e18, -1e18, 1e18, -1e18};
        for (P2 c : {P2{r.x0, r.z0}, P2{r.x1, r.z0}, P2{r.x0, r.z1}, P2{r.x1, r.z1}}) {
          s.t0 = std::min(s.t0, dot(c - a, along));
          s.t1 = std::max(s.t1, dot(c - a, along));
          s.o0 = std::min(s.o0, dot(c - a, across));
          s.o1 = std::max(s.o1, dot(c - a, across));
        }
        spans.push_back(s);
      }
      std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.t0 < y.t0; });
      std::vector<Span> merged;
      for (const Span& s : spans) {
        if (!merged.empty() && s.t0 <= merged.back().t1) {
          Span& m2 = merged.back();
          m2.t1 = std::max(m2.t1, s.t1);
          m2.o0 = std::min(m2.o0, s.o0);
          m2.o1 = std::max(m2.o1, s.o1);
        } else {
          merged.push_back(s);
        }
      }
      for (const Span& s : merged) {
        const double off = std::abs(s.o1) < std::abs(s.o0) ? s.o1 : s.o0;
        p.push_back(a + along * std::max(s.t0, 0.0) + across * off);
        p.push_back(a + along * std::min(s.t1, l) + across * off);
      }
    }
    p.push_back(b);
    p.push_back(m.beyond);
    paths.push_back(p);
  }
  return scriptFor(paths);
}

// The stored solution's drags, as ground polylines in the order drawn;
// empty when it has another kind of action.
std::vector<Path> dragsOf(const ojson& actions) {
  std::vector<Path> out;
  for (auto& a : actions) {
    if (!a.contains("drag")) return {};
    Path p;
    for (auto& q : a["drag"]["ground"]) p.push_back({q[0].get<double>(), q[1].get<double>()});
    if (p.size() < 2) return {};
    out.push_back(p);
  }
  return out;
}

// The forgiveness family: the stored drags with one drag changed at the
// middle of its longest leg, by a loop of two sizes to either side, or by a
// bend of one or two units to either side. Eight plans for each car.
std::vector<std::string> perturbed(const std::vector<Path>& drags) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < drags.size(); ++k) {
    const Path& p = drags[k];
    std::size_t leg = 1;
    for (std::size_t j = 1; j < p.size(); ++j)
      if (len(p[j] - p[j - 1]) > len(p[leg] - p[leg - 1])) leg = j;
    const P2 d = p[leg] - p[leg - 1];
    const double dl = std::max(len(d), 1e-6);
    const P2 f = d * (1 / dl), n{-f.z, f.x};
    const P2 mid = (p[leg - 1] + p[leg]) * 0.5;
    auto with = [&](const Path& inserted) {
      std::vector<Path> changed = drags;
      changed[k].insert(changed[k].begin() + static_cast<std::ptrdiff_t>(leg), inserted.begin(), inserted.end());
      out.push_back(scriptFor(changed));
    };
    for (double size : {3.0, 5.0})
      for (double side : {1.0, -1.0}) {
        const P2 s = n * side;
        with({mid, mid + s * size + f * (size / 2), mid + s * size - f * (size / 2), mid + s * (size * 0.75)});
      }
    for (double offset : {1.0, -1.0, 2.0, -2.0}) with({mid + n * offset});
  }
  return out;
}

// --- Playing -------------------------------------------------------------

struct Outcome {
  bool won = false;
  double seconds = 0;  // the level timer when it was won
  int stars = 0;       // the stars that time earns
};

// Plays `text` in `session`, whose level is loaded and has run no frame.
Outcome play(Session& session, const std::string& text) {
  Outcome o;
  bl::InputScript script;
  std::vector<bl::LoadError> errors;
  if (!bl::InputScript::parse(text, "plan", script, errors)) return o;
  const double lastEnd = script.endsAt();
  session.follow(std::move(script));
  const auto frames = static_cast<long>((lastEnd + kAfterLastDrag) / kFrame);
  for (long k = 0; k < frames; ++k) {
    session.tick(kFrame);
    GameManager* gm = GameManager::_instance.get();
    if (!gm || gm->m_GameState == GameManager::e_GameState::LF) return o;
    if (gm->m_GameState != GameManager::e_GameState::LC) continue;
    o.won = true;
    o.seconds = TimerHandler::_instance ? TimerHandler::_instance->TimeInSec : 0;
    // The stars by the game's own bands for the time of the win (the panel
    // reads the timer later, after any page that comes first).
    o.stars = LevelComplete::awardFor(static_cast<float>(o.seconds)).stars;
    return o;
  }
  return o;
}

// Runs `jobs` tasks in forked processes, at most `workers` at once; each
// task's text (what it wrote) comes back in task order. A task whose process
// did not end well gives no text.
std::vector<std::optional<std::string>> forked(std::size_t jobs, std::size_t workers,
                                               const std::function<std::string(std::size_t)>& task) {
  std::vector<std::optional<std::string>> out(jobs);
  struct Running {
    std::size_t job;
    int fd;
    std::string text;
  };
  std::map<pid_t, Running> running;
  std::size_t next = 0;
  std::fflush(nullptr);
  while (next < jobs || !running.empty()) {
    while (running.size() < workers && next < jobs) {
      int fds[2];
      if (::pipe(fds) != 0) break;
      const pid_t pid = ::fork();
      if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        break;
      }
      if (pid == 0) {
        ::close(fds[0]);
        int code = 0;
        try {
          const std::string text = task(next);
          for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0 && errno != EINTR) ::_exit(4);
            if (n > 0) done += static_cast<std::size_t>(n);
          }
        } catch (...) {
          code = 3;
        }
        ::_exit(code);
      }
      ::close(fds[1]);
      running[pid] = {next++, fds[0], {}};
    }
    if (running.empty()) break;  // no process could be started
    std::vector<pollfd> polls;
    for (auto& [pid, r] : running)
      if (r.fd >= 0) polls.push_back({r.fd, POLLIN, 0});
    if (!polls.empty()) ::poll(polls.data(), polls.size(), 5);
    for (auto it = running.begin(); it != running.end();) {
      Running& r = it->second;
      if (r.fd >= 0) {
        pollfd one{r.fd, POLLIN, 0};
        while (::poll(&one, 1, 0) > 0) {
          char buf[4096];
          const ssize_t n = ::read(r.fd, buf, sizeof buf);
          if (n > 0) {
            r.text.append(buf, static_cast<std::size_t>(n));
            continue;
          }
          if (n < 0 && errno == EINTR) continue;
          ::close(r.fd);
          r.fd = -1;
          break;
        }
      }
      int status = 0;
      if (r.fd < 0 && ::waitpid(it->first, &status, 0) == it->first) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) out[r.job] = std::move(r.text);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
  }
  return out;
}

// Plays every script on `level`, each in a copy of one loaded game; false
// (with `err` told why) when one of them could not be played to its end,
// which says nothing about the plan and must not pass for a loss.
bool playAll(int level, const std::vector<std::string>& scripts, std::size_t workers, std::vector<Outcome>& out,
             std::ostream& err) {
  out.assign(scripts.size(), Outcome{});
  Session loaded(std::make_unique<bl::MemoryPrefs>());
  if (!loaded.start({"gameplay", level, 0})) {
    for (auto& e : loaded.errors()) err << e.format() << "\n";
    return false;
  }
  const auto texts = forked(scripts.size(), workers, [&](std::size_t k) {
    const Outcome o = play(loaded, scripts[k]);
    return ojson{{"won", o.won}, {"seconds", o.seconds}, {"stars", o.stars}}.dump();
  });
  std::size_t lost = 0;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (!texts[k]) {
      ++lost;
      continue;
    }
    const ojson j = ojson::parse(*texts[k]);
    out[k] = {j["won"].get<bool>(), j["seconds"].get<double>(), j["stars"].get<int>()};
  }
  if (lost > 0) err << lost << " of " << scripts.size() << " plays ended without an answer (their process failed)\n";
  return lost == 0;
}

// --- One level's row -----------------------------------------------------

struct Config {
  std::size_t candidates = 1000;
  std::uint64_t seed = 0;
  const ojson* solutions = nullptr;  // the stored winning scripts, by level number
};

ojson point(P2 p) { return ojson::array({r2(p.x), r2(p.z)}); }

// Everything the report says of one level, as a JSON object; without
// `plays`, only what its layout says (for the levels not asked for, whose
// elements decide what is new and whose layouts another may repeat).
ojson measure(int level, const Config& c, std::size_t workers, bool plays, std::ostream& err) {
  Facts f;
  if (!readFacts(level, f, err)) return {};
  ojson row;
  row["level"] = level;
  static const char* kThemes[] = {"forest", "snow", "city", "desert"};
  const int theme = static_cast<int>(StaticVariables::themeOf(level));
  row["theme"] = theme >= 0 && theme < 4 ? kThemes[theme] : "";
  row["cars"] = carsText(f);
  row["ease_off"] = f.easeOff;
  row["about"] = f.about;
  ojson elements = ojson::object();
  for (auto& [name, n] : elementsOf(f)) elements[name] = n;
  row["elements"] = elements;
  ojson starts = ojson::array(), bays = ojson::array();
  for (const Mover& m : f.movers) {
    starts.push_back(point(m.start));
    bays.push_back(point(m.bay));
  }
  row["starts"] = starts;
  row["bays"] = bays;
  if (!plays) return row;

  std::vector<std::string> scripts = {straightScript(f), detourScript(f)};
  std::vector<Path> drags;
  const std::string key = std::to_string(level);
  std::string stored;
  if (c.solutions && c.solutions->contains(key)) {
    const ojson& actions = (*c.solutions)[key];
    stored = ojson{{"actions", actions}}.dump();
    drags = dragsOf(actions);
  }
  const std::vector<std::string> family = perturbed(drags);
  if (!stored.empty()) scripts.push_back(stored);
  scripts.insert(scripts.end(), family.begin(), family.end());
  std::vector<Outcome> played(scripts.size());
  if (!f.movers.empty() && !playAll(level, scripts, workers, played, err)) return {};
  row["straight"] = played[0].won;
  row["detour"] = played[1].won;
  if (!stored.empty()) {
    const Outcome& s = played[2];
    row["stored"] = s.won ? ojson{{"seconds", std::round(s.seconds * 10) / 10}, {"stars", s.stars}} : ojson("loses");
  } else {
    row["stored"] = nullptr;
  }
  int kept = 0;
  for (std::size_t k = scripts.size() - family.size(); k < scripts.size(); ++k) kept += played[k].won;
  row["forgiving"] = {{"won", kept}, {"of", family.size()}};

  // The solver as a user runs it, with this report's seed and budget.
  SolveOptions o;
  o.level = level;
  o.candidates = c.candidates;
  o.seed = c.seed;
  o.workers = static_cast<int>(workers);
  std::ostringstream sout, serr;
  const int code = solveLevel(o, sout, serr);
  const std::string said = serr.str();
  if (said.find("could not be played") != std::string::npos || said.find("not searched to the end") != std::string::npos ||
      code > 1) {
    err << said;
    return {};
  }
  const std::string mark = "won by candidate ";
  const std::size_t at = said.find(mark);
  if (code == 0 && at != std::string::npos)
    row["solver"] = std::stol(said.substr(at + mark.size()));
  else
    row["solver"] = nullptr;
  row["budget"] = c.candidates;
  return row;
}

// --- Printing ------------------------------------------------------------

std::string elementsText(const ojson& row) {
  std::string s;
  for (auto& [name, n] : row["elements"].items()) {
    if (!s.empty()) s += ", ";
    s += name;
    if (n.get<int>() > 1) s += " " + std::to_string(n.get<int>());
  }
  return s.empty() ? "-" : s;
}

// The time and stars of the stored solution: "4.7 s 3*", or in words for
// the markdown (where a star is emphasis).
std::string storedText(const ojson& row, bool words = false) {
  if (row["stored"].is_null()) return "-";
  if (row["stored"].is_string()) return "loses";
  const int stars = row["stored"]["stars"].get<int>();
  char buf[64];
  std::snprintf(buf, sizeof buf, words ? "%.1f s, %d star%s" : "%.1f s %d*%s", row["stored"]["seconds"].get<double>(),
                stars, words && stars != 1 ? "s" : "");
  return buf;
}

std::string solverText(const ojson& row) {
  return row["solver"].is_null() ? "none of " + std::to_string(row["budget"].get<int>())
                                 : std::to_string(row["solver"].get<long>());
}

std::string forgivingText(const ojson& row) {
  if (row["forgiving"]["of"].get<int>() == 0) return "-";
  return std::to_string(row["forgiving"]["won"].get<int>()) + "/" + std::to_string(row["forgiving"]["of"].get<int>());
}

const char* yes(bool won) { return won ? "wins" : "loses"; }

// The elements first met on each level, of those the ramp introduces.
std::map<int, std::vector<std::string>> introductions(const std::vector<ojson>& rows) {
  std::map<int, std::vector<std::string>> out;
  std::set<std::string> seen;
  for (const ojson& row : rows)
    for (auto& [name, n] : row["elements"].items())
      if (rampElements().count(name) && seen.insert(name).second) out[row["level"].get<int>()].push_back(name);
  return out;
}

std::string joined(const std::vector<std::string>& names, const char* sep = ", ") {
  std::string s;
  for (auto& n : names) s += (s.empty() ? "" : sep) + n;
  return s;
}

// A row measured in play; the others were read for their layout alone, to
// say what is new and which layouts repeat.
bool playedRow(const ojson& row) { return row.contains("straight"); }

// The played rows are printed; the others only say what is new.
void printTable(const std::vector<ojson>& rows, std::ostream& out) {
  std::vector<std::vector<std::string>> cells = {
      {"level", "theme", "cars", "ease", "straight", "detour", "forgiving", "solver", "stored", "new", "elements"}};
  const auto intro = introductions(rows);
  for (const ojson& row : rows) {
    if (!playedRow(row)) continue;
    const int n = row["level"].get<int>();
    auto it = intro.find(n);
    cells.push_back({std::to_string(n), row["theme"].get<std::string>(), row["cars"].get<std::string>(),
                     row["ease_off"].get<bool>() ? "yes" : "-", yes(row["straight"].get<bool>()),
                     yes(row["detour"].get<bool>()), forgivingText(row), solverText(row), storedText(row),
                     it == intro.end() ? "-" : joined(it->second), elementsText(row)});
  }
  std::vector<std::size_t> width(cells[0].size(), 0);
  for (auto& line : cells)
    for (std::size_t k = 0; k < line.size(); ++k) width[k] = std::max(width[k], line[k].size());
  for (auto& line : cells) {
    std::string s;
    for (std::size_t k = 0; k < line.size(); ++k) {
      s += line[k];
      if (k + 1 < line.size()) s += std::string(width[k] - line[k].size() + 2, ' ');
    }
    out << s << "\n";
  }
}

void printMarkdown(const std::vector<ojson>& rows, std::ostream& out) {
  out << "| level | theme | introduces or combines | cars | straight lines | detours | forgiving | solver | stored "
         "solution | first frame |\n|---|---|---|---|---|---|---|---|---|---|\n";
  const auto intro = introductions(rows);
  for (const ojson& row : rows) {
    if (!playedRow(row)) continue;
    const int n = row["level"].get<int>();
    std::string what = row["about"].get<std::string>();
    std::vector<std::string> with;
    auto it = intro.find(n);
    for (auto& [name, count] : row["elements"].items())
      if (rampElements().count(name) && (it == intro.end() || std::find(it->second.begin(), it->second.end(), name) == it->second.end()))
        with.push_back(name);
    std::string made;
    if (row["ease_off"].get<bool>()) made = "ease off";
    if (it != intro.end()) made += (made.empty() ? "" : "; ") + ("new: " + joined(it->second));
    if (!with.empty()) made += (made.empty() ? "" : "; ") + ("with: " + joined(with));
    if (!made.empty()) what += (what.empty() ? "" : " (") + made + (what.empty() ? "" : ")");
    if (what.empty()) what = "-";
    for (char& ch : what)
      if (ch == '|' || ch == '\n') ch = ch == '|' ? '/' : ' ';
    char pic[16];
    std::snprintf(pic, sizeof pic, "%02d", n);
    out << "| " << n << " | " << row["theme"].get<std::string>() << " | " << what << " | " << row["cars"].get<std::string>()
        << " | " << yes(row["straight"].get<bool>()) << " | " << yes(row["detour"].get<bool>()) << " | "
        << forgivingText(row) << " | " << solverText(row) << " | " << storedText(row, true) << " | ![level " << n
        << "](levels/level" << pic << ".png) |\n";
  }
}

// --- The ramp checks -----------------------------------------------------

// How hard a level is by the report: the share of the forgiveness family
// that wins, and the solver's candidates (an unsolved level counts as one
// past the budget).
double forgivingShare(const ojson& row) {
  const int of = row["forgiving"]["of"].get<int>();
  return of ? static_cast<double>(row["forgiving"]["won"].get<int>()) / of : 1.0;
}
double solverCost(const ojson& row) {
  return row["solver"].is_null() ? row["budget"].get<double>() + 1 : row["solver"].get<double>();
}

// The checks of the played rows; the others count for what is new and for
// the layouts that repeat.
std::vector<std::string> rampFindings(const std::vector<ojson>& rows) {
  std::vector<std::string> out;
  auto pts = [](const ojson& list) {
    std::vector<P2> v;
    for (auto& p : list) v.push_back({p[0].get<double>(), p[1].get<double>()});
    return v;
  };
  // The same layout: as many cars, and each car's start and bay within a unit
  // of one car's of the other level, whichever car of it.
  for (std::size_t a = 0; a < rows.size(); ++a)
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      if (!playedRow(rows[a]) && !playedRow(rows[b])) continue;
      const auto sa = pts(rows[a]["starts"]), ba = pts(rows[a]["bays"]);
      const auto sb = pts(rows[b]["starts"]), bb = pts(rows[b]["bays"]);
      if (sa.size() != sb.size() || sa.empty()) continue;
      // A level flipped left to right is the same puzzle too.
      auto matches = [&](double flip) {
        auto m = [flip](P2 p) { return P2{p.x * flip, p.z}; };
        std::vector<std::size_t> perm(sa.size());
        for (std::size_t k = 0; k < perm.size(); ++k) perm[k] = k;
        do {
          bool all = true;
          for (std::size_t k = 0; all && k < perm.size(); ++k)
            all = len(sa[k] - m(sb[perm[k]])) <= kSameLayout && len(ba[k] - m(bb[perm[k]])) <= kSameLayout;
          if (all) return true;
        } while (std::next_permutation(perm.begin(), perm.end()));
        return false;
      };
      const std::string both =
          "levels " + std::to_string(rows[a]["level"].get<int>()) + " and " + std::to_string(rows[b]["level"].get<int>());
      if (matches(1))
        out.push_back(both + ": the same layout (every start and bay within a unit of the other's)");
      else if (matches(-1))
        out.push_back(both + ": the same layout mirrored (every start and bay within a unit of the other's, flipped)");
    }
  // Straight lines win only on an ease-off after the first five levels, and
  // on at most one level in ten.
  std::vector<ojson> played;
  std::set<int> playedLevels;
  for (const ojson& row : rows)
    if (playedRow(row)) {
      played.push_back(row);
      playedLevels.insert(row["level"].get<int>());
    }
  std::map<int, std::vector<int>> easyByTen;
  for (const ojson& row : played) {
    const int n = row["level"].get<int>();
    if (n <= 5 || !row["straight"].get<bool>()) continue;
    easyByTen[(n - 1) / 10].push_back(n);
    if (!row["ease_off"].get<bool>())
      out.push_back("level " + std::to_string(n) + ": straight lines win, and it is not marked as an ease-off");
  }
  for (auto& [ten, levels] : easyByTen)
    if (levels.size() > 1) {
      std::vector<std::string> names;
      for (int n : levels) names.push_back(std::to_string(n));
      out.push_back("levels " + std::to_string(ten * 10 + 1) + "-" + std::to_string(ten * 10 + 10) +
                    ": straight lines win on " + std::to_string(levels.size()) + " levels (" + joined(names) +
                    "), more than one in ten");
    }
  // Every element arrives on its own.
  for (auto& [level, names] : introductions(rows))
    if (names.size() > 1 && playedLevels.count(level))
      out.push_back("level " + std::to_string(level) + ": introduces " + joined(names) + " together");
  // The last ten are the hardest band of ten: a smaller share of winning
  // changes than any other ten, and no fewer solver candidates. The solver
  // plans before it plays and wins most levels with its first plan, so a band
  // counts as needing more only when its mean is a whole candidate more: one
  // level that takes a second plan is no harder band.
  std::map<int, std::pair<double, double>> band;  // mean share, mean cost
  std::map<int, int> counts;
  for (const ojson& row : played) {
    const int b = (row["level"].get<int>() - 1) / 10;
    band[b].first += forgivingShare(row);
    band[b].second += solverCost(row);
    ++counts[b];
  }
  for (auto& [b, v] : band) v = {v.first / counts[b], v.second / counts[b]};
  if (band.count(4)) {
    auto name = [](int b) { return std::to_string(b * 10 + 1) + "-" + std::to_string(b * 10 + 10); };
    char buf[256];
    for (auto& [b, v] : band) {
      if (b == 4) continue;
      if (v.first <= band[4].first) {
        std::snprintf(buf, sizeof buf, "levels 41-50: %.0f%% of the changed plans win, against %.0f%% on levels %s",
                      band[4].first * 100, v.first * 100, name(b).c_str());
        out.push_back(buf);
      }
      if (v.second >= band[4].second + 1.0) {
        std::snprintf(buf, sizeof buf, "levels 41-50: the solver needs %.1f candidates, against %.1f on levels %s",
                      band[4].second, v.second, name(b).c_str());
        out.push_back(buf);
      }
    }
  }
  return out;
}

}  // namespace

int levelReport(const ReportOptions& o, std::ostream& out, std::ostream& err) {
  const std::string command = o.level ? "rate" : "levels";
  // The cores this process may run on (a `taskset` counts).
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
  if (o.jobs && (*o.jobs < 1 || *o.jobs > cores)) {
    err << "bayline " << command << ": --jobs must be between 1 and " << cores << ", not " << *o.jobs << "\n";
    return 2;
  }
  if (o.candidates < 1 || o.candidates > 100000) {
    err << "bayline " << command << ": --candidates must be between 1 and 100000, not " << o.candidates << "\n";
    return 2;
  }
  const int count = levelCount(err);
  for (auto [name, level] : {std::pair{"level", o.level}, std::pair{"from", o.from}, std::pair{"to", o.to}})
    if (level && count >= 0 && (*level < 1 || *level > count)) {
      err << "bayline " << command << ": --" << name << " must be between 1 and " << count << ", not " << *level << "\n";
      return 2;
    }
  if (count < 0) return 1;
  const int first = o.from.value_or(1), last = o.to.value_or(count);
  if (first > last) {
    err << "bayline " << command << ": --from " << first << " comes after --to " << last << "\n";
    return 2;
  }

  ojson solutions;
  if (!o.solutions.empty()) {
    std::ifstream in(o.solutions);
    if (!in) {
      err << "bayline " << command << ": cannot read the stored solutions " << o.solutions << "\n";
      return 2;
    }
    try {
      solutions = ojson::parse(in)["levels"];
      if (!solutions.is_object()) throw std::runtime_error("no levels");
      for (auto& [n, actions] : solutions.items())
        if (!actions.is_array()) throw std::runtime_error("level " + n);
    } catch (const std::exception&) {
      err << o.solutions << ": $.levels: expected an object of input scripts' actions by level number\n";
      return 1;
    }
  }
  Config c;
  c.candidates = o.candidates;
  c.seed = o.seed;
  c.solutions = o.solutions.empty() ? nullptr : &solutions;

  // Every level up to the last asked for is read, so that what a level
  // brings first is known (for one level, every level: its layout may repeat
  // a later one's); only those asked for are played.
  std::vector<int> levels;
  const int from = o.level.value_or(first), to = o.level.value_or(last);
  for (int n = 1; n <= (o.level ? count : last); ++n) levels.push_back(n);
  const auto jobs = static_cast<std::size_t>(o.jobs.value_or(cores));
  bl::Log::setCapture(false);
  bl::Screen::setSize(540, 960);
  const auto began = std::chrono::steady_clock::now();
  // One level a process; a single level has the processes for its plays.
  const std::size_t perLevel = o.level ? jobs : 1;
  const auto texts = forked(levels.size(), std::min(jobs, levels.size()), [&](std::size_t k) {
    std::ostringstream why;
    const ojson row = measure(levels[k], c, perLevel, levels[k] >= from && levels[k] <= to, why);
    return (row.is_null() ? ojson{{"error", why.str()}} : ojson{{"row", row}}).dump();
  });
  bl::Log::setCapture(true);
  std::vector<ojson> rows;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    const ojson got = texts[k] ? ojson::parse(*texts[k]) : ojson{{"error", "its process ended early\n"}};
    if (got.contains("error")) {
      err << "bayline " << command << ": level " << levels[k] << " could not be measured: "
          << got["error"].get<std::string>();
      return 1;
    }
    rows.push_back(got["row"]);
  }
  std::size_t measured = 0;
  for (const ojson& row : rows) measured += playedRow(row);
  // For the person at the terminal only: the table itself never says how long it took.
  if (!o.level) {
    char took[128];
    std::snprintf(took, sizeof took, "bayline levels: %zu levels measured in %.1f s (--jobs %zu)\n", measured,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), jobs);
    err << took;
  }
  if (o.format == "json") {
    // One level a line.
    out << "[\n";
    std::size_t left = measured;
    for (const ojson& row : rows)
      if (playedRow(row)) out << row.dump() << (--left > 0 ? ",\n" : "\n");
    out << "]\n";
  } else if (o.format == "markdown") {
    printMarkdown(rows, out);
  } else {
    printTable(rows, out);
  }
  if (!o.check) return 0;
  // Under the table, one line a finding, so that a script can pick them out.
  const auto findings = rampFindings(rows);
  out << "\nramp checks: " << (findings.empty() ? "all pass" : std::to_string(findings.size()) + " failed") << "\n";
  for (const std::string& f : findings) out << "ramp: " << f << "\n";
  return findings.empty() ? 0 : 1;
}

}  // namespace bayline
