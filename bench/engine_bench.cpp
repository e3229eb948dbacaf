// Costs of the engine layer: loading and starting a scene, a frame of idle
// components, scheduled calls, committed preference writes and making a level
// track (what a level's first frame spent with a sound device before tracks
// were made ahead on a worker), and the distance fields of the text atlas
// (which the first drawn frame makes), beside stb_truetype's own.
// Targets: scene of 1,000 objects under 5 ms, a frame of 1,000 idle
// components under 20 us, a committed preference write under 100 us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "art/art.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/engine.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/register.hpp"
#include "platform/render/glyph_field.hpp"

namespace {

namespace fs = std::filesystem;

// A component with a few designer fields that does nothing per frame.
class Idle : public bl::Component {
  BL_COMPONENT(Idle)
 public:
  int n = 0;
  float speed = 1;
  bl::Vec3 offset{};
  bl::Ref<bl::GameObject> other;
  void Tick() { ++n; }
};

const bl::TypeInfo& Idle::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<Idle>("Idle")
                                       .field("n", &Idle::n)
                                       .field("speed", &Idle::speed)
                                       .field("offset", &Idle::offset)
                                       .field("other", &Idle::other)
                                       .op("Tick", &Idle::Tick)
                                       .build();
  return info;
}

// An asset folder with one scene of `count` objects, each with an Idle.
std::string sceneFolder(int count) {
  fs::path dir = fs::temp_directory_path() / ("bayline-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir / "scenes");
  std::ofstream(dir / "build.json") << R"({"kind": "build", "scenes": [{"name": "big", "file": "scenes/big"}]})";
  std::ofstream scene(dir / "scenes/big.json");
  scene << R"({"kind": "scene", "objects": [)";
  for (int i = 0; i < count; ++i) {
    scene << (i ? "," : "") << R"({"id": "o)" << i << R"(", "name": "Object )" << i << R"(", "position": [)" << i
          << R"(, 0, 1], "components": [{"type": "Idle", "fields": {"n": )" << i
          << R"(, "speed": 2.5, "offset": [1, 2, 3], "other": {"ref": "o0"}}}]})";
  }
  scene << "]}";
  return dir.string();
}

void BM_LoadAndStartScene(benchmark::State& state) {
  bl::registerType<Idle>();
  std::string dir = sceneFolder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<bl::Engine>(dir);
    engine->loadBuildList();
    state.ResumeTiming();
    auto errors = engine->loadSceneNow(0);
    engine->frame(1.0f / 60);  // the first frame runs every start
    benchmark::DoNotOptimize(errors);
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadAndStartScene)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FrameOfIdleComponents(benchmark::State& state) {
  bl::registerType<Idle>();
  bl::Engine engine(sceneFolder(1));
  for (int i = 0; i < state.range(0); ++i) engine.createObject("idle").addComponent<Idle>();
  engine.frame(1.0f / 60);
  for (auto _ : state) engine.frame(1.0f / 60);
}
BENCHMARK(BM_FrameOfIdleComponents)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ScheduledCalls(benchmark::State& state) {
  bl::registerType<Idle>();
  bl::Engine engine(sceneFolder(1));
  std::vector<Idle*> targets;
  for (int i = 0; i < 100; ++i) targets.push_back(engine.createObject("t").addComponent<Idle>());
  const int calls = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Spread over a second, then run the frames that fire them all.
    for (int i = 0; i < calls; ++i) targets[static_cast<std::size_t>(i % 100)]->invoke("Tick", (i % 60) / 60.0f);
    for (int f = 0; f < 61; ++f) engine.frame(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_ScheduledCalls)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CommittedPreferenceWrite(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("bayline-bench-prefs-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto store = bl::openPrefsFile((dir / "prefs.db").string());
  int i = 0;
  for (auto _ : state) store->set("TotalCoins", ++i);
  fs::remove_all(dir);
}
BENCHMARK(BM_CommittedPreferenceWrite)->Unit(benchmark::kMicrosecond);

// One level track of each theme, made whole as its first play would.
void BM_LevelTrackSynthesis(benchmark::State& state) {
  static const bool registered = (bayline::registerSounds(), true);
  (void)registered;
  bl::AudioClip clip;
  clip.recipe = "music";
  clip.paramsJson = R"({"theme": )" + std::to_string(state.range(0)) + "}";
  for (auto _ : state) benchmark::DoNotOptimize(bl::synthesize(clip).samples.data());
}
BENCHMARK(BM_LevelTrackSynthesis)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The fields of every character the atlas holds, at its size (48 px a line,
// 6 texels either side of the edge): ours (0), stb_truetype's (1).
void BM_TextAtlasFields(benchmark::State& state) {
  std::ifstream in(BAYLINE_GENERATED_ASSETS "/fonts/dejavu-sans-bold.ttf", std::ios::binary);
  const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), {});
  stbtt_fontinfo font;
  if (ttf.empty() || !stbtt_InitFont(&font, ttf.data(), 0)) {
    state.SkipWithError("no font in the build's generated assets");
    return;
  }
  const float scale = stbtt_ScaleForPixelHeight(&font, 48);
  for (auto _ : state) {
    for (int c = 32; c < 128; ++c) {
      if (state.range(0) == 0) {
        benchmark::DoNotOptimize(bl::glyphField(font, c, scale, 6).pixels.data());
      } else {
        int w = 0, h = 0, x = 0, y = 0;
        unsigned char* field = stbtt_GetCodepointSDF(&font, scale, c, 6, 128, 128.0f / 6, &w, &h, &x, &y);
        benchmark::DoNotOptimize(field);
        stbtt_FreeSDF(field, nullptr);
      }
    }
  }
}
BENCHMARK(BM_TextAtlasFields)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
