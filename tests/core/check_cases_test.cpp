// Broken data files of every kind: `bayline check` names the file, the JSON
// path and what was expected, and the game refuses to load the same file,
// without crashing, hanging or eating memory on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "platform/audio/audio.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/gameobject.hpp"
#include "platform/core/loader.hpp"
#include "platform/core/recipe.hpp"
#include "platform/render/mesh_builder.hpp"
#include "tests/support/probe.hpp"

namespace fs = std::filesystem;

namespace {

// Runs each broken input of a table twice: through bl::checkFile, whose first error must give the
// file, the JSON path and the expected text, then through a loading route of the game, which must
// come back empty and report the same error. A row of kCases supplies its input as a fixture below
// this folder, as text built by the small helpers, or as an edit of the shipped gameplay scene.
// CheckCases turns it into a file on disk, expands the short path forms and compares. Two plain
// tests at the end cover the opposite side: shipped files without errors, and generators given raw
// parameters.
const std::string kCheckDir = BAYLINE_TEST_DATA "/check";

// How the game would come to load the file.
enum class Load { Scene, Prefab, Mesh, Audio, Sprite, Build };

// One row of the table. The input is picked in a fixed order: `gameplay` if it is set, else
// `fixture` if it is not empty, else `text`, so a row fills in just one of them. `load` steers
// only the second half of the test, since the check is given nothing but the file's path. kCases
// fills the members by position, so a new member belongs at the end, with a default.
struct Case {
  const char* name;
  Load load;
  std::string fixture;  // a file of tests/data/check without ".json", or empty
  std::string text;     // else the file's text, written to a scratch file
  // Compared as a whole with the first error's path, while `message` need only occur somewhere in
  // the first error's text.
  std::string path;     // JSON path of the first error
  std::string message;  // part of its message
  // Given: the text is the real gameplay scene changed by this, checked
  // against the real assets; "GM" in `path` stands for its game manager.
  std::function<void(nlohmann::json&)> gameplay = {};
  // Part of the message of a later error, at its JSON path, when the case needs one.
  std::string laterPath = {}, later = {};
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing row would be printed as raw bytes instead of by name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The process id in the name keeps test programs that run side by side from writing over each
// other's files. Creating a directory that already exists is no error, so every write may call
// this first.
std::string scratchDir() {
  auto dir = fs::temp_directory_path() / ("bayline-check-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir.string();
}

// `name` must hold no '/', since only the scratch directory itself is created. A second write
// under the same name replaces the first.
std::string write(const std::string& name, const std::string& text) {
  std::string path = scratchDir() + "/" + name + ".json";
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the path is returned. Binary mode keeps the bytes exactly as the row gives them.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// By doubling: the table is built at every start of the test program, and
// some cases repeat a piece a hundred thousand times.
std::string repeat(const std::string& s, int n) {
  std::string out, piece = s;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  // Each round handles one bit of n, with `piece` holding s repeated 1, 2, 4, ... times. For n = 5
  // (binary 101) the first round adds one s, the second adds nothing, the third adds four. n = 0
  // gives an empty string.
  for (; n > 0; n >>= 1, piece += piece)
    if (n & 1) out += piece;
  return out;
}

// Takes the objects as raw text, separated by commas, and never parses it. That is what lets a row
// write a key twice or nest past the limits: going through nlohmann::json would keep just one of
// two equal keys.
std::string scene(const std::string& objects) { return R"({"kind": "scene", "objects": [)" + objects + "]}"; }
std::string prefab(const std::string& root) { return R"({"kind": "prefab", "root": )" + root + "}"; }
// A scene of one object with one component, so an error in a field always sits at the path that kF
// begins.
std::string one(const std::string& type, const std::string& fields) {
  return scene(R"({"components": [{"type": ")" + type + R"(", "fields": {)" + fields + "}}]}");
}

// Children inside children, `depth` objects deep.
std::string nested(int depth) {
  // Writes depth - 1 wrappers around one empty object, each wrapper adding two JSON levels, an
  // object and an array. nested(100) is 2 + 99 * 2 + 1 = 201 levels deep, below the JSON limit of
  // 256, so the limit of 64 objects is the one to answer; nested(5000) runs into the JSON limit
  // first.
  return scene(repeat(R"({"children": [)", depth - 1) + "{}" + repeat("]}", depth - 1));
}

// A level template with one start marker and the given LevelData fields.
std::string level(const std::string& fields) {
  // The comma is added only when there are further fields, as JSON allows none before a closing
  // brace. `s2` is an object that no field points at unless the row does so itself, and there is
  // no third marker for a level of three cars.
  return prefab(R"({"name": "Level", "components": [{"type": "LevelData", "fields": {"_tCar1Pos": {"ref": "s1"})" +
                std::string(fields.empty() ? "" : ", ") + fields + R"(}}],
      "children": [{"id": "s1", "name": "S1"}, {"id": "s2", "name": "S2"}]})");
}

// A bay whose renderer has the given materials.
std::string bay(const std::string& materials) {
  // `materials` is the JSON text of the whole list, brackets included. The FinishPoint is the
  // second component, which is why the rows expect the error at components[1] although the list
  // they vary belongs to components[0].
  return prefab(R"({"name": "Bay", "tag": "car1", "components": [
      {"type": "MeshRenderer", "fields": {"materials": )" + materials + R"(}},
      {"type": "FinishPoint", "fields": {"ParkingEffect": {"ref": "fx"}}}],
      "children": [{"id": "fx", "name": "Effect"}]})");
}

// Looks through the top-level objects only and returns the path of the first GameManager, for
// example "$.objects[2].components[1]", or an empty string when there is none. gmFields walks in
// the same order, so the path and the edited component belong together; change both or neither.
std::string gameManagerPath(const nlohmann::json& s) {
  for (std::size_t i = 0; i < s["objects"].size(); ++i) {
    // value() returns a copy here, and binding it to a const reference keeps that copy alive for
    // the loop. Objects without components give an empty array.
    const auto& comps = s["objects"][i].value("components", nlohmann::json::array());
    for (std::size_t k = 0; k < comps.size(); ++k)
      if (comps[k]["type"] == "GameManager")
        return "$.objects[" + std::to_string(i) + "].components[" + std::to_string(k) + "]";
  }
  return "";
}

// The JSON path and the object of the gameplay scene's object with this id,
// wherever it sits among the children.
bool findId(nlohmann::json& objects, const std::string& id, const std::string& at, std::string& path,
            nlohmann::json*& found) {
  // Depth first, an object before its children, so the first match in file order wins. `path` and
  // `found` are written only on a match. `found` points into the tree and is lost once an array
  // that holds the object grows.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string here = at + "[" + std::to_string(i) + "]";
    if (objects[i].value("id", "") == id) {
      path = here;
      found = &objects[i];
      return true;
    }
    if (objects[i].contains("children") && findId(objects[i]["children"], id, here + ".children", path, found))
      return true;
  }
  return false;
}
nlohmann::json& byId(nlohmann::json& s, const std::string& id) {
  std::string path;
  nlohmann::json* found = nullptr;
  // Stands in for an id that is not found: a value outside the scene, so that a reference can
  // still be returned. An edit that lands here leaves the scene as it was, and the row then fails
  // because no error turns up.
  static nlohmann::json none;
  return findId(s["objects"], id, "$.objects", path, found) ? *found : none;
}
// Finds the component by its type, yet the rows that use this write its place as
// `@canvas.components[1]`. The IngameUi therefore has to remain the second component of the
// canvas, or those paths must change with it.
nlohmann::json& uiFields(nlohmann::json& s) {
  for (auto& c : byId(s, "canvas")["components"])
    if (c["type"] == "IngameUi") return c["fields"];
  static nlohmann::json none;
  return none;
}

