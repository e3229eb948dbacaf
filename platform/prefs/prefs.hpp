#pragma once
// The preference store: int, float and string values by key, persisted at
// once on every write. Game code uses the static Prefs facade; the front end
// chooses the backend (a SQLite file, or memory for tests and fresh runs).
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bl {

using PrefValue = std::variant<int, float, std::string>;

// One change the game made to the store.
struct PrefChange {
  enum class Kind { Set, Remove, Clear };
  Kind kind = Kind::Set;
  std::string key;  // none for Clear
  PrefValue value;  // for Set
};

// Whether what the game changed has reached the store for good.
struct PrefsStatus {
  enum class Saving {
    Saved,    // every change is stored
    Waiting,  // changes wait for another program's lock to go: not yet worth telling the player
    Failing,  // changes are not being stored, and the player is told
  };
  Saving saving = Saving::Saved;
  std::string reason;       // why, in a few words for the player ("the disk is full")
  std::string line;         // the last failure: one line naming the store
  std::size_t unsaved = 0;  // changes that wait
  bool locked = false;      // the last failure was another program's lock
  unsigned stops = 0;       // how often saving has stopped (gone Failing) so far
};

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
  // Every change at once, in order: all of them are stored, or none.
  virtual bool apply(const std::vector<PrefChange>& changes);
  // Why the last call failed, as one line naming the file; empty after a call that worked.
  virtual std::string error() const { return {}; }

  virtual PrefsStatus status() const { return {}; }
  // Called once a frame by the front end: changes that could not be stored
  // at once are tried again here, never inside the call that made them wait.
  virtual void retry() {}
  // The last chance, as a run ends: tries at once what waits (waiting
  // briefly for a lock). True when nothing is left unsaved; otherwise
  // error() is one line naming the store, what was lost and why.
  virtual bool sync() { return true; }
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
  Read,          // only to read: a missing store reads empty, and nothing is made or changed
};

struct PrefsFile {
  std::unique_ptr<PrefBackend> store;  // null when the file cannot be used
  bool readOnly = false;
  std::string error;   // when null: one line naming the file and saying why
  std::string reason;  // when null: why, in a few words
  bool locked = false;  // when null: another program holds it
};

// Opens (or creates) the store file and nothing else: no memory fallback.
// The path names a file exactly as given (never an SQLite URI; ":memory:" is
// refused). The whole file is checked first. Only a file that is damaged (not
// a database, or corrupt) is kept beside it under a new name, with one error
// line in the log, and a new store is made; a -wal file that does not belong
// to the database beside it is kept aside the same way, never applied.
// Anything else (a directory, a read-only place, a full disk, a store held
// locked by another program for seconds, another program's database) fails
// and leaves the file exactly as it was.
PrefsFile tryOpenPrefsFile(const std::string& path, PrefsAccess access);

// When the game's store tries again, counted in frames (calls of retry()),
// so that a headless run does the same whatever the clock says.
struct PrefsRetry {
  // A change held back by another program's lock is tried once a frame for
  // this many frames (3 s at 60 a second) before the player is told.
  int lockPatience = 180;
  // After that, and for any other failure, one try every this many frames.
  int slowEvery = 30;
  // How long sync() waits for a lock as a run ends, in milliseconds.
  int lastWaitMs = 250;
};

// The game's store on `opened`: never fails, and never waits inside a call.
// A change the file cannot take at once lives in memory (it reads back) and
// is tried again in later frames; every change that waits goes in the next
// commit that works. One error line says when saving stops, one when it works
// again; status() says the same for the interface.
std::unique_ptr<PrefBackend> keepPlayingOn(const std::string& path, PrefsFile opened, PrefsRetry retry = {});

// keepPlayingOn(path, tryOpenPrefsFile(path, PrefsAccess::ReadIsEnough)).
std::unique_ptr<PrefBackend> openPrefsFile(const std::string& path);

// Whether a log line is one the store writes about its file ("preference store
// F cannot be written ..."): the window shows these on stderr too, beside the
// game's own notice.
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
  // Whether the game's changes reach the store (for a notice to the player).
  static PrefsStatus status();
};

}  // namespace bl
