#pragma once
// Test components: they write what happens to them into a shared journal.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/events.hpp"
#include "platform/core/log.hpp"
#include "platform/physics/physics.hpp"
#include "platform/register.hpp"

namespace test {

std::vector<std::string>& journal();
void note(const std::string& s);

// Records every lifecycle moment as "NAME.moment".
class Probe : public bl::Component {
  BL_COMPONENT(Probe)
 public:
  std::string label = "p";
  int number = 0;
  float speed = 1.5f;
  bool flag = false;
  bl::Vec3 offset{};
  bl::Color tint{};
  std::vector<int> numbers;
  bl::Ref<bl::GameObject> other;
  bl::Ref<bl::Transform> marker;
  bl::Ref<Probe> partner;
  std::vector<bl::Ref<bl::GameObject>> items;
  bl::EventList onPoke;
  enum class Mode { Idle, Busy, Done } mode = Mode::Idle;

  // Set by tests: what to do inside a moment (not designer fields).
  std::function<void(Probe&)> onStart, onUpdate;
  int updates = 0;

  void awake() override { note(label + ".awake"); }
  void onEnable() override { note(label + ".enable"); }
  void onDisable() override { note(label + ".disable"); }
  void start() override;
  void fixedUpdate() override { note(label + ".fixed"); }
  void update() override;
  void lateUpdate() override { note(label + ".late"); }
  void onDestroy() override { note(label + ".destroy"); }
  void onContactStart(const bl::Contact& c) override { note(label + ".contact+ " + c.tag); }
  void onContactEnd(const bl::Contact& c) override { note(label + ".contact- " + c.tag); }
  void onTriggerEnter(const bl::TriggerContact& c) override { note(label + ".trigger " + c.tag); }

  void Ping() { note(label + ".Ping"); }
  void Pong() { note(label + ".Pong"); }
  void SetSpeed(float v) {
    speed = v;
    note(label + ".SetSpeed " + std::to_string(v));
  }
  void SetNumber(int n) {
    number = n;
    note(label + ".SetNumber " + std::to_string(n));
  }
};

// An engine with the systems every game session runs (bl::addStandardSystems):
// physics, pointer, interface, tweens, silent sound and a recording device.
class StandardEngine : public bl::Engine {
 public:
  explicit StandardEngine(std::string assetDir) : bl::Engine(std::move(assetDir)) { bl::addStandardSystems(*this); }
};

// Makes a live object with a Probe labelled `label`.
Probe& makeProbe(bl::Engine& e, const std::string& label, bl::Transform* parent = nullptr);
void registerTestTypes();

// Frames of 1/60 s.
void frames(bl::Engine& e, int n);
constexpr float kFrame = 1.0f / 60.0f;

}  // namespace test
