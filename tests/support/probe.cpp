/*
 * Lets tests watch the engine at work through a component that writes each lifecycle moment into
 * one journal for the whole process. The type information opens its fields and operations by name,
 * and hooks let a test act inside start and update. Nothing here empties the journal, so a test
 * that compares all of it has to clear it first. When the process ends, a global object removes
 * its scratch folders.
 */
#include "tests/support/probe.hpp"

#include "art/art.hpp"

#include <unistd.h>

#include <filesystem>

// The names stand in the order of the enumerators, so a new mode needs its name at the same
// position.
BL_ENUM(test::Probe::Mode, "Idle", "Busy", "Done")

namespace test {

// Returned by reference, so callers can clear the journal as well as read it.
std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}
void note(const std::string& s) { journal().push_back(s); }

// Built once, on the first call. The hooks and the update counter are left out, as only test code
// sets or reads them.
const bl::TypeInfo& Probe::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<Probe>("Probe")
                                       .field("label", &Probe::label)
                                       .field("number", &Probe::number)
                                       .field("speed", &Probe::speed)
                                       .field("flag", &Probe::flag)
                                       .field("offset", &Probe::offset)
                                       .field("tint", &Probe::tint)
                                       .field("numbers", &Probe::numbers)
                                       .field("other", &Probe::other)
                                       .field("marker", &Probe::marker)
                                       .field("partner", &Probe::partner)
                                       .field("items", &Probe::items)
                                       .field("onPoke", &Probe::onPoke)
                                       .field("mode", &Probe::mode)
                                       .op("Ping", &Probe::Ping)
                                       .op("Pong", &Probe::Pong)
                                       .op("SetNumber", &Probe::SetNumber)
                                       .op("SetSpeed", &Probe::SetSpeed)
                                       .build();
  return info;
}

void Probe::start() {
  // Noted before the hook runs, so whatever the hook writes follows this line in the journal.
  note(label + ".start");
  if (onStart) onStart(*this);
}

void Probe::update() {
  // Counted before the hook, which therefore sees 1 during the first update.
  ++updates;
  note(label + ".update");
  if (onUpdate) onUpdate(*this);
}

Probe& makeProbe(bl::Engine& e, const std::string& label, bl::Transform* parent) {
  // Built first and brought to life after, so the label is set before awake.
  auto go = std::make_unique<bl::GameObject>(label);
  auto* p = go->addComponent<Probe>();
  p->label = label;
  // The move hands over ownership but leaves the object where it is, so p still points at its
  // probe.
  e.adopt(std::move(go), parent);
  return *p;
}

void registerTestTypes() {
  bl::registerType<Probe>();
  bl::registerPlatformTypes();
  bayline::registerArt();  // the game's recipes, which the test data files name
}

void frames(bl::Engine& e, int n) {
  for (int i = 0; i < n; ++i) e.frame(kFrame);
}

}  // namespace test

namespace {
// Tests make scratch folders named bayline-<what>-<pid> under the temporary
// folder; each test process takes its own away when it ends.
struct ScratchCleaner {
  // Runs at a normal exit; a process that is killed or aborts leaves its folders behind.
  ~ScratchCleaner() {
    namespace fs = std::filesystem;
    // The dash keeps other processes' folders out: "-123" does not match a name ending in "-4123".
    const std::string suffix = "-" + std::to_string(::getpid());
    std::error_code ec;
    for (auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
      const std::string name = e.path().filename().string();
      // The length is tested before the subtraction below, which would wrap round for a name
      // shorter than the suffix.
      if (name.rfind("bayline-", 0) == 0 && name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        fs::remove_all(e.path(), ec);
    }
  }
} g_cleaner;
}  // namespace
