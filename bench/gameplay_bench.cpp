// A three-car level played headless with its winning drags: the first 6 s
// (the drive), and a whole 600 s run as `bayline run` plays it, most of it the
// level-complete page left open. Goal of the long run: at least 5,000 times
// real time on one core (`x_real_time`, and `of_goal` above 1 meets it).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/session.hpp"
#include "level/game_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/register.hpp"
#include "platform/core/log.hpp"
#include "platform/input/pointer.hpp"
#include "platform/input/script.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"
#include "progress/static_variables.hpp"

namespace {

// Level numbers are string keys in the file, so 3 is looked up as "3". The list found there is
// wrapped as an object with a single `actions` member, the text later given to InputScript::parse.
// A level missing from the file yields a null `actions`, not an exception.
std::string solutionOf(int level) {
  std::ifstream in(BAYLINE_SOLUTIONS);
  return nlohmann::json({{"actions", nlohmann::json::parse(in)["levels"][std::to_string(level)]}}).dump();
}

void BM_PlayThreeCarLevel(benchmark::State& state) {
  bayline::registerAllTypes();
  bl::Log::setCapture(false);
  bl::Screen::setSize(540, 960);
  const std::string script = solutionOf(3);
  // Six simulated seconds, 360 frames; the win is read after the last one, so the drags must
  // finish the level within them.
  constexpr int kFrames = 6 * 60;
  bool won = true;
  for (auto _ : state) {
    state.PauseTiming();  // the scene load is measured elsewhere; this is the play
    bl::MemoryPrefs store;
    bl::Prefs::use(&store);
    StaticVariables::_iSelectedLevel(3);
    bl::Engine engine(bayline::assetDir());
    bl::addStandardSystems(engine);
    engine.loadBuildList();
    engine.loadSceneNow(engine.findScene("gameplay")->buildIndex);
    bl::InputScript input;
    std::vector<bl::LoadError> errors;
    bl::InputScript::parse(script, "solution", input, errors);
    // The feeder holds `input` and `engine` by reference, so it may run only while both locals
    // live.
    engine.system<bl::PointerSystem>()->setFeeder([&](bl::PointerSystem& p) { input.feed(p, engine.realTime()); });
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) engine.frame(1.0f / 60);
    state.PauseTiming();
    // One lost run keeps `won` false for good, whatever later runs do.
    won &= GameManager::_instance->m_GameState == GameManager::e_GameState::LC;
    // `store` dies with this iteration, so the preferences must let go of it first.
    bl::Prefs::use(nullptr);
    state.ResumeTiming();
  }
  if (!won) state.SkipWithError("the level was not completed");
  // Each iteration adds 360 / 60 = 6 simulated seconds; kIsRate divides the sum by the measured
  // time.
  state.counters["sim_s_per_wall_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / 60.0, benchmark::Counter::kIsRate);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes, as the peak of the whole process, scene loading included.
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PlayThreeCarLevel)->Unit(benchmark::kMillisecond);

constexpr double kGoalTimesRealTime = 5000;

void BM_HeadlessLevel600s(benchmark::State& state) {
  bayline::registerAllTypes();
  bl::Log::setCapture(true);
  bl::Screen::setSize(540, 960);
  const std::string script = solutionOf(3);
  constexpr long kFrames = 600 * 60;
  bool won = true;
  for (auto _ : state) {
    // The whole run, its start included, as `bayline run --fresh` makes it.
    bl::Log::clear();
    bayline::Session session;
    session.levelCount("gameplay", std::cerr);
    session.useStore(std::make_unique<bl::MemoryPrefs>());
    session.start({"gameplay", 3, 0});
    bl::InputScript input;
    std::vector<bl::LoadError> errors;
    bl::InputScript::parse(script, "solution", input, errors);
    session.follow(std::move(input));
    for (long f = 0; f < kFrames; ++f) session.tick(1.0 / 60);
    won &= GameManager::_instance && GameManager::_instance->m_GameState == GameManager::e_GameState::LC;
  }
  if (!won) state.SkipWithError("the level was not completed");
  const double perSecond = static_cast<double>(state.iterations()) * kFrames / 60.0;
  state.counters["x_real_time"] = benchmark::Counter(perSecond, benchmark::Counter::kIsRate);
  state.counters["of_goal"] = benchmark::Counter(perSecond / kGoalTimesRealTime, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessLevel600s)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
