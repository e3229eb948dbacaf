// Any bytes as an input script: parsed, and a script that parses is fed to a
// pointer for a few seconds of frames through the gameplay camera, as the
// headless runner feeds it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/input/pointer.hpp"
#include "platform/input/script.hpp"
#include "platform/render/camera.hpp"

namespace {

struct Setup {
  Setup() : engine(".") {
    bl::Log::setEcho(false);
    bl::Screen::setSize(540, 960);
    bl::GameObject& cam = engine.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition({0, 38, -22});
    cam.transform().setEulerAngles({60, 0, 0});
    cam.addComponent<bl::Camera>();
  }
  bl::Engine engine;
  bl::PointerSystem pointer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  const std::string text(reinterpret_cast<const char*>(data), size);
  bl::InputScript script;
  std::vector<bl::LoadError> errors;
  const bool ok = bl::InputScript::parse(text, "fuzz.json", script, errors);
  for (const bl::LoadError& e : errors) (void)e.format();
  if (ok) {
    // Five seconds of frames, then one far-off moment that every action is due by.
    for (int frame = 0; frame <= 300; ++frame) {
      script.feed(setup.pointer, frame / 60.0);
      setup.pointer.sampleInput();
    }
    script.feed(setup.pointer, 1e9);
    setup.pointer.sampleInput();
  }
  bl::Log::clear();
  return 0;
}
