/*
 * Turns stored level solutions into a short-lived dotted line on the ground. readHints() parses a
 * data file into polylines by level, which works once registerHintKind() has run. Show() picks one
 * polyline for the selected level and lays small line objects along it; update() counts game time
 * down and removes them. The two sides meet in dots_ and left_, where left_ matters only while
 * dots_ has entries.
 */
#include "hud/hint_path.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cars/cars.hpp"
#include "platform/core/json_view.hpp"
#include "platform/core/log.hpp"
#include "progress/static_variables.hpp"

namespace {
constexpr float kLift = 0.16f;         // over the ground, just above a drawn path
constexpr float kOnCar = 3;            // a drag starting this near a car's start is that car's
constexpr std::size_t kMaxDots = 2000;  // a very long path shows its first part

// A fault is reported with its JSON path and reading goes on with the next item, so one pass can
// report several. The result is never null, even after a failure.
std::shared_ptr<bl::Asset> readHints(const bl::JsonView& root, bl::AssetReader& r) {
  auto out = std::make_shared<HintPaths>();
  r.checkKeys(root, "$", {"kind", "levels"});
  const bl::JsonView levels = root["levels"];
  if (!levels.is_object()) {
    r.fail("$.levels", "expected an object of levels by number, each a list of drags (lists of [x, z] points)");
    return out;
  }
  for (auto it = levels.begin(); it != levels.end(); ++it) {
    const std::string key = it.key();
    const std::string p = "$.levels." + key;
    int n = 0;
    auto res = std::from_chars(key.data(), key.data() + key.size(), n);
    // from_chars stops at the first non-digit without an error, so the end pointer is checked too:
    // "12a" would otherwise pass as 12.
    if (key.empty() || res.ec != std::errc() || res.ptr != key.data() + key.size() || n < 1) {
      r.fail(p, "expected a level number from 1 as the key");
      continue;
    }
    const bl::JsonView drags = it.value();
    if (!drags.is_array() || drags.empty()) {
      r.fail(p, "expected a list of drags, each a list of [x, z] ground points");
      continue;
    }
    // Keys such as "3" and "03" give the same number, and their drags join in one list.
    auto& level = out->levels[n];
    for (std::size_t d = 0; d < drags.size(); ++d) {
      const std::string dp = p + "[" + std::to_string(d) + "]";
      const bl::JsonView pts = drags[d];
      if (!pts.is_array() || pts.size() < 2) {
        r.fail(dp, "expected a list of at least two [x, z] ground points");
        continue;
      }
      std::vector<bl::Vec2> line;
      for (std::size_t k = 0; k < pts.size(); ++k) {
        const std::string pp = dp + "[" + std::to_string(k) + "]";
        const bl::JsonView q = pts[k];
        double x = 0, z = 0;
        if (!q.is_array() || q.size() != 2) {
          r.fail(pp, "expected a point [x, z]");
          continue;
        }
        if (r.number(q[0], pp + "[0]", x, -100000, 100000) && r.number(q[1], pp + "[1]", z, -100000, 100000))
          line.push_back({static_cast<float>(x), static_cast<float>(z)});
      }
      level.push_back(std::move(line));
    }
  }
  return out;
}
}  // namespace

void registerHintKind() { bl::AssetStore::addKind(HintPaths::kAssetKind, &readHints); }

const bl::TypeInfo& HintPath::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<HintPath>("HintPath")
                                       .field("hints", &HintPath::hints)
                                       .field("material", &HintPath::material)
                                       .field("seconds", &HintPath::seconds)
                                       .field("spacing", &HintPath::spacing)
                                       .field("dotLength", &HintPath::dotLength)
                                       .field("width", &HintPath::width)
                                       .op("Show", &HintPath::Show)
                                       .build();
  return info;
}

void HintPath::clear() {
  for (auto& d : dots_)
    if (d) bl::destroy(*d);
  dots_.clear();
  left_ = 0;
}

