/*
 * Turns a JSON script of timed pointer actions into press, move and release calls on a
 * PointerSystem. Parsing checks the text against fixed limits, gathers errors with their JSON
 * paths, and keeps the actions sorted by time only when there were none. After that, feed is
 * called frame by frame with the run's time and plays what is due. Two things carry over between
 * those calls: a drag under way, followed along its ground polyline, and a tap that still owes its
 * release. A tap finds its element through the resolver the owner has set.
 */
#include "platform/input/script.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>

#include "platform/core/files.hpp"
#include "platform/core/log.hpp"
#include "platform/input/pointer.hpp"
#include "platform/render/camera.hpp"

namespace bl {

using json = nlohmann::json;

namespace {

// Limits that keep a script's cost in proportion to what a test can mean:
// a run is at most a day long, a screen or a level far smaller than the
// coordinate bound, and a drawn path needs nowhere near that many points.
constexpr double kLatestAt = 86400;
constexpr double kLargestCoordinate = 100000;
constexpr std::size_t kMaxActions = 10000;
constexpr std::size_t kMaxDragPoints = 10000;
constexpr int kMaxDepth = 32;  // a script nests 6 deep
constexpr std::size_t kMaxErrorsListed = 20;
constexpr std::size_t kMaxNameLength = 256;
// A tap on a missing name lists what there is, up to this many names.
constexpr std::size_t kMaxNamesListed = 100;

// Finite and within the coordinate bound; a float cannot hold 1e300.
bool readPoint(const json& v, float& a, float& b) {
  // The array and size tests come before the indexing. On failure a and b stay unset, so a caller
  // may use them only after true.
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  const double x = v[0].get<double>(), y = v[1].get<double>();
  if (!(std::fabs(x) <= kLargestCoordinate && std::fabs(y) <= kLargestCoordinate)) return false;
  a = static_cast<float>(x);
  b = static_cast<float>(y);
  return true;
}

// Both ends count as valid. The type test must come first, since get<double>() throws on a string
// or an object.
bool secondsIn(const json& v) {
  if (!v.is_number()) return false;
  const double s = v.get<double>();
  return s >= 0 && s <= kLatestAt;
}

// How deep arrays and objects nest, strings skipped; the scan stops as soon
// as it passes `limit`, so that what the parser gets is shallow.
int nestingDepth(const std::string& text, int limit) {
  // Brackets are counted, not matched; the parser reports mismatches. For {"actions": [{"drag":
  // {"ground": [[1, 2]]}}]} the depth climbs to 6.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Steps over the escaped character, so that \" does not end the string and let brackets
      // inside it count.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// ".key" for a plain key, ["k\ney"] for any other, so that one error stays one line.
std::string member(const std::string& path, const std::string& key) {
  const bool plain = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (plain) return path + "." + key;
  return path + "[" + json(key).dump(-1, ' ', false, json::error_handler_t::replace) + "]";
}

// The same key twice in one object: the parser keeps the last one, so the
// file would mean something else than it seems to. Reported at the second
// one's JSON path, as the parse goes.
template <class Fail>
json::parser_callback_t duplicateKeyCheck(Fail& fail) {
  // One entry for each container still open; path is the container's own place, and keys holds the
  // names seen in it so far.
  struct Open {
    bool object;
    std::string path;
    std::set<std::string> keys;
    std::string key;        // of an object: the member being read
    std::size_t index = 0;  // of an array: the element being read
  };
  // Shared, because the callback outlives this function and copies of it must work on one stack.
  // The caller's fail is held by reference and has to live until the parse ends.
  auto open = std::make_shared<std::vector<Open>>();
  return [open, &fail](int, json::parse_event_t event, json& parsed) {
    std::vector<Open>& stack = *open;
    auto here = [&] {
      if (stack.empty()) return std::string("$");
      const Open& o = stack.back();
      return o.object ? member(o.path, o.key) : o.path + "[" + std::to_string(o.index) + "]";
    };
    auto done = [&] {
      // Only arrays count their elements; in an object the next key event sets the place.
      if (!stack.empty() && !stack.back().object) ++stack.back().index;
    };
    switch (event) {
      // here() runs before the push, so it names the new container within its parent. In
      // {"actions": [{"at": 1, "at": 2}]} the paths grow as $, $.actions, $.actions[0], and the
      // repeat is reported at $.actions[0].at.
      case json::parse_event_t::object_start: stack.push_back({true, here(), {}, {}}); break;
      case json::parse_event_t::array_start: stack.push_back({false, here(), {}, {}}); break;
      case json::parse_event_t::key: {
        Open& o = stack.back();
        o.key = parsed.get<std::string>();
        if (!o.keys.insert(o.key).second)
          fail(member(o.path, o.key), "this key is given twice in one object; give each key once");
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The pop comes first: the index that done() advances belongs to the parent, whose element
        // has just ended.
        stack.pop_back();
        done();
        break;
      case json::parse_event_t::value: done(); break;
    }
    // False would make the parser drop the value; this callback only watches.
    return true;
  };
}

// 10081 as "10,081".
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes wherever a multiple of three digits remains: 10081 has five, so only i = 2 gets
    // one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

bool InputScript::parse(const std::string& text, const std::string& file, InputScript& out,
                        std::vector<LoadError>& errors) {
  // The list may already hold errors of other files, so both the cap and the final verdict count
  // from here.
  const std::size_t before = errors.size();
  std::size_t unlisted = 0;
  auto fail = [&](std::string path, std::string msg) {
    if (errors.size() - before < kMaxErrorsListed)
      errors.push_back({file, std::move(path), std::move(msg)});
    else
      ++unlisted;
  };
  // A script object used before starts afresh. drag_ points into actions_, so it must not survive
  // the clearing; resolver_ is left as it was.
  out.actions_.clear();
  out.next_ = 0;
  out.drag_ = nullptr;
  out.releaseTap_ = false;
  out.failures_ = 0;
  out.file_ = file;
  if (nestingDepth(text, kMaxDepth) > kMaxDepth) {
    fail("$", "arrays and objects nest more than " + std::to_string(kMaxDepth) + " deep; a script needs 6");
    return false;
  }
  json root;
  try {
    root = json::parse(text, duplicateKeyCheck(fail));
  } catch (const json::exception& e) {  // a syntax error, or a number too large for a double
    fail("$", std::string("not valid JSON: ") + e.what());
    return false;
  }
  // The order matters: operator[] throws on a value that is no object, and would insert a null for
  // a missing key.
  if (!root.is_object() || !root.contains("actions") || !root["actions"].is_array()) {
    fail("$.actions", "expected {\"actions\": [...]}");
    return false;
  }
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "actions") fail(member("$", it.key()), "unknown key; a script has only \"actions\"");
  const json& list = root["actions"];
  if (list.size() > kMaxActions) {
    fail("$.actions", "at most " + std::to_string(kMaxActions) + " actions, not " + std::to_string(list.size()));
    return false;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string p = "$.actions[" + std::to_string(i) + "]";
    const json& a = list[i];
    if (!a.is_object() || !a.contains("at") || !secondsIn(a["at"])) {
      fail(p + ".at", "every action needs \"at\": seconds from the start, from 0 to 86400");
      // Without a valid time the action's other keys go unchecked.
      continue;
    }
    Action act;
    act.at = a["at"].get<double>();
    // Kept because the sort below moves actions away from their place in the file.
    act.index = i;
    // Counts every key but "at", unknown ones too: an action with a tap and a misspelt key gets an
    // error for the key and another for the count.
    int kinds = 0;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const std::string& k = it.key();
      if (k == "at") continue;
      ++kinds;
      if (k == "press" || k == "move") {
        act.kind = k == "press" ? Action::Kind::Press : Action::Kind::Move;
        if (!readPoint(it.value(), act.screen.x, act.screen.y))
          fail(p + "." + k, "expected a screen point [X, Y] in pixels, each from -100000 to 100000");
      } else if (k == "release") {
        act.kind = Action::Kind::Release;
        if (it.value() != true) fail(p + ".release", "expected true");
      } else if (k == "drag") {
        act.kind = Action::Kind::Drag;
        const json& d = it.value();
        // An empty ground list is refused here because feed() takes its front and back unasked.
        if (!d.is_object() || !d.contains("ground") || !d["ground"].is_array() || d["ground"].empty() ||
            !d.contains("seconds") || !secondsIn(d["seconds"])) {
          fail(p + ".drag", "expected {\"ground\": [[X, Z], ...] (one point or more), \"seconds\": S (0 to 86400)}");
          // Goes on to the action's next key, not to the next action.
          continue;
        }
        for (auto dk = d.begin(); dk != d.end(); ++dk)
          if (dk.key() != "ground" && dk.key() != "seconds")
            fail(member(p + ".drag", dk.key()), "unknown key; a drag has \"ground\" and \"seconds\"");
        act.seconds = d["seconds"].get<double>();
        const json& ground = d["ground"];
        if (ground.size() > kMaxDragPoints) {
          fail(p + ".drag.ground", "at most " + std::to_string(kMaxDragPoints) + " points, not " +
                                       std::to_string(ground.size()));
          continue;
        }
        for (std::size_t j = 0; j < ground.size(); ++j) {
          float x, z;
          if (!readPoint(ground[j], x, z))
            fail(p + ".drag.ground[" + std::to_string(j) + "]",
                 "expected a ground point [X, Z], each from -100000 to 100000");
          else
            act.ground.push_back({x, 0, z});
        }
      } else if (k == "tap") {
        act.kind = Action::Kind::Tap;
        const json& v = it.value();
        if (!v.is_string() || v.get_ref<const std::string&>().empty() ||
            v.get_ref<const std::string&>().size() > kMaxNameLength)
          fail(p + ".tap", "expected the name of an interface element: a string of 1 to " +
                               std::to_string(kMaxNameLength) + " characters");
        else
          act.element = v.get<std::string>();
      } else {
        fail(member(p, k), "unknown action; expected press, move, release, drag or tap");
      }
    }
    if (kinds != 1) fail(p, "an action has \"at\" and exactly one of press, move, release, drag, tap");
    out.actions_.push_back(std::move(act));
  }
  // Added directly, as fail() is past its cap: 25 errors give 20 lines and then "... and 5 more
  // errors".
  if (unlisted > 0)
    errors.push_back({file, "$", "... and " + grouped(unlisted) + " more error" + (unlisted == 1 ? "" : "s")});
  if (errors.size() != before) {
    out.actions_.clear();  // a script with errors feeds nothing
    return false;
  }
  // feed() stops at the first action not yet due, so times must ascend. Stable, so that a press
  // and a release at the same time keep their order in the file.
  std::stable_sort(out.actions_.begin(), out.actions_.end(),
                   [](const Action& x, const Action& y) { return x.at < y.at; });
  return true;
}

bool InputScript::load(const std::string& file, InputScript& out, std::vector<LoadError>& errors) {
  std::string text, why;
  if (!readFileLimited(file, kMaxScriptFileBytes, text, why)) {
    errors.push_back({file, "$", why});
    return false;
  }
  return parse(text, file, out, errors);
}

// Needs at least one point. Through (0,0,0), (3,0,0), (3,0,1) with f = 0.5 the length is 4 and
// want is 2, which lies 2/3 along the first segment, at x = 2.
Vec3 alongPolyline(const std::vector<Vec3>& pts, float f) {
  if (pts.size() == 1 || f <= 0) return pts.front();
  float total = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) total += distance(pts[i - 1], pts[i]);
  float want = std::min(f, 1.0f) * total;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    float seg = distance(pts[i - 1], pts[i]);
    // A repeated point makes a segment of length 0, which is passed over rather than divided by.
    if (want <= seg && seg > 0) return lerp(pts[i - 1], pts[i], want / seg);
    want -= seg;
  }
  // Reached when rounding leaves a little of want over, or when all points coincide.
  return pts.back();
}