// The reference points into the scene, so edits through it reach the file that is written later.
// Ask for it again after adding to `objects`, because growing that array may move its elements.
nlohmann::json& gmFields(nlohmann::json& s) {
  for (auto& o : s["objects"])
    if (o.contains("components"))
      for (auto& c : o["components"])
        if (c["type"] == "GameManager") return c["fields"];
  static nlohmann::json none;
  return none;
}

// Defined ahead of kCases on purpose: objects at namespace scope are initialised in the order they
// are written, and the rows below build their paths from this one.
const std::string kF = "$.objects[0].components[0].fields.";

// The wanted error must be the first one reported, so the fault of a row has to be met before any
// other. Limits are tried just past the edge: ManyObjects writes 20001 objects and index 20000 is
// refused. In ManyAddedChildren the coin itself counts as one, so child 19999 is already the
// 20001st object.
const Case kCases[] = {
    // Nesting: the parser and the builder must not recurse without end.
    {"DeepArrays", Load::Scene, "", R"({"kind": "scene", "objects": )" + repeat("[", 100000) + repeat("]", 100000) + "}",
     "$", "nest deeper than 256 levels at line 1"},
    {"DeepObjects", Load::Scene, "", repeat(R"({"a": )", 50000) + "1" + repeat("}", 50000), "$",
     "nest deeper than 256 levels"},
    {"DeepChildren", Load::Scene, "", nested(100), "$.objects[0]" + repeat(".children[0]", 64),
     "objects nest deeper than 64 levels"},
    {"DeeperChildrenThanJson", Load::Scene, "", nested(5000), "$", "nest deeper than 256 levels"},
    // Prefabs that hold themselves.
    {"PrefabCopiesItself", Load::Prefab, "prefabs/self", "", "$.root.children[0].prefab",
     "the prefab 'prefabs/self' holds itself (prefabs/self -> prefabs/self)"},
    {"PrefabsCopyEachOther", Load::Prefab, "prefabs/cycle_a", "", "$.root.children[0].prefab",
     "holds itself (prefabs/cycle_b -> prefabs/cycle_a -> prefabs/cycle_b)"},
    {"PrefabRefersToItselfByAField", Load::Prefab, "prefabs/self_field", "", "$.root.components[0].fields._gCar3Template",
     "the prefab 'prefabs/self_field' holds itself"},
    // The game manager's lists and car templates.
    {"FirstLevelNull", Load::Scene, "", "", "GM.fields.mlist_Levels[0]",
     "expected an object with a LevelData component, found null",
     [](nlohmann::json& s) { gmFields(s)["mlist_Levels"][0] = nullptr; }},
    {"LevelThatIsACoin", Load::Scene, "", "", "GM.fields.mlist_Levels[3]",
     "expected an object with a LevelData component; 'Coin' has none",
     [](nlohmann::json& s) { gmFields(s)["mlist_Levels"][3] = "prefabs/level/coin"; }},
    {"FirstCarACoin", Load::Scene, "", "", "GM.fields._gCar1", "expected an object with a Car1 component; 'Coin' has none",
     [](nlohmann::json& s) { gmFields(s)["_gCar1"] = "prefabs/level/coin"; }},
    {"SecondCarIsTheFirst", Load::Scene, "", "", "GM.fields._gCar2", "expected an object with a Car2 component",
     [](nlohmann::json& s) { gmFields(s)["_gCar2"] = "prefabs/cars/car1"; }},
    {"ThirdCarACoin", Load::Scene, "", "", "GM.fields._gCar3", "expected an object with a Car3 component",
     [](nlohmann::json& s) { gmFields(s)["_gCar3"] = "prefabs/level/coin"; }},
    {"CameraWithoutCamera", Load::Scene, "", "", "GM.fields._gCam", "expected an object with a Camera component",
     [](nlohmann::json& s) { gmFields(s)["_gCam"] = {{"ref", "win"}}; }},
    // Level templates.
    {"NoCars", Load::Prefab, "", level(R"("_iTotalCars": 0)"), "$.root.components[0].fields._iTotalCars",
     "expected a whole number in [1, 3], found 0"},
    {"SevenCars", Load::Prefab, "", level(R"("_iTotalCars": 7)"), "$.root.components[0].fields._iTotalCars",
     "expected a whole number in [1, 3], found 7"},
    {"CarsBeyond32Bits", Load::Prefab, "", level(R"("_iTotalCars": 4294967298)"),
     "$.root.components[0].fields._iTotalCars", "expected a whole number (32-bit)"},
    {"ThreeCarsTwoMarkers", Load::Prefab, "", level(R"("_iTotalCars": 3, "_tCar2Pos": {"ref": "s2"})"),
     "$.root.components[0].fields", "a level of 3 cars needs '_tCar3Pos'"},
    {"TruckThatIsACoin", Load::Prefab, "", level(R"("_gCar3Template": "prefabs/coin")"),
     "$.root.components[0].fields._gCar3Template", "expected an object with a Car3 component; 'Coin' has none"},
    {"TruckWithoutItsController", Load::Prefab, "", level(R"("_gCar3Template": "prefabs/truck_bare")"),
     "$.root.components[0].fields._gCar3Template", "expected an object with a Car3 component; 'Truck' has none"},
    // Bays: the code paints the second material in the first's colour.
    {"BayWithoutMaterials", Load::Prefab, "", bay("[]"), "$.root.components[1].fields",
     "a FinishPoint needs a MeshRenderer with two materials"},
    {"BayWithOneMaterial", Load::Prefab, "", bay(R"(["materials/plain"])"), "$.root.components[1].fields",
     "two materials"},
    {"BaySecondMaterialNone", Load::Prefab, "", bay(R"(["materials/plain", null])"), "$.root.components[1].fields",
     "none of them null"},
    // Numbers beyond what the physics and the renderer take.
    {"NegativeBox", Load::Scene, "", one("BoxCollider", R"("size": [-1, 1, 1])"), kF + "size[0]",
     "expected a number in (0, 10000], found -1"},
    {"ZeroSphere", Load::Scene, "", one("SphereCollider", R"("radius": 0)"), kF + "radius", "expected a number in (0, 10000]"},
    {"FarPosition", Load::Scene, "", scene(R"({"position": [1e38, 0, 0]})"), "$.objects[0].position[0]",
     "expected a number in [-1e+06, 1e+06], found 1e38"},
    {"BeyondFloat", Load::Scene, "", scene(R"({"euler": [0, 1e39, 0]})"), "$.objects[0].euler[1]", "[-1e+06, 1e+06]"},
    {"ZeroScale", Load::Scene, "", scene(R"({"scale": [1, 0, 1]})"), "$.objects[0].scale[1]",
     "expected a number in [0.0001, 10000], found 0"},
    {"NegativeScale", Load::Scene, "", scene(R"({"scale": [-1, 1, 1]})"), "$.objects[0].scale[0]", "[0.0001, 10000]"},
    {"HugeFloatField", Load::Scene, "", one("Camera", R"("fieldOfView": 1e300)"), kF + "fieldOfView", "[-1e+06, 1e+06]"},
    {"EnumOrdinal2To32", Load::Scene, "", one("Image", R"("fillMethod": 4294967296)"), kF + "fillMethod",
     "expected one of Horizontal, Vertical, Radial360 (or its ordinal 0..2), found 4294967296"},
    {"EnumOrdinalFraction", Load::Scene, "", one("Image", R"("fillMethod": 1.5)"), kF + "fillMethod", "expected one of"},
    // Keys given twice: which one wins would depend on who reads.
    {"DuplicateKey", Load::Scene, "", scene(R"({"name": "a", "tag": "t", "name": "b"})"), "$.objects[0].name",
     "the key 'name' is given twice"},
    {"DuplicateFieldDeepInside", Load::Prefab, "",
     prefab(R"({"children": [{"components": [{"type": "Camera", "fields": {"fieldOfView": 30, "fieldOfView": 60}}]}]})"),
     "$.root.children[0].components[0].fields.fieldOfView", "given twice"},
    // One strict asset path everywhere.
    {"PathWithNul", Load::Scene, "", scene(R"({"prefab": "prefabs/co\u0000in"})"), "$.objects[0].prefab",
     "is not an asset path: it holds a NUL byte"},
    {"PathWithDotSlash", Load::Scene, "", scene(R"({"prefab": "./prefabs/coin"})"), "$.objects[0].prefab", "holds a '.'"},
    {"PathWithEmptySegment", Load::Scene, "", scene(R"({"prefab": "prefabs//coin"})"), "$.objects[0].prefab",
     "has an empty segment"},
    {"PathWithTrailingSlash", Load::Scene, "", scene(R"({"prefab": "prefabs/coin/"})"), "$.objects[0].prefab",
     "ends with '/'"},
    {"AbsolutePath", Load::Scene, "", one("MeshFilter", R"("mesh": "/etc/passwd")"), kF + "mesh", "is absolute"},
    {"PathUpwards", Load::Scene, "", one("MeshFilter", R"("mesh": "meshes/../meshes/box")"), kF + "mesh", "holds a '.'"},
    {"EmptyPath", Load::Scene, "", one("AudioSource", R"("clip": "")"), kF + "clip", "is not an asset path: it is empty"},
    // Recipes against their tables.
    {"UnknownMeshRecipe", Load::Mesh, "meshes/unknown_recipe", "", "$.recipe",
     "unknown mesh recipe 'blob'; known: bay, box, building, cactus, car, cone, cylinder, key, pine, rock, tree, truck"},
    {"SegmentsAString", Load::Mesh, "meshes/segments_string", "", "$.params.segments",
     "expected a whole number in 3..256, found \"many\""},
    {"BillionSegments", Load::Mesh, "meshes/segments_huge", "", "$.params.segments", "a whole number in 3..256"},
    {"BuildingBillionHigh", Load::Mesh, "meshes/building_tall", "", "$.params.size",
     "expected [x, y, z] with each in 0.01..500"},
    {"UnknownMeshParameter", Load::Mesh, "meshes/unknown_param", "", "$.params.colour",
     "the mesh recipe 'box' has no parameter 'colour'; it takes: size"},
    {"ParamsAnArray", Load::Mesh, "meshes/params_array", "", "$.params", "expected an object of recipe parameters"},
    {"RadiusAnArray", Load::Mesh, "meshes/radius_array", "", "$.params.radius", "expected a number in 0.01..500"},
    {"SoundOfTenBillionSeconds", Load::Audio, "audio/long", "", "$.params.seconds",
     "expected a number in 0.01..30, found 10000000000"},
    {"SoundOfNegativeSeconds", Load::Audio, "audio/negative", "", "$.params.seconds", "0.01..30"},
    {"UnknownSound", Load::Audio, "audio/unknown_recipe", "", "$.recipe", "unknown audio recipe 'yodel'"},
    {"VolumeAString", Load::Audio, "audio/volume_string", "", "$.params.volume", "expected a number in 0..4"},
    {"UnknownSprite", Load::Sprite, "sprites/unknown_recipe", "", "$.recipe", "unknown sprite recipe 'hexagon'"},
    {"SpriteKindAnArray", Load::Sprite, "sprites/kind_array", "", "$.params.kind", "a whole number in 0..5"},
    {"SpriteKindBeyondTheIcons", Load::Sprite, "sprites/kind_too_big", "", "$.params.kind", "found 6"},
    {"ModelPictureWithoutAMesh", Load::Sprite, "sprites/model_no_mesh", "", "$.model.mesh", "expected a mesh asset path"},
    {"ModelPictureOfAMissingMesh", Load::Sprite, "sprites/model_missing_mesh", "", "$.model.mesh", "no mesh file"},
    {"ModelPictureWithThreeMaterials", Load::Sprite, "sprites/model_three_materials", "", "$.model.materials",
     "a list of 1 or 2 material asset paths"},
    {"ModelPictureAndARecipe", Load::Sprite, "sprites/model_and_recipe", "", "$.recipe", "unknown key 'recipe'"},
    {"ModelPictureOfNoSize", Load::Sprite, "sprites/model_size_zero", "", "$.size", "a width and a height in 1..4096"},
    // The build list names scenes only.
    {"BuildListNamesAPrefab", Load::Build, "build", "", "$.scenes[1].file",
     "'prefabs/coin' is not a scene (its \"kind\" is \"prefab\")"},
    // Sizes that would take minutes.
    {"ManyComponents", Load::Scene, "",
     scene(R"({"components": [)" + repeat(R"({"type": "COINS"}, )", 100) + R"({"type": "COINS"}]})"),
     "$.objects[0].components", "an object has at most 64 components; found 101"},
    // A refused object is never built: a later reference to its id finds nothing to point at.
    {"ManyComponentsOfAnObjectReferredToLater", Load::Scene, "",
     scene(R"({"id": "big", "components": [)" + repeat(R"({"type": "COINS"}, )", 64) + R"({"type": "COINS"}]},
              {"components": [{"type": "CarID", "fields": {"mlist_Cars": [{"ref": "big"}]}}]})"),
     "$.objects[0].components", "an object has at most 64 components; found 65", {},
     "$.objects[1].components[0].fields.mlist_Cars[0]",
     "the object with id 'big' was refused (see its error), so nothing can refer to it"},
    {"ManyObjects", Load::Scene, "", scene(repeat("{}, ", 20000) + "{}"), "$.objects[20000]",
     "the file builds more than 20000 objects"},
    {"ManyCopies", Load::Scene, "", scene(repeat(R"({"prefab": "prefabs/coin"}, )", 20000) + R"({"prefab": "prefabs/coin"})"),
     "$.objects[20000]", "more than 20000 objects (prefab copies included)"},
    {"LongList", Load::Scene, "", one("CarID", R"("mlist_Cars": [)" + repeat("null, ", 10000) + "null]"),
     kF + "mlist_Cars", "a list holds at most 10000 values; found 10001"},
    {"ManyAddedChildren", Load::Scene, "", scene(R"({"prefab": "prefabs/coin", "children": [)" + repeat("{}, ", 20000) + "{}]}"),
     "$.objects[0].children[19999]", "the file builds more than 20000 objects"},
    {"ManyBadPathsInsideACopy", Load::Scene, "",
     scene(R"({"prefab": "prefabs/coin", "inside": {)" + [] {
       // Builds `"0": {}, "1": {}, ...` up to 499, with a comma before each key but the first. Key
       // "0" leads both in the text and in sorted order, so the expected first error does not
       // depend on how the keys are walked.
       std::string keys;
       for (int i = 0; i < 500; ++i) keys += (i ? ", \"" : "\"") + std::to_string(i) + "\": {}";
       return keys;
     }() + "}}"),
     "$.objects[0].inside.0", "'Coin' has no child '0' (in the path '0'); it has none"},
    // Overrides and paths in the real scene: "@id" in the path stands for the
    // JSON path of the object with that id.
    {"RetryBoundToAMisspeltOperation", Load::Scene, "", "", "@lfpage.inside.Card/RetryButton.fields.Button.onClick[0].op",
     "IngameUi has no operation 'onRetryButtonPres'",
     [](nlohmann::json& s) {
       // Only the operation's name changes; the button, its path and the rest of the override stay
       // valid, so the error can come from nothing but the lookup of the operation.
       byId(s, "lfpage")["inside"]["Card/RetryButton"]["fields"]["Button"]["onClick"][0]["op"] = "onRetryButtonPres";
     }},
    {"RetryButtonMisnamed", Load::Scene, "", "", "@lfpage.inside.Card/Retry",
     "'Card' has no child 'Retry' (in the path 'Card/Retry'); its children are: 'Caption', 'Smiley', 'Reason', 'RetryButton'",
     [](nlohmann::json& s) {
       // Renames a key by copying the entry and then erasing the old one. Erasing first would lose
       // the value, and the line after it would copy a fresh null.
       auto& inside = byId(s, "lfpage")["inside"];
       inside["Card/Retry"] = inside["Card/RetryButton"];
       inside.erase("Card/RetryButton");
     }},
    {"PageFieldsOfAComponentItLacks", Load::Scene, "", "", "@lfpage.fields.Button",
     "'LevelFailPage' has no Button component; its components are: RectLayout, Image",
     [](nlohmann::json& s) { byId(s, "lfpage")["fields"] = {{"Button", nlohmann::json::object()}}; }},
    {"LevelTextMisspelt", Load::Scene, "", "", "@canvas.components[1].fields.LevelText.path",
     "'PlayArea' has no child 'LevelTxt' (in the path 'LevelTxt'); its children are: 'LevelText', 'RestartButton', 'SettingsButton', 'GarageButton', 'LevelSelectButton', 'HintButton', 'Timer', 'CoinCounter', "
     "'HelpHand'",
     [](nlohmann::json& s) { uiFields(s)["LevelText"]["path"] = "LevelTxt"; }},
    {"LevelTextIsTheCoinCounter", Load::Scene, "", "", "@canvas.components[1].fields.LevelText",
     "object 'CoinCounter' has no Text component",
     [](nlohmann::json& s) { uiFields(s)["LevelText"]["path"] = "CoinCounter"; }},
    {"PathLineOfAMissingMaterial", Load::Scene, "", "", "@line2.fields.LineRenderer.material",
     "no material file",
     [](nlohmann::json& s) { byId(s, "line2")["fields"]["LineRenderer"]["material"] = "materials/line9"; }},
    // An override of one component re-runs the checks of the others: the
    // bay's FinishPoint needs the renderer's two materials.
    {"BayCopyWithOneMaterial", Load::Scene, "", "", "@extra_bay.fields.FinishPoint",
     "a FinishPoint needs a MeshRenderer with two materials",
     [](nlohmann::json& s) {
       // Appended rather than inserted, so the indices of the objects before it stay as they were.
       // The id is there for the expected path: the test looks up `@extra_bay` after this edit has
       // run.
       s["objects"].push_back({{"prefab", "prefabs/level/bay2"}, {"id", "extra_bay"},
                               {"fields", {{"MeshRenderer", {{"materials", {"materials/outline2"}}}}}}});
     }},
    // A level places the game manager's cars as it is enabled: a car that
    // holds a copy of a level would place cars that hold levels, without end.
    {"CarThatCopiesALevel", Load::Scene, "", "", "GM.fields._gCar1",
     "copies would make copies without end: 'Car1' holds a LevelData (at 'Car1/Level 1') that copies 'Car1' "
     "(the GameManager's _gCar1)",
     [](nlohmann::json& s) {
       // The loop is closed in two steps: this car holds a copy of level01, and the line after
       // next makes it the game manager's first car.
       s["objects"].push_back({{"prefab", "prefabs/cars/car1"}, {"id", "looping_car"}, {"active", false},
                               {"children", {{{"prefab", "levels/level01"}}}}});
       // gmFields is called after the push_back, not before, since a reference taken earlier could
       // dangle once the array has grown.
       gmFields(s)["_gCar1"] = {{"ref", "looping_car"}};
     }},
    {"ThemeWithAMisspeltKey", Load::Scene, "", "", "@desert.insde",
     "unknown key 'insde'; expected one of: prefab, id, name, tag, active, position, euler, scale, fields, inside, "
     "children",
     [](nlohmann::json& s) { byId(s, "desert")["insde"] = nlohmann::json::object(); }},
};

class CheckCases : public ::testing::TestWithParam<Case> {
 protected:
  // Registers the types before every case and not once for the table, because a filter may run any
  // single case on its own. Both calls are thus made many times in one process and have to bear
  // that.
  void SetUp() override {
    test::registerTestTypes();
    bayline::registerAllTypes();
  }
};

TEST_P(CheckCases, CheckNamesFilePathAndWhatWasExpectedAndTheGameRefuses) {
  const Case& c = GetParam();
  // The root against which asset paths are resolved. An edited gameplay scene refers to shipped
  // prefabs and materials, so it needs the real asset folder even though its own file lies in the
  // scratch directory.
  const std::string dir = c.gameplay ? std::string(BAYLINE_ASSET_DIR) : kCheckDir;
  std::string file, path = c.path;
  if (c.gameplay) {
    std::ifstream in(std::string(BAYLINE_ASSET_DIR) + "/scenes/gameplay.json");
    nlohmann::json s = nlohmann::json::parse(in);
    // Taken before the edit and still right after it, because the edits change values in place or
    // append to `objects`, and none inserts ahead of the game manager.
    const std::string gm = gameManagerPath(s);
    ASSERT_FALSE(gm.empty());
    c.gameplay(s);
    // Swaps the two letters for the real place: "GM.fields._gCar1" becomes, say,
    // "$.objects[2].components[1].fields._gCar1".
    if (path.rfind("GM", 0) == 0) path = gm + path.substr(2);
    if (path.rfind("@", 0) == 0) {
      // The id runs from behind the '@' to the first dot: in "@lfpage.inside.Card/Retry" the dot
      // is at index 7 and the id is the six letters between. An id used this way can hold no dot
      // itself.
      const std::size_t dot = path.find('.');
      std::string at;
      nlohmann::json* found = nullptr;
      ASSERT_TRUE(findId(s["objects"], path.substr(1, dot - 1), "$.objects", at, found)) << path;
      path = at + path.substr(dot);
    }
    // The case name doubles as the file name, so names must differ between rows.
    file = write(c.name, s.dump(1));
  } else if (!c.fixture.empty()) {
    file = kCheckDir + "/" + c.fixture + ".json";
  } else {
    file = write(c.name, c.text);
  }

  {
    // The check has a store of its own that is gone at the end of this block. The loading below
    // starts with a new one and cannot lean on anything the check left behind.
    bl::AssetStore store(dir);
    std::vector<bl::LoadError> errors = bl::checkFile(file, store);
    // A fatal assertion, because the lines after it read errors[0].
    ASSERT_FALSE(errors.empty()) << "bayline check passes a broken file";
    EXPECT_EQ(errors[0].file, file);
    EXPECT_EQ(errors[0].path, path) << errors[0].format();
    EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << errors[0].format();
    EXPECT_LE(errors.size(), bl::limits::kErrorsPerFile + 1) << "errors are bounded too";
    // Unlike `path`, `laterPath` is compared as written: the GM and @id forms are not expanded for
    // it. The error may stand anywhere in the list.
    if (!c.later.empty()) {
      bool found = false;
      for (auto& e : errors) found = found || (e.path == c.laterPath && e.message.find(c.later) != std::string::npos);
      EXPECT_TRUE(found) << "no error at " << c.laterPath << " saying: " << c.later;
    }
  }

  // The game meets the file the way it would in play, and turns it away.
  bl::AssetStore store(dir);
  // Shared by all branches of the switch, so the comparison after it is the same whichever way the
  // file was loaded.
  std::vector<bl::LoadError> errors;
  switch (c.load) {
    case Load::Scene: EXPECT_TRUE(bl::loadSceneFile(file, store, errors).empty()); break;
    case Load::Prefab: EXPECT_EQ(bl::loadPrefabFile(file, store, errors), nullptr); break;
    case Load::Mesh:
    case Load::Audio:
    case Load::Sprite: {
      // A mesh, sound or sprite is reached through a component that names it, so a small scene is
      // written around the fixture. For UnknownMeshRecipe its object reads {"components":
      // [{"type": "MeshFilter", "fields": {"mesh": "meshes/unknown_recipe"}}]}. Such rows need a
      // fixture, as its name is what goes into the field.
      const char* use = c.load == Load::Mesh    ? R"("type": "MeshFilter", "fields": {"mesh": ")"
                        : c.load == Load::Audio ? R"("type": "AudioSource", "fields": {"clip": ")"
                                                : R"("type": "Image", "fields": {"sprite": ")";
      // The suffix keeps this file apart from one written under the plain case name.
      std::string user = write(std::string(c.name) + "_user",
                               scene(std::string(R"({"components": [{)") + use + c.fixture + R"("}}]})"));
      EXPECT_TRUE(bl::loadSceneFile(user, store, errors).empty());
      break;
    }
    // The engine finds the build list by itself from its data folder, so `file` is not passed
    // here; it names the same file for the check above.
    case Load::Build: {
      test::StandardEngine engine(kCheckDir);
      errors = engine.loadBuildList();
      EXPECT_TRUE(engine.buildList().empty());
      break;
    }
  }
  ASSERT_FALSE(errors.empty()) << "the game loads what check refuses";
  bool same = false;
  // Looser than the check: the error may be at any place in the list, and its file is not
  // compared. The path must still match exactly.
  for (auto& e : errors) same = same || (e.path == path && e.message.find(c.message) != std::string::npos);
  EXPECT_TRUE(same) << "the game's first error: " << errors[0].format();
}

