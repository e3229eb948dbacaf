/*
 * Static Prefs calls go to one process-wide backend: the one given to use(), or a shared in-memory
 * store while none is set. Reads pass through one typed helper, so a missing key and a value of
 * another type both give the caller's default. Writes drop the backend's result, which leaves
 * status() to show a failure.
 */
#include "platform/prefs/prefs.hpp"

#include <algorithm>
#include <cstdlib>

namespace bl {

std::optional<PrefValue> MemoryPrefs::get(std::string_view key) {
  for (auto& [k, v] : values_)
    if (k == key) return v;
  return std::nullopt;
}

bool MemoryPrefs::set(std::string_view key, const PrefValue& value) {
  for (auto& [k, v] : values_)
    if (k == key) {
      // Assigning the variant replaces the type too: a key set to int 1 and then to 2.5f holds a
      // float.
      v = value;
      return true;
    }
  values_.emplace_back(std::string(key), value);
  return true;
}

bool MemoryPrefs::remove(std::string_view key) {
  // An absent key erases an empty range and still counts as success.
  values_.erase(std::remove_if(values_.begin(), values_.end(), [&](auto& e) { return e.first == key; }),
                values_.end());
  return true;
}

bool MemoryPrefs::clear() {
  values_.clear();
  return true;
}

std::vector<std::string> MemoryPrefs::keys() {
  std::vector<std::string> out;
  for (auto& [k, v] : values_) out.push_back(k);
  std::sort(out.begin(), out.end());
  return out;
}

bool PrefBackend::apply(const std::vector<PrefChange>& changes) {
  for (const PrefChange& c : changes) {
    const bool ok = c.kind == PrefChange::Kind::Set      ? set(c.key, c.value)
                    : c.kind == PrefChange::Kind::Remove ? remove(c.key)
                                                         : clear();
    if (!ok) return false;
  }
  return true;
}

std::string defaultPrefsPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // An empty variable counts as unset. With HOME=/home/u alone the result is
  // /home/u/.local/share/bayline/prefs.db; with neither, it is relative to the working directory.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/bayline/prefs.db";
}

// Every backend names its store "preference store ..." in its log lines.
bool isStoreLogLine(std::string_view text) {
  constexpr std::string_view prefix = "preference store ";
  // substr clamps its count, so text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

namespace {
PrefBackend* g_backend = nullptr;

PrefBackend& fallback() {
  // Values written here before use() are not carried over to the new backend.
  static MemoryPrefs memory;
  return memory;
}

template <class T>
std::optional<T> read(std::string_view key) {
  std::optional<PrefValue> v = Prefs::backend().get(key);
  // Nothing is converted: a stored int 3 read as float comes back empty.
  if (v && std::holds_alternative<T>(*v)) return std::get<T>(*v);
  return std::nullopt;  // absent, or stored with another type
}
}  // namespace

// The backend must outlive its use here; null brings back the memory store.
void Prefs::use(PrefBackend* backend) { g_backend = backend; }
PrefBackend& Prefs::backend() { return g_backend ? *g_backend : fallback(); }

int Prefs::getInt(std::string_view key, int def) { return read<int>(key).value_or(def); }
float Prefs::getFloat(std::string_view key, float def) { return read<float>(key).value_or(def); }
std::string Prefs::getString(std::string_view key, std::string_view def) {
  return read<std::string>(key).value_or(std::string(def));
}
void Prefs::setInt(std::string_view key, int value) { backend().set(key, value); }
void Prefs::setFloat(std::string_view key, float value) { backend().set(key, value); }
void Prefs::setString(std::string_view key, std::string_view value) {
  backend().set(key, std::string(value));
}
bool Prefs::hasKey(std::string_view key) { return backend().get(key).has_value(); }
void Prefs::deleteKey(std::string_view key) { backend().remove(key); }
void Prefs::deleteAll() { backend().clear(); }
PrefsStatus Prefs::status() { return backend().status(); }

}  // namespace bl
