#pragma once
// Data files under the asset folder: prefabs (object templates) and assets
// (materials, meshes, sprites, audio clips). Paths are relative to the asset
// folder and name the file without its ".json" ending: "prefabs/car1".
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

class GameObject;

// One problem in a data file: the file, the JSON path inside it, what was expected.
struct LoadError {
  std::string file;
  std::string path;
  std::string message;
  std::string format() const { return file + ": " + path + ": " + message; }
};

class Asset {
 public:
  virtual ~Asset() = default;
  std::string path;  // where it was loaded from, without ".json"
};

class AssetStore {
 public:
  explicit AssetStore(std::string dir);
  ~AssetStore();

  const std::string& dir() const { return dir_; }
  std::string fileFor(std::string_view path) const;

  // A prefab template: built once, never live, kept for the whole run. Returns
  // null (and appends its errors the first time) when the file is bad.
  GameObject* prefab(std::string_view path, std::vector<LoadError>& errors);
  // A shared asset of the given kind ("material", "mesh", "sprite", "audio").
  std::shared_ptr<Asset> asset(std::string_view kind, std::string_view path,
                               std::vector<LoadError>& errors);

  // Prefabs being loaded right now, outermost first: a prefab whose loading
  // reaches one of them holds itself.
  bool isLoadingPrefab(std::string_view path) const;
  const std::vector<std::string>& prefabsLoading() const { return loadingPrefabs_; }

 private:
  std::string dir_;
  std::map<std::string, std::unique_ptr<GameObject>, std::less<>> prefabs_;
  std::vector<std::string> loadingPrefabs_;  // to report cycles
  std::map<std::string, std::shared_ptr<Asset>, std::less<>> assets_;
};

}  // namespace bl