// Clearing first makes a repeated press start afresh, and means that every early return below
// leaves no dots on show.
void HintPath::Show() {
  clear();
  std::vector<bl::LoadError> errors;
  auto asset = std::dynamic_pointer_cast<HintPaths>(bl::Engine::current().assets().asset(HintPaths::kAssetKind, hints, errors));
  for (auto& e : errors) bl::Log::error(e.format());
  if (!asset) return;
  const int level = StaticVariables::_iSelectedLevel();
  auto found = asset->levels.find(level);
  if (found == asset->levels.end()) {
    bl::Log::info("hint: no stored path for level " + std::to_string(level));
    return;
  }
  // The first drag whose car has no path yet.
  const std::vector<CarBase*> cars = bl::findObjectsOfType<CarBase>();
  const std::vector<bl::Vec2>* line = nullptr;
  for (const auto& drag : found->second) {
    CarBase* owner = nullptr;
    // Starting at the limit with a strict comparison finds the nearest car closer than 3 units;
    // one at exactly 3 does not count. The y of a stored point is world z.
    float best = kOnCar;
    for (CarBase* car : cars) {
      const bl::Vec3 s = car->car1startpos;
      const float d = std::hypot(s.x - drag.front().x, s.z - drag.front().y);
      if (d < best) {
        best = d;
        owner = car;
      }
    }
    // A drag with no car near its start is passed over, as is one whose car already has a path.
    if (owner && owner->path.empty()) {
      line = &drag;
      break;
    }
  }
  if (!line) return;
  // Dots every `spacing` along the polyline, from its first point on.
  const float step = std::max(spacing, 0.05f);
  // The step is at least 0.05, so the clamp's bounds stay in order and the loop below always
  // advances. A dash no longer than the step cannot run into the next one.
  const float dash = std::clamp(dotLength, 0.01f, step);
  float carried = 0;  // how far into the current segment the next dot starts
  for (std::size_t k = 1; k < line->size() && dots_.size() < kMaxDots; ++k) {
    const bl::Vec3 a{(*line)[k - 1].x, kLift, (*line)[k - 1].y}, b{(*line)[k].x, kLift, (*line)[k].y};
    const float segment = bl::distance(a, b);
    // A repeated point has no direction and would divide by zero; skipping it leaves `carried` as
    // it was.
    if (segment <= 0) continue;
    const bl::Vec3 dir = (b - a) * (1 / segment);
    float at = carried;
    for (; at < segment && dots_.size() < kMaxDots; at += step) {
      bl::GameObject& dot = bl::Engine::current().createObject("HintDot", &transform());
      auto* lr = dot.addComponent<bl::LineRenderer>();
      lr->material = material;
      lr->setStartWidth(width);
      lr->setEndWidth(width);
      lr->setPositionCount(2);
      lr->setPosition(0, a + dir * at);
      // A dash that would pass the corner is cut off there, not bent round it.
      lr->setPosition(1, a + dir * std::min(at + dash, segment));
      dots_.emplace_back(&dot);
    }
    // Keeps the spacing even across corners. With a step of 1 and a segment of 2.2, dots start at
    // 0, 1 and 2, `at` ends at 3, and the next segment's first dot starts 0.8 in. A segment
    // shorter than `carried` gets no dot and just uses up its length.
    carried = at - segment;
  }
  left_ = seconds;
}

void HintPath::update() {
  if (dots_.empty()) return;
  left_ -= bl::Time::deltaTime();
  if (left_ <= 0) clear();
}

std::vector<bl::LineRenderer*> HintPath::dots() const {
  std::vector<bl::LineRenderer*> out;
  // Entries without a live object or a line renderer are left out. The pointers are good only
  // until clear() destroys the dots, at the next Show() or when the time runs out.
  for (auto& d : dots_)
    if (d)
      if (auto* lr = d->getComponent<bl::LineRenderer>()) out.push_back(lr);
  return out;
}
