#pragma once
// The JSON loader of scenes and prefabs.
//
// Scene file:  {"kind": "scene", "objects": [OBJECT, ...]}
// Prefab file: {"kind": "prefab", "root": OBJECT}
// OBJECT:      {"id", "name", "tag", "active", "position", "euler", "scale",
//               "components": [{"type": "Camera", "enabled": true, "fields": {...}}],
//               "children": [OBJECT, ...]}
//          or  {"prefab": "prefabs/coin", "id", "name", "tag", "active",
//               "position", "euler", "scale"}  (a copy of a prefab)
// Field values: numbers, strings, booleans, [x, y(, z)] vectors, [r, g, b(, a)]
// colours, enum names or ordinals, lists as arrays, {"ref": "id"} for an object,
// its transform or one of its components, "path" strings for assets and prefabs.
//
// Loading is two passes: build every object, then set the fields and resolve
// references by id. Nothing is handed out when any error was found.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/assets.hpp"

namespace bl {

class GameObject;

// Built, not yet live, root objects of a scene file; empty when `errors` grew.
std::vector<std::unique_ptr<GameObject>> loadSceneFile(const std::string& file, AssetStore& store,
                                                       std::vector<LoadError>& errors);
// The root of a prefab file, or null when `errors` grew.
std::unique_ptr<GameObject> loadPrefabFile(const std::string& file, AssetStore& store,
                                           std::vector<LoadError>& errors);
// Validates any data file by its "kind" (scene, prefab, build list or asset).
std::vector<LoadError> checkFile(const std::string& file, AssetStore& store);

// Designer-set fields of a component as a JSON object (for debugging and tests).
std::string dumpFields(const class Component& c);

}  // namespace bl
