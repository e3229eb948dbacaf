#pragma once
// Data files under the asset folder: prefabs (object templates) and assets
// (materials, meshes, sprites, audio clips). Paths are relative to the asset
// folder and name the file without its ".json" ending: "prefabs/car1".
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

class GameObject;
class JsonView;
struct FieldCodec;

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

// What the loader of an asset kind sees of the file it reads. Problems are
// reported through it, so that they carry the file and the JSON path like
// every other loading error.
class AssetReader {
 public:
  virtual ~AssetReader() = default;
  virtual const std::string& file() const = 0;
  virtual void fail(const std::string& path, std::string message) = 0;
  // Whether every key of `obj` is one of `allowed`; each other key is a problem.
  virtual bool checkKeys(const JsonView& obj, const std::string& path,
                         std::initializer_list<std::string_view> allowed) = 0;
  // A finite number within [lo, hi].
  virtual bool number(const JsonView& v, const std::string& path, double& out, double lo, double hi) = 0;
  // A value read by a field codec (a colour, a vector, a list...), as a field would be.
  virtual void read(const FieldCodec& codec, void* dst, const JsonView& v, const std::string& path) = 0;
};

// Reads the root object of one asset file of its kind; null or problems
// reported through the reader mean the file is refused.
using AssetKindLoader = std::function<std::shared_ptr<Asset>(const JsonView& root, AssetReader& reader)>;

class AssetStore {
 public:
  // The kinds of asset files ("material", "mesh", ...) and how each is read.
  // Registered once at start-up (platform/register.cpp and the game's own
  // registration); a kind registered again replaces the first.
  static void addKind(std::string kind, AssetKindLoader load);
  static bool hasKind(std::string_view kind);
  // Registered kinds in the order of registration.
  static std::vector<std::string> kinds();

  explicit AssetStore(std::string dir);
  ~AssetStore();

  const std::string& dir() const { return dir_; }
  std::string fileFor(std::string_view path) const;

  // A prefab template: built once, never live, kept for the whole run. Returns
  // null (and appends its errors the first time) when the file is bad.
  GameObject* prefab(std::string_view path, std::vector<LoadError>& errors);
  // Every prefab template of a resource folder ("Prebuilds"), by file name;
  // an absent folder gives none. Bad files are skipped and their errors appended.
  std::vector<GameObject*> prefabsIn(std::string_view folder, std::vector<LoadError>& errors);
  // The path a template was loaded from ("prefabs/cars/car1"); empty for an
  // object that is no template of this store.
  std::string pathOf(const GameObject* tmpl) const;
  // A shared asset of a registered kind ("material", "mesh", "sprite", "audio").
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
