#pragma once
// The preference store: int, float and string values by key, persisted at
// once on every write. Game code uses the static Prefs facade; the front end
// chooses the backend (a SQLite file, or memory for tests and fresh runs).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bl {

using PrefValue = std::variant<int, float, std::string>;

class PrefBackend {
 public:
  virtual ~PrefBackend() = default;
  virtual std::optional<PrefValue> get(std::string_view key) = 0;
  // Returns only once the value is stored for good; false (and a log line) on failure.
  virtual bool set(std::string_view key, const PrefValue& value) = 0;
  virtual void remove(std::string_view key) = 0;
  virtual void clear() = 0;
  virtual std::vector<std::string> keys() = 0;
};

class MemoryPrefs : public PrefBackend {
 public:
  std::optional<PrefValue> get(std::string_view key) override;
  bool set(std::string_view key, const PrefValue& value) override;
  void remove(std::string_view key) override;
  void clear() override;
  std::vector<std::string> keys() override;

 private:
  std::vector<std::pair<std::string, PrefValue>> values_;
};

// Opens (or creates) the store file. A file that cannot be read as a store is
// kept beside it under a new name, the store starts empty, and one error line
// in the log says so. If no file can be used at all, the values live in memory.
std::unique_ptr<PrefBackend> openPrefsFile(const std::string& path);

// $XDG_DATA_HOME/bayline/prefs.db, or ~/.local/share/bayline/prefs.db.
std::string defaultPrefsPath();

struct Prefs {
  // The backend every call below goes to; not owned.
  static void use(PrefBackend* backend);
  static PrefBackend& backend();

  static int getInt(std::string_view key, int defaultValue = 0);
  static float getFloat(std::string_view key, float defaultValue = 0);
  static std::string getString(std::string_view key, std::string_view defaultValue = {});
  static void setInt(std::string_view key, int value);
  static void setFloat(std::string_view key, float value);
  static void setString(std::string_view key, std::string_view value);
  static bool hasKey(std::string_view key);
  static void deleteKey(std::string_view key);
  static void deleteAll();
};

}  // namespace bl
