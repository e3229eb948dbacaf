#pragma once
// The JSON loader of scenes and prefabs.
//
// Scene file:  {"kind": "scene", "objects": [OBJECT, ...]}
// Prefab file: {"kind": "prefab", "root": OBJECT}
// OBJECT:      {"id", "name", "tag", "active", "position", "euler", "scale",
//               "components": [{"type": "Camera", "enabled": true, "fields": {...}}],
//               "children": [OBJECT, ...]}
//          or  a copy of a prefab, with overrides:
//              {"prefab": "prefabs/pages/fail", "id": "fail",
//               "name", "tag", "active", "position", "euler", "scale",
//               "fields": {"Image": {"color": [1, 0, 0]}, "MeshRenderer[1]": {...}},
//               "inside": {"Card/Retry": {"name", "tag", "active", "position", "euler",
//                                         "scale", "fields": {...}, "children": [...]}},
//               "children": [OBJECT, ...]}
//              "fields" replaces field values of the copy's components, named by type
//              ("Type[n]" for the n-th of that type, from 0); a value replaces the
//              prefab's value whole, lists included. "inside" does the same for an
//              object below the copy's root, reached by a path of child names joined
//              by '/' as the prefab names them; a name two siblings share cannot be
//              reached. Added "children" come after the prefab's own. A copy takes no
//              "components".
// Field values: numbers, strings, booleans, [x, y(, z)] vectors, [r, g, b(, a)]
// colours, enum names or ordinals, lists as arrays, {"ref": "id"} for an object,
// its transform or one of its components, {"ref": "id", "path": "Card/Retry"} for
// an object below it (inside a copy, say, with its names after the overrides),
// "path" strings for assets and prefabs.
//
// Loading is two passes: build every object, then set the fields (overrides
// included) and resolve references by id. Nothing is handed out when any
// error was found.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/assets.hpp"

namespace bl {

class Component;
class GameObject;

// What a data file may hold at most. Beyond these a file is refused with an
// error that names the limit, so that no file can exhaust the stack, the
// memory or the time of the game.
namespace limits {
constexpr int kJsonDepth = 256;                   // arrays and objects inside one another
constexpr int kObjectDepth = 64;                  // children of children, copies included
constexpr std::size_t kObjectsPerFile = 20000;    // objects a file builds, copies included
constexpr std::size_t kComponentsPerObject = 64;
constexpr std::size_t kListLength = 10000;        // a list field, an event list, the build list
constexpr std::size_t kPrefabNesting = 16;        // prefab files that copy one another in a chain
constexpr std::size_t kAssetPathLength = 200;
constexpr std::size_t kErrorsPerFile = 100;       // then one line says the rest was not read
constexpr double kPositionBound = 1e6;            // |x| of positions and Euler angles
constexpr double kScaleMin = 1e-4, kScaleMax = 1e4;  // each component of a scale
// The last guard of the engine against templates that copy one another as
// they come to life (which the loader refuses, for the copies it knows of):
// copies made inside the creation calls of other copies nest at most this
// deep, and one copy's creation calls make at most this many objects.
constexpr int kCopyNesting = 32;
constexpr std::size_t kObjectsPerCopy = 20000;
}  // namespace limits

// ---- copies made as objects come to life ----
// A component that copies templates as it comes to life (a game manager
// builds a level, a level places its cars) says which, so that a file whose
// copies would go on making one another is refused before anything runs.
struct MadeCopy {
  const GameObject* made;   // the template it copies
  const Component* holder;  // the component whose field names it (maybe another one than the copier)
  std::string field;        // that field: "_gCar1", "mlist_Levels[3]"
};
// `roots` are the objects of the file being read: a component may copy what
// another one of the file holds (a level places the game manager's cars).
using CopiesMade =
    std::function<void(const Component&, const std::vector<const GameObject*>& roots, std::vector<MadeCopy>&)>;
// Registers what components of the type `type` copy; once per type.
void addCopyMaker(std::string type, CopiesMade copies);
// A component that copies every template held in these fields (object
// references, or lists of them) of its own.
CopiesMade copiesOfFields(std::vector<std::string> fields);

// Whether `p` names a data file inside the asset folder: segments of letters,
// digits, '_' and '-' joined by single '/' ("prefabs/level/bay1"). Otherwise
// false with the reason in `why`.
bool isAssetPath(std::string_view p, std::string& why);

// Built, not yet live, root objects of a scene file; empty when `errors` grew.
std::vector<std::unique_ptr<GameObject>> loadSceneFile(const std::string& file, AssetStore& store,
                                                       std::vector<LoadError>& errors);
// The root of a prefab file, or null when `errors` grew.
std::unique_ptr<GameObject> loadPrefabFile(const std::string& file, AssetStore& store,
                                           std::vector<LoadError>& errors);
// Validates any data file by its "kind" (scene, prefab, build list or asset).
std::vector<LoadError> checkFile(const std::string& file, AssetStore& store);

// Readers of the platform's own asset kinds, for AssetStore::addKind (see
// platform/register.cpp): materials, and the mesh, sprite and sound recipes.
std::shared_ptr<Asset> readMaterialAsset(const JsonView& root, AssetReader& reader);
std::shared_ptr<Asset> readMeshAsset(const JsonView& root, AssetReader& reader);
std::shared_ptr<Asset> readSpriteAsset(const JsonView& root, AssetReader& reader);
std::shared_ptr<Asset> readSoundAsset(const JsonView& root, AssetReader& reader);

// Designer-set fields of a component as a JSON object (for debugging and tests).
std::string dumpFields(const class Component& c);

}  // namespace bl
