// `bayline run`: plays a scene headless with a fixed frame time and prints one
// JSON report. The same options give the same report, byte for byte.
#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/commands.hpp"
#include "app/interface.hpp"
#include "app/session.hpp"
#include "app/store.hpp"
#include "platform/ads/ads.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/input/script.hpp"
#include "platform/render/camera.hpp"
#include "cars/aux_behaviours.hpp"
#include "cars/cars.hpp"
#include "hud/ingame_ui.hpp"
#include "level/finish_point.hpp"
#include "level/game_manager.hpp"
#include "progress/static_variables.hpp"
#include "terrain/regions.hpp"

namespace bayline {

using ojson = nlohmann::ordered_json;

namespace {
constexpr float kFrameTime = 1.0f / 60.0f;

ojson vec(bl::Vec3 v) { return ojson::array({v.x, v.y, v.z}); }

// The level's state as the game manager, the interface and the cars hold it.
void levelReport(ojson& report) {
  static const char* states[] = {"GamePlay", "Pause", "LC", "LF"};
  GameManager* gm = GameManager::_instance.get();
  IngameUi* ui = IngameUi::_instance.get();
  report["state"] = gm ? ojson(states[static_cast<int>(gm->m_GameState)]) : ojson(nullptr);
  report["count"] = gm ? ojson(gm->count) : ojson(nullptr);
  report["totalcars"] = gm ? ojson(gm->totalcars) : ojson(nullptr);
  report["coins"] = ui ? ojson(ui->coins) : ojson(nullptr);
  report["gm_coins"] = gm ? ojson(gm->coins) : ojson(nullptr);
  report["selected_level"] = StaticVariables::_iSelectedLevel();
  report["unlocked_levels"] = StaticVariables::_iUnlockedLevels();
  report["total_keys"] = StaticVariables::_iTotalKeys();
  ojson cars = ojson::array();
  for (CarBase* car : bl::findObjectsOfType<CarBase>()) {
    bool parked = false;
    for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>())
      parked |= bay->compareTag(car->tag()) && bay->checklevelComplete;
    cars.push_back({{"class", car->type().name}, {"tag", car->tag()}, {"position", vec(car->transform().position())},
                    {"parked", parked}});
  }
  report["cars"] = std::move(cars);
}

// A pixel measure to the hundredth, so that the report reads as the layout does.
double px(float v) { return std::round(static_cast<double>(v) * 100) / 100; }

ojson uiReport() {
  ojson out = ojson::array();
  for (const ShownElement& e : shownElements()) {
    ojson one = {{"name", e.name}};
    if (e.hasText) one["text"] = e.text;
    one["rect"] = ojson::array({px(e.rect.x), px(e.rect.y), px(e.rect.w), px(e.rect.h)});
    one["takes_presses"] = e.takesPresses;
    out.push_back(std::move(one));
  }
  return out;
}

ojson soundsReport(const bl::AudioSystem* audio) {
  ojson out = ojson::array();
  if (!audio) return out;
  for (const bl::StartedClip& c : audio->started())
    out.push_back({{"frame", c.frame}, {"clip", c.clip}, {"source", c.source}, {"one_shot", c.oneShot}});
  return out;
}

// Cuttable regions, when the scene has any: what each shows now, and the cars
// that stop on terrain.
void terrainReport(ojson& report) {
  const std::vector<RegionGenerator*> regions = bl::findObjectsOfType<RegionGenerator>();
  if (regions.empty()) return;
  ojson list = ojson::array();
  for (RegionGenerator* r : regions) {
    const MeshGenerator* g = r->meshGenerator.get();
    ojson paths = ojson::array();
    if (g)
      for (const auto& p : g->last().paths) paths.push_back(p.size());
    list.push_back({{"name", r->name()},
                    {"position", vec(r->transform().position())},
                    {"size", ojson::array({r->width, r->height})},
                    {"solid_points", r->map.solidCount()},
                    {"vertices", g ? g->last().vertices.size() : 0},
                    {"triangles", g ? g->last().triangles.size() / 3 : 0},
                    {"outlines", g ? g->last().outlines.size() : 0},
                    {"path_points", std::move(paths)},
                    {"cuts", r->cuts()}});
  }
  report["regions"] = std::move(list);
  ojson cars = ojson::array();
  for (StopOnTerrain* car : bl::findObjectsOfType<StopOnTerrain>())
    cars.push_back({{"name", car->name()},
                    {"position", vec(car->transform().position())},
                    {"forward", vec(car->transform().forward())},
                    {"up", vec(car->transform().up())},
                    {"clearance", car->clearance()},
                    {"stopped", car->stopped}});
  report["terrain_cars"] = std::move(cars);
}

// Coins set over bays, when the scene has any; looked for among inactive
// objects too, since a taken coin hides.
void bayCoinsReport(ojson& report) {
  ojson coins = ojson::array();
  std::vector<const bl::GameObject*> todo;
  for (const auto& root : bl::Engine::current().sceneRoots()) todo.push_back(root.get());
  while (!todo.empty()) {
    const bl::GameObject* go = todo.back();
    todo.pop_back();
    if (const BayCoin* coin = go->getComponent<BayCoin>())
      coins.push_back({{"name", go->name()}, {"taken", coin->taken}, {"shown", go->activeInHierarchy()}});
    for (const auto& child : go->children()) todo.push_back(child.get());
  }
  if (!coins.empty()) report["bay_coins"] = std::move(coins);
}

ojson prefsReport() {
  ojson out = ojson::object();
  for (const PrefKey& k : allPrefKeys(GameManager::levelCount())) {
    std::optional<bl::PrefValue> v = bl::Prefs::backend().get(k.key);
    if (!v) continue;
    std::visit([&](auto&& x) { out[k.key] = x; }, *v);
  }
  return out;
}
}  // namespace

