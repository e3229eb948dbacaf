// Any bytes as a data file: checked by its "kind" against the real asset
// folder; then what passes is used as the game would use it: a scene is loaded
// into an engine and run for a few frames, a mesh recipe is built, a sound
// recipe synthesised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "fuzz/common.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/engine.hpp"
#include "platform/register.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/log.hpp"
#include "platform/core/recipe.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/mesh_builder.hpp"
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

// The file's kind, recipe and parameters as the loader keeps them (the
// parameters as JSON text); empty when it is not a JSON object.
struct Kind {
  std::string kind, recipe, params = "{}";
};
Kind kindOf(const unsigned char* data, std::size_t size) {
  Kind k;
  nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
  if (!j.is_object()) return k;
  if (auto it = j.find("kind"); it != j.end() && it->is_string()) k.kind = it->get<std::string>();
  if (auto it = j.find("recipe"); it != j.end() && it->is_string()) k.recipe = it->get<std::string>();
  if (auto it = j.find("params"); it != j.end()) k.params = it->dump();
  return k;
}

void playScene(const std::string& file) {
  bl::MemoryPrefs prefs;
  bl::Prefs::use(&prefs);
  {
    bl::Engine engine(bayline::assetDir());
    bl::addStandardSystems(engine);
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
  if (errors.empty()) {
    const Kind k = kindOf(data, size);
    if (setup.verbose) std::cerr << "passed the check as a " << k.kind << "\n";
    if (k.kind == "scene") {
      playScene(file);
    } else if (k.kind == "mesh") {
      (void)bl::buildMesh(k.recipe, k.params);
    } else if (k.kind == "audio") {
      bl::AudioClip clip;
      clip.recipe = k.recipe;
      clip.paramsJson = k.params;
      (void)bl::synthesize(clip);
    }
  }
  setup.scratch.empty();
  bl::Log::clear();
  return 0;
}
