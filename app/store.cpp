#include "app/store.hpp"

#include "platform/core/log.hpp"

namespace bayline {

std::unique_ptr<bl::PrefBackend> openStore(const StoreChoice& choice) {
  if (choice.fresh) return std::make_unique<bl::MemoryPrefs>();
  return bl::openPrefsFile(choice.prefsFile.empty() ? bl::defaultPrefsPath() : choice.prefsFile);
}

}  // namespace bayline
