#include "platform/input/script.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/input/pointer.hpp"
#include "platform/render/camera.hpp"

namespace bl {

using json = nlohmann::json;

namespace {
bool readPoint(const json& v, float& a, float& b) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  a = v[0].get<float>();
  b = v[1].get<float>();
  return true;
}
}  // namespace

bool InputScript::parse(const std::string& text, const std::string& file, InputScript& out,
                        std::vector<LoadError>& errors) {
  const std::size_t before = errors.size();
  auto fail = [&](std::string path, std::string msg) { errors.push_back({file, std::move(path), std::move(msg)}); };
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    fail("$", std::string("not valid JSON: ") + e.what());
    return false;
  }
  if (!root.is_object() || !root.contains("actions") || !root["actions"].is_array()) {
    fail("$.actions", "expected {\"actions\": [...]}");
    return false;
  }
  for (auto it = root.begin(); it != root.end(); ++it)
    if (it.key() != "actions") fail("$." + it.key(), "unknown key; a script has only \"actions\"");
  out.actions_.clear();
  const json& list = root["actions"];
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string p = "$.actions[" + std::to_string(i) + "]";
    const json& a = list[i];
    if (!a.is_object() || !a.contains("at") || !a["at"].is_number() || a["at"].get<double>() < 0) {
      fail(p + ".at", "every action needs \"at\": seconds from the start (0 or more)");
      continue;
    }
    Action act;
    act.at = a["at"].get<double>();
    int kinds = 0;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const std::string& k = it.key();
      if (k == "at") continue;
      ++kinds;
      if (k == "press" || k == "move") {
        act.kind = k == "press" ? Action::Kind::Press : Action::Kind::Move;
        if (!readPoint(it.value(), act.screen.x, act.screen.y))
          fail(p + "." + k, "expected a screen point [X, Y] in pixels");
      } else if (k == "release") {
        act.kind = Action::Kind::Release;
        if (it.value() != true) fail(p + ".release", "expected true");
      } else if (k == "drag") {
        act.kind = Action::Kind::Drag;
        const json& d = it.value();
        if (!d.is_object() || !d.contains("ground") || !d["ground"].is_array() || d["ground"].empty() ||
            !d.contains("seconds") || !d["seconds"].is_number() || d["seconds"].get<double>() < 0) {
          fail(p + ".drag", "expected {\"ground\": [[X, Z], ...] (one point or more), \"seconds\": S}");
          continue;
        }
        for (auto dk = d.begin(); dk != d.end(); ++dk)
          if (dk.key() != "ground" && dk.key() != "seconds")
            fail(p + ".drag." + dk.key(), "unknown key; a drag has \"ground\" and \"seconds\"");
        act.seconds = d["seconds"].get<double>();
        for (std::size_t j = 0; j < d["ground"].size(); ++j) {
          float x, z;
          if (!readPoint(d["ground"][j], x, z))
            fail(p + ".drag.ground[" + std::to_string(j) + "]", "expected a ground point [X, Z]");
          else
            act.ground.push_back({x, 0, z});
        }
      } else {
        fail(p + "." + k, "unknown action; expected press, move, release or drag");
      }
    }
    if (kinds != 1) fail(p, "an action has \"at\" and exactly one of press, move, release, drag");
    out.actions_.push_back(std::move(act));
  }
  std::stable_sort(out.actions_.begin(), out.actions_.end(),
                   [](const Action& x, const Action& y) { return x.at < y.at; });
  return errors.size() == before;
}

bool InputScript::load(const std::string& file, InputScript& out, std::vector<LoadError>& errors) {
  std::ifstream in(file);
  if (!in) {
    errors.push_back({file, "$", "cannot open the input script"});
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return parse(ss.str(), file, out, errors);
}

Vec3 alongPolyline(const std::vector<Vec3>& pts, float f) {
  if (pts.size() == 1 || f <= 0) return pts.front();
  float total = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) total += distance(pts[i - 1], pts[i]);
  float want = std::min(f, 1.0f) * total;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    float seg = distance(pts[i - 1], pts[i]);
    if (want <= seg && seg > 0) return lerp(pts[i - 1], pts[i], want / seg);
    want -= seg;
  }
  return pts.back();
}

namespace {
Vec2 toScreen(Vec3 ground) {
  Camera* cam = Camera::main();
  if (!cam) return {ground.x, ground.z};
  Vec3 s = cam->worldToScreenPoint(ground);
  return {s.x, s.y};
}
}  // namespace

void InputScript::feed(PointerSystem& pointer, double now) {
  constexpr double slack = 1e-6;
  if (drag_) {
    double end = drag_->at + drag_->seconds;
    if (now + slack >= end) {
      pointer.move(toScreen(drag_->ground.back()));
      pointer.release();
      drag_ = nullptr;
    } else {
      float f = static_cast<float>((now - drag_->at) / drag_->seconds);
      pointer.move(toScreen(alongPolyline(drag_->ground, f)));
    }
  }
  while (next_ < actions_.size() && actions_[next_].at <= now + slack) {
    const Action& a = actions_[next_++];
    switch (a.kind) {
      case Action::Kind::Press: pointer.press(a.screen); break;
      case Action::Kind::Move: pointer.move(a.screen); break;
      case Action::Kind::Release: pointer.release(); break;
      case Action::Kind::Drag:
        pointer.press(toScreen(a.ground.front()));
        drag_ = &a;
        if (a.seconds <= 0) {
          pointer.move(toScreen(a.ground.back()));
          pointer.release();
          drag_ = nullptr;
        }
        break;
    }
  }
}

}  // namespace bl
