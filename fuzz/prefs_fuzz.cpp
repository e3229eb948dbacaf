// Any bytes as a preference store file: opened as the game opens its store
// (a bad file is set aside and a fresh store made), every key read, one value
// written, the store closed; then the scratch folder is emptied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz/common.hpp"
#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Scratch scratch;
  static const bool quiet = (bl::Log::setEcho(false), true);
  (void)quiet;
  const std::string file = scratch.write("prefs.db", data, size);
  {
    std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(file);
    std::size_t chars = 0;
    for (const std::string& key : store->keys())
      if (std::optional<bl::PrefValue> v = store->get(key))
        if (auto* s = std::get_if<std::string>(&*v)) chars += s->size();
    store->set("_iTotalCoins", static_cast<int>(chars));
    store->set("fuzz_text", std::string("written"));
    (void)store->get("fuzz_text");
  }
  scratch.empty();
  bl::Log::clear();
  return 0;
}