namespace {
// Looks up the camera at every call, so a drag follows a camera that moves. Without one, ground x
// and z serve as pixels.
Vec2 toScreen(Vec3 ground) {
  Camera* cam = Camera::main();
  if (!cam) return {ground.x, ground.z};
  Vec3 s = cam->worldToScreenPoint(ground);
  return {s.x, s.y};
}
}  // namespace

// Success shows only in releaseTap_, which feed() reads afterwards; a failure is counted and
// logged, and presses nothing.
void InputScript::tap(PointerSystem& pointer, const Action& a) {
  Vec2 centre{};
  std::vector<std::string> names;
  if (resolver_ && resolver_(a.element, centre, names)) {
    pointer.press(centre);
    releaseTap_ = true;
    return;
  }
  ++failures_;
  std::string msg = fmt::format("{}: $.actions[{}].tap: no active interface element is named '{}' at {} s", file_,
                                a.index, a.element, a.at);
  if (!resolver_) {
    lastFailure_ = msg + "; this front end has no interface to tap";
    Log::error(lastFailure_);
    return;
  }
  std::sort(names.begin(), names.end());
  // unique drops only neighbouring repeats, hence the sort before it.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.empty()) {
    lastFailure_ = msg + "; no interface element is active";
    Log::error(lastFailure_);
    return;
  }
  msg += "; the active ones are: ";
  for (std::size_t i = 0; i < names.size() && i < kMaxNamesListed; ++i) msg += (i ? ", " : "") + names[i];
  if (names.size() > kMaxNamesListed) msg += fmt::format(" and {} more", names.size() - kMaxNamesListed);
  lastFailure_ = msg;
  Log::error(msg);
}