// The last argument names each case after its row, so names must be unique and made of letters and
// digits, as gtest demands. A single row can then be run with a filter ending in, say,
// "/ZeroScale".
INSTANTIATE_TEST_SUITE_P(Table, CheckCases, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The other side: nothing the game ships trips a limit or a check.
TEST(CheckCases, EveryShippedFileChecksClean) {
  // A plain TEST does not use the CheckCases fixture, so its SetUp never runs and the types have
  // to be registered here.
  test::registerTestTypes();
  bayline::registerAllTypes();
  bl::AssetStore store(BAYLINE_ASSET_DIR);
  std::size_t files = 0;
  for (auto& entry : fs::recursive_directory_iterator(BAYLINE_ASSET_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    ++files;
    // ADD_FAILURE does not end the test, so one run lists the errors of all files.
    for (const bl::LoadError& e : bl::checkFile(entry.path().string(), store)) ADD_FAILURE() << e.format();
  }
  // Without this a wrong or empty folder would pass, as there would be nothing to complain about.
  EXPECT_GT(files, 100u);
}

// Generators read their parameters through the same tables, so parameters
// that never went through the loader still give a bounded result.
TEST(CheckCases, GeneratorsStayBoundedWhateverTheText) {
  test::registerTestTypes();
  // 256 is the top of the range that the table rows above expect for `segments`, so a billion
  // segments must give exactly as many vertices as this.
  const std::size_t cylinder = bl::buildMesh("cylinder", R"({"segments": 256})").vertices.size();
  EXPECT_EQ(bl::buildMesh("cylinder", R"({"segments": 1000000000})").vertices.size(), cylinder)
      << "brought inside the range";
  EXPECT_EQ(bl::buildMesh("cylinder", R"({"segments": "many", "radius": [1]})").vertices.size(),
            bl::buildMesh("cylinder", "{}").vertices.size())
      << "a wrong type reads as the default";
  // A height of 1e9 would make storeys without end if it were taken as given; the vertex count
  // shows that it is not.
  EXPECT_LT(bl::buildMesh("building", R"({"size": [6, 1e9, 6]})").vertices.size(), 20000u);
  EXPECT_FALSE(bl::buildMesh("box", "not json").vertices.empty());
  bl::AudioClip clip;
  clip.recipe = "tone";
  // Two faults at once: a length far above the 30 seconds allowed and a frequency of the wrong
  // type. The small margin below leaves room for rounding in the computed length.
  clip.paramsJson = R"({"seconds": 1e10, "frequency": "high"})";
  EXPECT_LE(bl::synthesize(clip).seconds(), 30.0 + 1e-6);
}

}  // namespace