int runHeadless(const RunOptions& o, std::ostream& out, std::ostream& err) {
  if (!(o.seconds >= 0) || o.seconds > 24 * 3600) {
    err << "bayline run: --seconds must be between 0 and 86400, not " << o.seconds << "\n";
    return 2;
  }
  // Before the session: its engine starts the network in this mode. A bad
  // mode is told after a bad level, as the options are checked in that order.
  std::string adsError;
  if (std::string why; !o.ads.empty() && !bl::ads::setMode(o.ads, &why)) adsError = "bayline run: --ads: " + why + "\n";
  registerAllTypes();
  // The log starts before the store opens, so that a damaged file kept aside
  // shows in the report; and on stderr, where a script sees it.
  bl::Log::clear();
  bl::Log::setCapture(true);
  bl::Screen::setSize(540, 960);
  // The session reads the gameplay scene once: for the level count, checked
  // before any store is opened, and for the scene it then plays.
  Session session;
  if (o.level) {
    const int count = session.levelCount(o.scene, err);
    if (int code = checkLevelOption("run", o.level, count, err)) return code;
  }
  if (!adsError.empty()) {
    err << adsError;
    return 2;
  }
  bl::InputScript script;
  if (!o.inputFile.empty()) {
    std::vector<bl::LoadError> errors;
    if (!bl::InputScript::load(o.inputFile, script, errors)) {
      for (auto& e : errors) err << e.format() << "\n";
      return 2;
    }
  }
  std::string storeError;
  std::unique_ptr<bl::PrefBackend> store = openStore(o.store, StoreUse::Play, storeError);
  if (!store) {
    err << "bayline run: " << storeError << "\n";
    return 1;
  }
  for (const bl::LogEntry& e : bl::Log::entries())
    if (e.level == bl::LogLevel::Error) err << "bayline run: " << e.text << "\n";

  session.useStore(std::move(store));
  if (!session.start({o.scene, o.level, o.seed, !o.ads.empty()})) {
    if (session.noSuchScene()) {
      err << "bayline run: no scene named '" << o.scene << "'; the build list has: " << session.sceneNames() << "\n";
      return 2;
    }
    for (auto& e : session.errors()) err << e.format() << "\n";
    return 1;
  }
  session.follow(std::move(script));
  const auto frames = static_cast<std::uint64_t>(std::llround(o.seconds / kFrameTime));
  for (std::uint64_t i = 0; i < frames; ++i) session.tick(kFrameTime);
  // Before the report, so that its log says how saving ended.
  const bool saved = session.saveProgress();

  bl::Engine& engine = session.engine();
  const auto* audio = engine.system<bl::AudioSystem>();
  if (audio && audio->startCount() > audio->started().size())
    bl::Log::info("sounds: " + std::to_string(audio->startCount()) + " clips started; the report lists the last " +
                  std::to_string(audio->started().size()));
  ojson report;
  report["scene"] = engine.activeSceneName();
  report["level"] = session.level();
  report["seconds"] = static_cast<double>(frames) / 60.0;
  report["frames"] = frames;
  report["scene_loads"] = engine.sceneLoads();
  ojson log = ojson::array();
  for (const bl::LogEntry& e : bl::Log::entries())
    log.push_back({{"level", e.level == bl::LogLevel::Error ? "error" : "info"}, {"text", e.text}});
  report["log"] = std::move(log);
  report["prefs"] = prefsReport();
  levelReport(report);
  report["ui"] = uiReport();
  report["sounds"] = soundsReport(audio);
  terrainReport(report);
  bayCoinsReport(report);
  // Stored strings and log lines may hold any bytes: what is not UTF-8 is
  // replaced (U+FFFD) rather than thrown at.
  out << report.dump(2, ' ', false, ojson::error_handler_t::replace) << "\n";
  // A script action that could not be carried out fails the run; the report
  // still shows what happened, and its log says which action and why.
  int code = 0;
  if (session.scriptFailures() > 0) {
    err << "bayline run: " << session.scriptFailures() << " input script action"
        << (session.scriptFailures() == 1 ? "" : "s") << " could not be carried out (see the log)\n";
    code = 1;
  }
  // So does progress that never reached the store: the report shows what the
  // game held, not what was kept.
  if (!saved) {
    err << "bayline run: " << session.storeError() << "\n";
    code = 1;
  }
  return code;
}

}  // namespace bayline
