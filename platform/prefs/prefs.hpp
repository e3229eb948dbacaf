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
  // Absent, or the read failed: then error() says why.
  virtual std::optional<PrefValue> get(std::string_view key) = 0;
  // Each returns only once the change is stored for good; false (and error()) on failure.
  virtual bool set(std::string_view key, const PrefValue& value) = 0;
  virtual bool remove(std::string_view key) = 0;
  virtual bool clear() = 0;
  virtual std::vector<std::string> keys() = 0;
  // Why the last call failed, as one line naming the file; empty after a call that worked.
  virtual std::string error() const { return {}; }
};

class MemoryPrefs : public PrefBackend {
 public:
  std::optional<PrefValue> get(std::string_view key) override;
  bool set(std::string_view key, const PrefValue& value) override;
  bool remove(std::string_view key) override;
  bool clear() override;
  std::vector<std::string> keys() override;

 private:
  std::vector<std::pair<std::string, PrefValue>> values_;
};

enum class PrefsAccess {
  ReadWrite,
  ReadIsEnough,  // a healthy store that cannot be written still opens, for reading
};

struct PrefsFile {
  std::unique_ptr<PrefBackend> store;  // null when the file cannot be used
  bool readOnly = false;
  std::string error;  // when null: one line naming the file and saying why
};

// Opens (or creates) the store file and nothing else: no memory fallback.
// Only a file that is damaged (not a database, or corrupt) is kept beside it
// under a new name, with one error line in the log, and a new store is made.
// Anything else (a directory, a read-only place, a full disk, a store held
// locked by another program for seconds, another program's database) fails
// and leaves the file exactly as it was.
PrefsFile tryOpenPrefsFile(const std::string& path, PrefsAccess access);

// The game's store on `opened`: never fails. While the file cannot take a
// change, the change lives in memory (it still reads back), one error line
// says so, and the file is tried again at the next change.
std::unique_ptr<PrefBackend> keepPlayingOn(const std::string& path, PrefsFile opened);

// keepPlayingOn(path, tryOpenPrefsFile(path, PrefsAccess::ReadIsEnough)).
std::unique_ptr<PrefBackend> openPrefsFile(const std::string& path);

// Whether a log line is one the store writes about its file ("preference store
// F cannot be written ..."): the window shows these on stderr, since the game
// itself has no page for them.
bool isStoreLogLine(std::string_view text);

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
