// `bayline check`: validates scenes, prefabs, level files and assets.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

#include "app/commands.hpp"
#include "platform/core/assets.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/loader.hpp"

namespace bayline {

namespace {

// Why a path given on the command line is no data file to read; empty when it is one.
std::string notADataFile(const std::string& f) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(f, ec);
  if (ec || !fs::exists(st)) return "no such file: " + f;
  if (fs::is_regular_file(st)) return {};
  if (fs::is_directory(st)) return f + " is a folder, not a data file (give the files in it, or no file for all of the assets)";
  const char* what = fs::is_character_file(st) ? "a character device"
                     : fs::is_block_file(st)   ? "a block device"
                     : fs::is_fifo(st)         ? "a pipe"
                     : fs::is_socket(st)       ? "a socket"
                                               : "neither a file nor a folder";
  return f + " is " + what + ", not a regular file: check reads JSON data files";
}

// The file of the scene the build list names "gameplay", when the build list is sound.
std::string gameplaySceneFile() {
  bl::Engine engine(assetDir());
  if (!engine.loadBuildList().empty()) return {};
  const bl::SceneEntry* entry = engine.findScene("gameplay");
  return entry ? engine.assets().fileFor(entry->file) : std::string();
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !b.empty() && std::filesystem::equivalent(a, b, ec);
}

}  // namespace

int checkFiles(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
  namespace fs = std::filesystem;
  registerAllTypes();
  std::vector<std::string> files = given;
  if (files.empty()) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(assetDir(), ec); !ec && it != fs::end(it); ++it)
      if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
  }
  for (const std::string& f : files)
    if (std::string why = notADataFile(f); !why.empty()) {
      err << "bayline check: " << why << "\n";
      return 2;
    }
  const std::string gameplay = gameplaySceneFile();
  bl::AssetStore store(assetDir());
  std::set<std::string> told;
  std::size_t bad = 0;
  for (const std::string& f : files) {
    std::vector<bl::LoadError> errors = bl::checkFile(f, store);
    // The gameplay scene builds the levels: every run of it, and every tool
    // that counts the levels, refuses it without its game manager.
    if (errors.empty() && sameFile(f, gameplay)) gameplayLevels(f, store, errors);
    for (const bl::LoadError& e : errors) {
      // A prefab used by many files is reported once.
      if (told.insert(e.format()).second) {
        out << e.format() << "\n";
        ++bad;
      }
    }
  }
  err << files.size() << " files checked, " << bad << (bad == 1 ? " error" : " errors") << "\n";
  return bad ? 1 : 0;
}

}  // namespace bayline
