// `bayline describe --level N`: the layout of a level in world units, so that
// scripts and bots can plan their drags (a drag whose first ground point is a
// car's position starts on that car).
#include <nlohmann/json.hpp>
#include <ostream>
#include <cmath>

#include "app/commands.hpp"
#include "app/layout.hpp"
#include "app/session.hpp"
#include "cars/cars.hpp"
#include "level/finish_point.hpp"
#include "level/game_manager.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/log.hpp"
#include "platform/physics/physics.hpp"
#include "platform/prefs/prefs.hpp"
#include "platform/render/camera.hpp"
#include "progress/static_variables.hpp"

namespace bayline {

using ojson = nlohmann::ordered_json;

namespace {

// Rounded to 1/10000 of a unit: planning needs no more, and the float noise goes.
double tidy(float x) {
  // For example 1.23456 becomes 12345.6, rounds to 12346 and comes back as 1.2346.
  double r = std::round(static_cast<double>(x) * 1e4) / 1e4;
  // A tiny negative such as -0.00001 rounds to -0.0, which equals 0 and is replaced here, so the
  // output never shows a minus sign on a zero.
  return r == 0 ? 0.0 : r;
}
ojson vec(bl::Vec3 v) { return ojson::array({tidy(v.x), tidy(v.y), tidy(v.z)}); }

// Centre and size of the first collider of an object, in world units.
ojson box(const bl::GameObject& go) {
  bl::Vec3 lo, hi;
  boundsOf(go, lo, hi);
  ojson out;
  out["centre"] = vec((lo + hi) * 0.5f);
  out["size"] = vec(hi - lo);
  return out;
}

ojson tagged(const std::string& tag) {
  ojson list = ojson::array();
  for (bl::GameObject* go : bl::findAllWithTag(tag)) list.push_back(box(*go));
  return list;
}

}  // namespace

// The first root with a GameManager in its tree decides, and later roots are not looked at. A
// manager with an empty list gives 0, which callers must keep apart from the -1 for no manager.
int levelsIn(const std::vector<std::unique_ptr<bl::GameObject>>& roots) {
  for (auto& root : roots)
    if (GameManager* gm = root->getComponentInChildren<GameManager>(true)) return static_cast<int>(gm->mlist_Levels.size());
  return -1;
}

int gameplayLevels(const std::string& file, bl::AssetStore& store, std::vector<bl::LoadError>& errors) {
  // The scene is built but never brought to life: no component runs, nothing is stored.
  const std::size_t before = errors.size();
  // The roots own the built objects, which are destroyed on return; only the count leaves this
  // function.
  const std::vector<std::unique_ptr<bl::GameObject>> roots = bl::loadSceneFile(file, store, errors);
  if (const int n = levelsIn(roots); n >= 0) return n;
  // The caller's list may already hold errors, so its growth is compared rather than its
  // emptiness. A missing manager is reported only when loading added no error of its own, since a
  // failed load would explain the absence.
  if (errors.size() == before)
    errors.push_back({file, "$.objects", "no object has a GameManager, which builds the levels of the gameplay scene"});
  return -1;
}

// Each step runs only while the error list is empty, so count keeps its -1 unless gameplayLevels
// is reached, and entry is not null there. The types are registered first because the loader
// builds the scene's components from them.
int levelCount(std::ostream& err) {
  registerAllTypes();
  int count = -1;
  {
    bl::Engine engine(assetDir());
    std::vector<bl::LoadError> errors = engine.loadBuildList();
    const bl::SceneEntry* entry = errors.empty() ? engine.findScene("gameplay") : nullptr;
    if (errors.empty() && !entry) errors.push_back({assetDir() + "/build.json", "$.scenes", "no scene named 'gameplay'"});
    if (errors.empty()) count = gameplayLevels(engine.assets().fileFor(entry->file), engine.assets(), errors);
    for (auto& e : errors) err << e.format() << "\n";
  }
  return count;
}

// Without a level this returns before levelCount, so no data is read for an option that was not
// given.
int checkLevelOption(const std::string& command, std::optional<int> level, std::ostream& err) {
  if (!level) return 0;
  return checkLevelOption(command, level, levelCount(err), err);
}

// A negative count returns 1 silently because its errors are already printed. With a count of 30,
// levels 1 and 30 pass while 0 and 31 return 2; with a count of 0 every level is refused.
int checkLevelOption(const std::string& command, std::optional<int> level, int count, std::ostream& err) {
  if (!level) return 0;
  if (count < 0) return 1;
  if (*level >= 1 && *level <= count) return 0;
  err << "bayline " << command << ": --level must be between 1 and " << count << ", not " << *level << "\n";
  return 2;
}

int describeLevel(int level, std::ostream& out, std::ostream& err) {
  // This returns before log capture is switched off, so a refused level leaves nothing to restore.
  if (int code = checkLevelOption("describe", level, err)) return code;
  bl::Log::setCapture(false);
  bl::Screen::setSize(540, 960);
  int code = 0;
  {
    // Preferences live in memory for this session, so describing a level leaves the player's
    // stored progress alone. The block ends the session before capture is switched back on.
    Session session(std::make_unique<bl::MemoryPrefs>());
    if (!buildLevel(session, level, 0, err)) {
      code = 1;
    } else {
      // The ordered JSON type keeps insertion order, so the order of these assignments is the
      // order of the printed keys.
      ojson d;
      bl::Camera* cam = bl::Camera::main();
      d["level"] = level;
      d["camera"] = {{"position", vec(cam->transform().position())},
                     {"euler", vec(cam->transform().eulerAngles())},
                     {"fov", cam->fieldOfView},
                     {"viewport", {bl::Screen::width(), bl::Screen::height()}}};
      ojson cars = ojson::array();
      for (CarBase* car : bl::findObjectsOfType<CarBase>()) {
        ojson c = {{"class", car->type().name}, {"tag", car->tag()}, {"position", vec(car->transform().position())},
                   {"euler", vec(car->transform().eulerAngles())}};
        // Only the size is taken from the box: the position above is the transform's, where a drag
        // has to start, and the collider's centre may differ from it.
        c["size"] = box(car->gameObject())["size"];
        cars.push_back(c);
      }
      d["cars"] = cars;
      ojson bays = ojson::array();
      for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>()) {
        ojson b = box(bay->gameObject());
        bays.push_back({{"tag", bay->tag()}, {"centre", b["centre"]}, {"size", b["size"]}});
      }
      d["bays"] = bays;
      ojson markers = ojson::array();
      for (const char* tag : kEndMarkerTags)
        for (auto& m : tagged(tag)) markers.push_back({{"tag", tag}, {"centre", m["centre"]}, {"size", m["size"]}});
      d["end_markers"] = markers;
      d["coins"] = tagged("Coin");
      d["keys"] = tagged("Key");
      d["obstacles"] = tagged("Obstacles");
      const auto ground = groundBounds();
      // With no ground the minimum is 1e9 and the maximum -1e9, an inverted range that contains no
      // point.
      const bl::Vec3 lo = ground ? ground->first : bl::Vec3{1e9f, 0, 1e9f};
      const bl::Vec3 hi = ground ? ground->second : bl::Vec3{-1e9f, 0, -1e9f};
      d["ground"] = {{"min", {tidy(lo.x), tidy(lo.z)}}, {"max", {tidy(hi.x), tidy(hi.z)}}};
      out << d.dump(2, ' ', false, ojson::error_handler_t::replace) << "\n";  // names are any bytes
    }
  }
  bl::Log::setCapture(true);
  return code;
}

}  // namespace bayline
