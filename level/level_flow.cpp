#include "level/level_flow.hpp"

#include <algorithm>
#include <cctype>

#include "platform/core/log.hpp"
#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

void LevelFlow::carParked(const std::string& car) {
  ++parked;
  publish({LevelEvent::Kind::CarParked, car, parked});
}

void LevelFlow::carLeft(const std::string& car) {
  --parked;
  publish({LevelEvent::Kind::CarLeft, car, parked});
}

void LevelFlow::addCar(bl::Component& car, std::function<bool()> atRest) {
  cars_.emplace_back(bl::Ref<bl::Component>(&car), std::move(atRest));
}

bool LevelFlow::allAtRest() const {
  for (const auto& [car, atRest] : cars_)
    if (car && !car->isDestroying() && !atRest()) return false;
  return true;
}

// The count starts from a stored number ("Coins - "), which may be any int.
void LevelFlow::coinCollected() { setCoins(saturatingAdd(coins, 1)); }

void LevelFlow::setCoins(int value) {
  coins = value;
  publish({LevelEvent::Kind::CoinsChanged, {}, coins});
}

bool LevelFlow::fail(FailCause why, std::string line, float pageDelay, bool whateverState) {
  if (!whateverState && !playing()) return false;
  state = LevelState::LF;
  if (cause == FailCause::None) {
    cause = why;
    reason = std::move(line);
  }
  bl::Log::error("----- Can Call LFFFFFFFF");
  LevelEvent e{LevelEvent::Kind::Failed};
  e.cause = why;
  e.delay = pageDelay;
  publish(std::move(e));
  return true;
}

void LevelFlow::tell(std::string line) {
  // A line starts with a capital, whatever name it starts with.
  if (!line.empty()) line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  LevelEvent e{LevelEvent::Kind::Notice};
  e.text = std::move(line);
  publish(std::move(e));
}

bool LevelFlow::checkCompletion() {
  if (parked != bays || parked <= 0 || settled) return false;
  // A car counted on its way through its bay has not parked yet: the count
  // stands only once every car is at rest.
  if (!allAtRest()) return false;
  settled = true;
  if (!playing()) return false;  // failed first: no completion in this attempt
  state = LevelState::LC;
  publish({LevelEvent::Kind::Won});
  return true;
}

void LevelFlow::listen(bl::Component& owner, Listener fn) {
  listeners_.emplace_back(bl::Ref<bl::Component>(&owner), std::move(fn));
}

void LevelFlow::deliver() {
  if (pending_.empty()) return;
  const std::vector<LevelEvent> now = std::move(pending_);
  pending_.clear();
  for (const LevelEvent& e : now) {
    // By index: a listener may add listeners.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
      bl::Component* owner = listeners_[i].first.get();
      if (owner && !owner->isDestroying()) {
        const Listener fn = listeners_[i].second;
        fn(e);
      }
    }
  }
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return !l.first; }),
                   listeners_.end());
}

// ---- colours ----

namespace {
struct NamedColour {
  const char* name;
  bl::Color colour;
};
// The colours the cars come in, by the name a player would use.
constexpr NamedColour kColourNames[] = {
    {"blue", {0.16f, 0.55f, 0.95f}},   {"red", {0.95f, 0.35f, 0.25f}},   {"yellow", {0.98f, 0.78f, 0.15f}},
    {"green", {0.35f, 0.8f, 0.4f}},    {"purple", {0.65f, 0.4f, 0.9f}},  {"pink", {0.95f, 0.55f, 0.75f}},
    {"teal", {0.2f, 0.8f, 0.8f}},      {"orange", {0.95f, 0.6f, 0.2f}},  {"silver", {0.85f, 0.85f, 0.88f}},
    {"black", {0.2f, 0.22f, 0.28f}},   {"olive", {0.55f, 0.75f, 0.25f}}, {"crimson", {0.75f, 0.2f, 0.35f}},
    {"navy", {0.3f, 0.4f, 0.85f}},     {"white", {1, 1, 1}},
};
const char* nearestName(bl::Color c) {
  const NamedColour* best = &kColourNames[0];
  float bestDistance = 1e9f;
  for (const NamedColour& n : kColourNames) {
    const float dr = c.r - n.colour.r, dg = c.g - n.colour.g, db = c.b - n.colour.b;
    const float d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = &n;
    }
  }
  return best->name;
}
}  // namespace

const bl::Color* LevelFlow::colourOf(const std::string& tag) const {
  auto it = carColours_.find(tag);
  return it == carColours_.end() ? nullptr : &it->second;
}

std::string LevelFlow::colourName(const std::string& tag) const {
  if (const bl::Color* c = colourOf(tag)) return nearestName(*c);
  return tag == "car1" ? "blue" : tag == "car2" ? "red" : tag == "car3" ? "yellow" : "";
}

namespace {
// The fourth car stands parked in a level, with no bay and no colour of its
// own: players know it as the parked car.
constexpr const char* kParkedCar = "the parked car";
}  // namespace

std::string LevelFlow::carShort(const std::string& tag, bool truck) const {
  const std::string colour = colourName(tag), what = truck ? "truck" : "car";
  if (colour.empty() && tag == "car4") return kParkedCar;
  return colour.empty() ? "a " + what : "the " + colour + " " + what;
}

std::string LevelFlow::carCalled(const std::string& tag, bool truck) const {
  const std::string colour = colourName(tag), what = truck ? "truck" : "car";
  if (colour.empty() && tag == "car4") return kParkedCar;
  return colour.empty() ? "a " + what : "the " + what + " on the " + colour + " path";
}

// ---- progression ----

PlayerProgress advance(PlayerProgress p, int levels, ProgressStep step, int level) {
  switch (step) {
    case ProgressStep::Win:
      // Only the level the game goes on from opens the next; the last opens none.
      if (level == p.unlocked && level < levels) p.unlocked = level + 1;
      break;
    case ProgressStep::Next:
      // After the last level the game starts again at level 1.
      if (p.selected >= levels) p.unlocked = 1;
      p.selected = p.unlocked;
      break;
    case ProgressStep::Skip:
      // A skip moves on only from the level the game goes on from.
      if (level < p.unlocked) return p;
      p.unlocked = p.unlocked + 1 > levels ? 1 : p.unlocked + 1;
      p.selected = p.unlocked;
      break;
    case ProgressStep::Replay:
      if (level < 1 || level > levels || level > p.highest) return p;
      p.selected = level;
      break;
  }
  p.highest = std::max(p.highest, p.unlocked);
  return p;
}

PlayerProgress storedProgress() {
  return {StaticVariables::_iSelectedLevel(), StaticVariables::_iUnlockedLevels(), StaticVariables::_iHighestLevel()};
}

void storeProgress(ProgressStep step, const PlayerProgress& before, const PlayerProgress& after) {
  if (after.unlocked != before.unlocked) StaticVariables::_iUnlockedLevels(after.unlocked);
  // The next-level button and the level select write the level they load,
  // changed or not; a skip only when it moved on.
  const bool picks = step == ProgressStep::Next || step == ProgressStep::Replay;
  if (picks || (step == ProgressStep::Skip && after != before)) StaticVariables::_iSelectedLevel(after.selected);
}

PlayerProgress applyProgress(int levels, ProgressStep step, int level) {
  const PlayerProgress before = storedProgress();
  const PlayerProgress after = advance(before, levels, step, level);
  storeProgress(step, before, after);
  return after;
}
