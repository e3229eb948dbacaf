// `bayline check`: validates scenes, prefabs, level files and assets.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

#include "app/commands.hpp"
#include "platform/core/assets.hpp"
#include "platform/core/loader.hpp"

namespace bayline {

// Returns 2 if a given path is not a regular file, 1 if an error was printed, otherwise 0. Error
// lines go to `out`, the closing summary to `err`.
int checkFiles(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
  namespace fs = std::filesystem;
  registerAllTypes();
  std::vector<std::string> files = given;
  if (files.empty()) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(assetDir(), ec); !ec && it != fs::end(it); ++it)
      if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path().string());
    // The directory walk has no defined order; sorting makes the report come out in the same order
    // each time.
    std::sort(files.begin(), files.end());
  }
  // The whole list is tested before the first file is validated, so a mistyped path ends the
  // command with no partial report.
  for (const std::string& f : files)
    if (!fs::is_regular_file(f)) {
      err << "bayline check: no such file: " << f << "\n";
      return 2;
    }
  bl::AssetStore store(assetDir());
  std::set<std::string> told;
  std::size_t bad = 0;
  for (const std::string& f : files)
    for (const bl::LoadError& e : bl::checkFile(f, store)) {
      // A prefab used by many files is reported once.
      if (told.insert(e.format()).second) {
        out << e.format() << "\n";
        ++bad;
      }
    }
  err << files.size() << " files checked, " << bad << (bad == 1 ? " error" : " errors") << "\n";
  return bad ? 1 : 0;
}

}  // namespace bayline
