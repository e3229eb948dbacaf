/*
 * Chooses the preference backend for a command or the window: a fresh choice wins over any named
 * file and lives in memory, otherwise an empty file name means the default path.
 */
#include "app/store.hpp"

namespace bayline {

namespace {
std::string pathOf(const StoreChoice& choice) {
  return choice.prefsFile.empty() ? bl::defaultPrefsPath() : choice.prefsFile;
}
}  // namespace

std::unique_ptr<bl::PrefBackend> openStore(const StoreChoice& choice, StoreUse use, std::string& error) {
  if (choice.fresh) return std::make_unique<bl::MemoryPrefs>();
  const std::string path = pathOf(choice);
  const bl::PrefsAccess access = use == StoreUse::Write  ? bl::PrefsAccess::ReadWrite
                                 : use == StoreUse::Read ? bl::PrefsAccess::Read
                                                         : bl::PrefsAccess::ReadIsEnough;
  bl::PrefsFile file = bl::tryOpenPrefsFile(path, access);
  if (!file.store) {
    error = file.error;
    return nullptr;
  }
  // Play passes on the path and the whole open result; Read and Write hand back just the store
  // inside it.
  if (use == StoreUse::Play) return bl::keepPlayingOn(path, std::move(file));
  return std::move(file.store);
}

std::unique_ptr<bl::PrefBackend> openGameStore(const StoreChoice& choice) {
  if (choice.fresh) return std::make_unique<bl::MemoryPrefs>();
  return bl::openPrefsFile(pathOf(choice));
}

}  // namespace bayline
