// Finding the asset folder, so that the game runs from wherever it was
// installed, beside its executable, or from the build tree.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/commands.hpp"

namespace bayline {

namespace {

std::string& chosen() {
  static std::string dir;
  return dir;
}

bool isAssetFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_regular_file(dir / "build.json", ec);
}

// The folder of the running executable, or empty when the system does not say.
std::filesystem::path exeDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

std::string find() {
  if (const std::filesystem::path here = exeDir(); !here.empty())
    for (const std::filesystem::path& dir : {here / "assets", here / BAYLINE_INSTALLED_ASSETS})
      if (isAssetFolder(dir)) return dir.lexically_normal().string();
  return BAYLINE_ASSET_DIR;
}

}  // namespace

void useAssetDir(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  chosen() = d;
}

std::vector<std::string> assetFallbackDirs() {
#ifdef BAYLINE_GENERATED_ASSETS
  return {BAYLINE_GENERATED_ASSETS};
#else
  return {};
#endif
}

std::string assetDir() {
  if (chosen().empty()) chosen() = find();
  return chosen();
}

}  // namespace bayline