double InputScript::endsAt() const {
  double end = 0;
  // Looks at every action, since a long drag can outlast later ones: a drag at 1 s lasting 5 s
  // ends after a tap at 3 s. Other kinds have seconds = 0.
  for (const Action& a : actions_) end = std::max(end, a.at + a.seconds);
  return end;
}

void InputScript::feed(PointerSystem& pointer, double now) {
  // Frame times are often sums of small steps; one that falls a hair short of an action's time
  // still counts as reaching it.
  constexpr double slack = 1e-6;
  // A tap's frames are its own: a press in one, the release in the next, so
  // that the interface sees each at the element's centre.
  if (releaseTap_) {
    pointer.release();
    releaseTap_ = false;
    return;
  }
  if (drag_) {
    double end = drag_->at + drag_->seconds;
    // Ends on the exact last point, however far the previous frame got, and before actions due in
    // this frame are played.
    if (now + slack >= end) {
      pointer.move(toScreen(drag_->ground.back()));
      pointer.release();
      drag_ = nullptr;
    } else {
      // seconds is above 0 here, as a drag without duration is finished where it starts. A
      // slightly negative f, which the slack allows, gives the first point.
      float f = static_cast<float>((now - drag_->at) / drag_->seconds);
      pointer.move(toScreen(alongPolyline(drag_->ground, f)));
    }
  }
  // Catches up with everything due, so a slow frame can play several actions in one call.
  while (next_ < actions_.size() && actions_[next_].at <= now + slack) {
    const Action& a = actions_[next_++];
    switch (a.kind) {
      case Action::Kind::Press: pointer.press(a.screen); break;
      case Action::Kind::Move: pointer.move(a.screen); break;
      case Action::Kind::Release: pointer.release(); break;
      case Action::Kind::Drag:
        pointer.press(toScreen(a.ground.front()));
        // Points into actions_, which must not change until the drag ends.
        drag_ = &a;
        if (a.seconds <= 0) {
          pointer.move(toScreen(a.ground.back()));
          pointer.release();
          drag_ = nullptr;
        }
        break;
      case Action::Kind::Tap:
        tap(pointer, a);
        // A tap that pressed ends the frame, and later actions wait for its release; one that
        // failed lets the next due action run at once.
        if (releaseTap_) return;
        break;
    }
  }
}

}  // namespace bl
