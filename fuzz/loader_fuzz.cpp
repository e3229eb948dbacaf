// Any bytes as a data file: checked by its "kind" against the real asset
// folder, and a scene that passes is loaded into an engine and run for a few
// frames, as the game would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "fuzz/common.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"

namespace {

struct Setup {
  Setup() {
    bayline::registerAllTypes();
    // BAYLINE_FUZZ_VERBOSE=1 when running one input by hand: the errors and the log are printed.
    verbose = std::getenv("BAYLINE_FUZZ_VERBOSE") != nullptr;
    bl::Log::setEcho(verbose);
    bl::Screen::setSize(540, 960);
  }
  bool verbose = false;
  fuzz::Scratch scratch;
  // Prefabs and assets of the real folder are loaded once and shared by every input.
  bl::AssetStore store{bayline::assetDir()};
};

bool isScene(const unsigned char* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  return text.find("\"scene\"") != std::string::npos;
}

void playScene(const std::string& file) {
  bl::MemoryPrefs prefs;
  bl::Prefs::use(&prefs);
  {
    bl::Engine engine(bayline::assetDir());
    std::vector<bl::LoadError> errors;
    auto roots = bl::loadSceneFile(file, engine.assets(), errors);
    for (auto& root : roots) engine.adopt(std::move(root));
    for (int i = 0; i < 3; ++i) engine.frame(1.0f / 60);
  }
  bl::Prefs::use(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setup setup;
  bl::Log::clear();
  const std::string file = setup.scratch.write("input.json", data, size);
  std::vector<bl::LoadError> errors = bl::checkFile(file, setup.store);
  for (const bl::LoadError& e : errors) {
    const std::string line = e.format();
    if (setup.verbose) std::cerr << line << "\n";
  }
  if (errors.empty() && isScene(data, size)) {
    if (setup.verbose) std::cerr << "playing the scene\n";
    playScene(file);
  }
  setup.scratch.empty();
  bl::Log::clear();
  return 0;
}
