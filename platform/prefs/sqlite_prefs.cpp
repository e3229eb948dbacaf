// The SQLite backend of the preference store: one table in one file, WAL
// journal, every write synced to the disk before the call returns.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"

namespace bl {
namespace {

namespace fs = std::filesystem;

// A store marks itself as ours in the header when we create it. Files from
// before the mark have our table and application id 0; they still open.
constexpr int kAppId = 0x4261794c;  // "BayL"
constexpr int kFormat = 1;          // user_version: the table's shape
// Another program (or a second copy of the game) may hold the file for a
// moment; past this it is reported, never taken for damage.
constexpr int kBusyMs = 3000;

enum class Stored { Int = 0, Float = 1, String = 2 };

constexpr std::string_view kNamePrefix = "preference store ";
std::string named(const std::string& path) { return std::string(kNamePrefix) + path; }

// SQLite's words for a failure, with the system's when it has them.
std::string reason(sqlite3* db, int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "another program holds it locked";
    case SQLITE_FULL: return "the disk is full";
    default: break;
  }
  std::string out = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  int sys = db ? sqlite3_system_errno(db) : 0;
  if (sys != 0 && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN))
    out += std::string(": ") + std::strerror(sys);
  return out;
}

bool isDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Runs one statement, calling `row` for every result row; SQLITE_OK when it ran to the end.
int query(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row = {}) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW)
    if (row) row(st);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string text(sqlite3_stmt* st, int col) {
  const unsigned char* t = sqlite3_column_text(st, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

bool sameWord(std::string a, std::string b) {
  auto lower = [](std::string& s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  lower(a);
  lower(b);
  return a == b;
}

// What a database holds, as far as the store is concerned.
enum class Kind { Fresh, Ours, NotOurs };
struct Look {
  int rc = SQLITE_OK;  // when not OK, nothing else is set
  Kind kind = Kind::Fresh;
  bool marked = false;
  std::string why;  // for NotOurs
};

Look lookInside(sqlite3* db);

// All of it from one snapshot: another copy of the game may be making the store right now.
Look look(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) return lookInside(db);
  Look l;
  if ((l.rc = query(db, "BEGIN")) != SQLITE_OK) return l;
  l = lookInside(db);
  query(db, l.rc == SQLITE_OK ? "COMMIT" : "ROLLBACK");
  return l;
}

Look lookInside(sqlite3* db) {
  Look l;
  sqlite3_int64 appId = 0, version = 0;
  std::vector<std::pair<std::string, std::string>> objects;  // type, name
  if ((l.rc = query(db, "PRAGMA application_id", [&](sqlite3_stmt* s) { appId = sqlite3_column_int64(s, 0); })) ||
      (l.rc = query(db, "PRAGMA user_version", [&](sqlite3_stmt* s) { version = sqlite3_column_int64(s, 0); })) ||
      (l.rc = query(db, "SELECT type, name FROM sqlite_schema WHERE substr(name, 1, 7) <> 'sqlite_'",
                    [&](sqlite3_stmt* s) { objects.emplace_back(text(s, 0), text(s, 1)); })))
    return l;
  l.marked = appId == kAppId;
  if (appId != 0 && appId != kAppId) {
    l.kind = Kind::NotOurs;
    l.why = "it is marked as another program's database";
    return l;
  }
  if (appId == 0 && version != 0) {
    l.kind = Kind::NotOurs;
    l.why = "it carries another program's version number";
    return l;
  }
  if (objects.empty()) return l;  // Fresh: nothing in it yet
  l.kind = Kind::NotOurs;
  for (auto& [type, name] : objects)
    if (type != "table" || name != "prefs") {
      l.why = "it holds a " + type + " '" + name + "'";
      return l;
    }
  struct Column {
    std::string name, type;
    bool notNull;
    int pk;
  };
  std::vector<Column> cols;
  if ((l.rc = query(db, "PRAGMA table_info(prefs)", [&](sqlite3_stmt* s) {
         cols.push_back({text(s, 1), text(s, 2), sqlite3_column_int(s, 3) != 0, sqlite3_column_int(s, 5)});
       })))
    return l;
  bool shape = cols.size() == 3 && cols[0].name == "key" && sameWord(cols[0].type, "TEXT") && cols[0].pk == 1 &&
               cols[1].name == "type" && sameWord(cols[1].type, "INTEGER") && cols[1].notNull && cols[1].pk == 0 &&
               cols[2].name == "value" && cols[2].type.empty() && cols[2].pk == 0;
  if (!shape) {
    l.why = "its table 'prefs' is not the game's (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)";
    return l;
  }
  if (l.marked && version > kFormat) {
    l.why = "it was made by a newer version of the game (format " + std::to_string(version) + ")";
    return l;
  }
  l.kind = Kind::Ours;
  return l;
}

// Why the file cannot be opened for writing, in the system's words.
std::string whyReadOnly(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return "it opens only for reading";
  }
  return std::strerror(errno);
}

// file: URI for a path, for the flags only a URI can carry.
std::string uriOf(const std::string& path) {
  std::string out = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

struct Opened {
  sqlite3* db = nullptr;
  bool readOnly = false;
  bool hasTable = false;
  std::string readOnlyWhy;
};
enum class Outcome { Ok, Damaged, Failed };

void closeWithoutCheckpoint(sqlite3*& db) {
  if (!db) return;
  // A file we refuse keeps its bytes: no checkpoint of someone else's WAL.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
  db = nullptr;
}

// A step that helps but is not needed (WAL, the mark on an old store): tried
// without waiting for a busy file, and skipped when it does not go through.
void tryQuickly(sqlite3* db, const char* sql) {
  sqlite3_busy_timeout(db, 0);
  query(db, sql);
  sqlite3_busy_timeout(db, kBusyMs);
}

Outcome openFile(const std::string& path, PrefsAccess access, Opened& out, std::string& why) {
  out = Opened{};
  if (path.empty()) {
    why = "preference store: an empty path names no file";
    return Outcome::Failed;
  }
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec) {
      why = named(path) + ": its folder could not be made (" + ec.message() + ")";
      return Outcome::Failed;
    }
  }
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    why = named(path) + " could not be opened (" + std::strerror(errno) + ")";
    return Outcome::Failed;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    why = named(path) + " is a directory, not a store file";
    return Outcome::Failed;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    why = named(path) + " is not a regular file";
    return Outcome::Failed;
  }

  sqlite3*& db = out.db;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    int sys = sqlite3_system_errno(db);
    sqlite3_close(db);
    db = nullptr;
    if (!exists) {
      // SQLite's errno may be from a later attempt; the folder says it plainly.
      std::string folder = parent.empty() ? "." : parent.string();
      if (::access(folder.c_str(), W_OK | X_OK) != 0) sys = errno;
      why = named(path) + " could not be created (" + (sys ? std::strerror(sys) : sqlite3_errstr(rc)) + ")";
      return Outcome::Failed;
    }
    rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
      why = named(path) + " could not be opened (" + reason(db, rc) + ")";
      closeWithoutCheckpoint(db);
      return Outcome::Failed;
    }
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyMs);
  // Until we know the file is ours, closing it must not write to it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  out.readOnly = sqlite3_db_readonly(db, "main") == 1;
  if (out.readOnly) {
    out.readOnlyWhy = whyReadOnly(path);
    if (access == PrefsAccess::ReadWrite) {
      why = named(path) + " cannot be written (" + out.readOnlyWhy + ")";
      closeWithoutCheckpoint(db);
      return Outcome::Failed;
    }
  }

  bool immutable = false;
  Look l = look(db);
  int primary = l.rc & 0xff;
  std::uintmax_t walSize = fs::file_size(path + "-wal", ec);
  if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_READONLY) && access == PrefsAccess::ReadIsEnough &&
      (ec || walSize == 0)) {
    // The main file can be read but SQLite's shared-memory file cannot be
    // made (read-only media, a full disk). With no WAL frames waiting, the
    // main file is the whole store: read it as it lies.
    std::string first = reason(db, l.rc);
    closeWithoutCheckpoint(db);
    rc = sqlite3_open_v2((uriOf(path) + "?immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                         nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db, 1);
      immutable = true;
      out.readOnly = true;
      if (out.readOnlyWhy.empty()) out.readOnlyWhy = first;
      l = look(db);
    } else {
      l.rc = rc;
    }
  }
  auto fail = [&](int code, const std::string& what) {
    // Only a file we could have moved aside counts as damaged; read as it
    // lies, it may just be mid-change by someone else.
    bool damaged = isDamage(code) && !immutable;
    why = damaged ? std::string(reason(db, code)) : named(path) + " " + what + " (" + reason(db, code) + ")";
    closeWithoutCheckpoint(db);
    return damaged ? Outcome::Damaged : Outcome::Failed;
  };
  if ((l.rc & 0xff) == SQLITE_BUSY || (l.rc & 0xff) == SQLITE_LOCKED)
    return fail(l.rc, "is in use: it stayed locked for " + std::to_string(kBusyMs / 1000) + " s");
  if (l.rc != SQLITE_OK) return fail(l.rc, "could not be opened");
  if (l.kind == Kind::NotOurs) {
    why = named(path) + " is not the game's store: " + l.why + "; it was left as it is";
    closeWithoutCheckpoint(db);
    return Outcome::Failed;
  }

  if (l.kind == Kind::Ours) {
    // A readable header is not enough: the pages must be sound too.
    std::string first;
    rc = query(db, "PRAGMA quick_check(1)", [&](sqlite3_stmt* s) { first = text(s, 0); });
    if (rc != SQLITE_OK) return fail(rc, "could not be checked");
    if (first != "ok") {
      why = "the file is damaged (" + first + ")";
      closeWithoutCheckpoint(db);
      if (immutable) {
        why = named(path) + " could not be read (" + why + ")";
        return Outcome::Failed;
      }
      return Outcome::Damaged;
    }
    out.hasTable = true;
  }

  if (!out.readOnly && (l.kind == Kind::Fresh || !l.marked)) {
    // Another copy of the game may be making the same store: take the write
    // lock, then look again before adding anything.
    if (l.kind == Kind::Fresh) {
      rc = query(db, "BEGIN IMMEDIATE");
      if (rc != SQLITE_OK) return fail(rc, "could not be set up");
      Look again = look(db);
      std::string setup = "PRAGMA application_id=" + std::to_string(kAppId) +
                          "; PRAGMA user_version=" + std::to_string(kFormat) +
                          "; CREATE TABLE prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)";
      if (again.rc == SQLITE_OK && again.kind == Kind::Fresh)
        rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
      else
        rc = again.rc;
      if (rc == SQLITE_OK && again.kind == Kind::NotOurs) {
        query(db, "ROLLBACK");
        why = named(path) + " is not the game's store: " + again.why + "; it was left as it is";
        closeWithoutCheckpoint(db);
        return Outcome::Failed;
      }
      if (rc == SQLITE_OK) rc = query(db, "COMMIT");
      if (rc != SQLITE_OK) {
        query(db, "ROLLBACK");
        return fail(rc, "could not be set up");
      }
      out.hasTable = true;
    } else {
      std::string mark = "BEGIN IMMEDIATE; PRAGMA application_id=" + std::to_string(kAppId) +
                         "; PRAGMA user_version=" + std::to_string(kFormat) + "; COMMIT";
      sqlite3_busy_timeout(db, 0);
      if (sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) query(db, "ROLLBACK");
      sqlite3_busy_timeout(db, kBusyMs);
    }
  }
  if (!out.readOnly) {
    tryQuickly(db, "PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL syncs only at checkpoints; FULL syncs every commit.
    query(db, "PRAGMA synchronous=FULL");
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return Outcome::Ok;
}

class SqlitePrefs : public PrefBackend {
 public:
  SqlitePrefs(Opened o, std::string path)
      : db_(o.db), path_(std::move(path)), readOnly_(o.readOnly), hasTable_(o.hasTable), readOnlyWhy_(o.readOnlyWhy) {
    if (!hasTable_) return;
    prepare(get_, "SELECT type, value FROM prefs WHERE key = ?1");
    prepare(keys_, "SELECT key FROM prefs ORDER BY key");
    if (readOnly_) return;
    prepare(set_,
            "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    prepare(remove_, "DELETE FROM prefs WHERE key = ?1");
    prepare(clear_, "DELETE FROM prefs");
  }
  ~SqlitePrefs() override {
    for (sqlite3_stmt* st : {get_, keys_, set_, remove_, clear_}) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  std::optional<PrefValue> get(std::string_view key) override {
    error_.clear();
    if (!hasTable_) return std::nullopt;
    if (!ready(get_, "could not read '" + std::string(key) + "'")) return std::nullopt;
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::optional<PrefValue> out;
    int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) {
      switch (static_cast<Stored>(sqlite3_column_int(get_, 0))) {
        case Stored::Int: out = sqlite3_column_int(get_, 1); break;
        case Stored::Float: out = static_cast<float>(sqlite3_column_double(get_, 1)); break;
        case Stored::String: out = text(get_, 1); break;
      }
    } else if (rc != SQLITE_DONE) {
      failed("could not read '" + std::string(key) + "'", rc);
    }
    sqlite3_reset(get_);
    return out;
  }

  bool set(std::string_view key, const PrefValue& value) override {
    std::string what = "could not save '" + std::string(key) + "'";
    if (!writable(what) || !ready(set_, what)) return false;
    sqlite3_bind_text(set_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(set_, 2, static_cast<int>(value.index()));
    if (auto* i = std::get_if<int>(&value)) sqlite3_bind_int(set_, 3, *i);
    if (auto* f = std::get_if<float>(&value)) sqlite3_bind_double(set_, 3, *f);
    if (auto* s = std::get_if<std::string>(&value))
      sqlite3_bind_text(set_, 3, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    return run(set_, what);
  }

  bool remove(std::string_view key) override {
    std::string what = "could not delete '" + std::string(key) + "'";
    if (!writable(what) || !ready(remove_, what)) return false;
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    return run(remove_, what);
  }

  bool clear() override {
    const std::string what = "could not delete the stored values";
    return writable(what) && ready(clear_, what) && run(clear_, what);
  }

  std::vector<std::string> keys() override {
    error_.clear();
    std::vector<std::string> out;
    if (!hasTable_ || !ready(keys_, "could not list the keys")) return out;
    int rc;
    while ((rc = sqlite3_step(keys_)) == SQLITE_ROW) out.push_back(text(keys_, 0));
    if (rc != SQLITE_DONE) failed("could not list the keys", rc);
    sqlite3_reset(keys_);
    return out;
  }

  std::string error() const override { return error_; }

 private:
  void prepare(sqlite3_stmt*& st, const char* sql) {
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK && prepareError_.empty()) prepareError_ = reason(db_, rc);
  }
  bool ready(sqlite3_stmt* st, const std::string& what) {
    error_.clear();
    if (st) {
      sqlite3_reset(st);
      return true;
    }
    error_ = named(path_) + ": " + what + " (" + prepareError_ + ")";
    return false;
  }
  bool writable(const std::string& what) {
    error_.clear();
    if (!readOnly_) return true;
    error_ = named(path_) + ": " + what + ": it cannot be written (" + readOnlyWhy_ + ")";
    return false;
  }
  bool run(sqlite3_stmt* st, const std::string& what) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc == SQLITE_DONE) return true;
    failed(what, rc);
    return false;
  }
  void failed(const std::string& what, int rc) { error_ = named(path_) + ": " + what + " (" + reason(db_, rc) + ")"; }

  sqlite3* db_;
  std::string path_;
  bool readOnly_, hasTable_;
  std::string readOnlyWhy_, prepareError_, error_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* keys_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
};

std::string quarantineName(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
  std::string base = path + ".corrupt-" + stamp;
  std::string name = base;
  std::error_code ec;
  for (int i = 2; fs::exists(name, ec); ++i) name = base + "-" + std::to_string(i);
  return name;
}

// The game's view of a store: the file when it takes the change, memory when
// it does not. Changes the file refused wait here and go first at the next
// change, so nothing written in this run reads back wrong.
class KeepPlayingPrefs : public PrefBackend {
 public:
  KeepPlayingPrefs(std::string path, PrefsFile opened) : path_(std::move(path)) {
    if (opened.store) {
      adopt(std::move(opened));
    } else {
      failed(opened.error);
    }
  }

  std::optional<PrefValue> get(std::string_view key) override {
    auto p = pending_.find(key);
    if (p != pending_.end()) return p->second;
    if (cleared_) return std::nullopt;
    if (file_) {
      std::optional<PrefValue> v = file_->get(key);
      if (file_->error().empty()) {
        remember(key, v);
        return v;
      }
      failed(file_->error());
    }
    auto k = known_.find(key);
    return k != known_.end() ? std::optional<PrefValue>(k->second) : std::nullopt;
  }

  bool set(std::string_view key, const PrefValue& value) override {
    pending_[std::string(key)] = value;
    remember(key, value);
    return flush() && taken(key);
  }

  bool remove(std::string_view key) override {
    pending_[std::string(key)] = std::nullopt;
    remember(key, std::nullopt);
    return flush() && taken(key);
  }

  bool clear() override {
    pending_.clear();
    known_.clear();
    cleared_ = true;
    return flush();
  }

  std::vector<std::string> keys() override {
    std::vector<std::string> out;
    if (!cleared_) {
      bool read = false;
      if (file_) {
        out = file_->keys();
        read = file_->error().empty();
        if (!read) failed(file_->error());
      }
      if (!read) {
        out.clear();
        for (auto& [k, v] : known_) out.push_back(k);
      }
    }
    for (auto& [k, v] : pending_) {
      auto at = std::find(out.begin(), out.end(), k);
      if (v && at == out.end()) out.push_back(k);
      if (!v && at != out.end()) out.erase(at);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string error() const override { return error_; }

 private:
  void adopt(PrefsFile opened) {
    file_ = std::move(opened.store);
    readOnly_ = opened.readOnly;
    // Everything the file holds now, for the moments it cannot be read.
    for (const std::string& k : file_->keys()) remember(k, file_->get(k));
  }

  // False when the change gave way to the value the file turned out to hold.
  bool taken(std::string_view key) {
    if (!dropped_.count(key)) return true;
    error_ = named(path_) + ": kept the stored value of '" + std::string(key) + "'";
    return false;
  }

  void remember(std::string_view key, const std::optional<PrefValue>& v) {
    if (v)
      known_[std::string(key)] = *v;
    else
      known_.erase(std::string(key));
  }

  bool flush() {
    error_.clear();
    dropped_.clear();
    if (!file_ || readOnly_) {
      PrefsFile again = tryOpenPrefsFile(path_, PrefsAccess::ReadWrite);
      if (!again.store) return failed(again.error);
      bool readBefore = file_ != nullptr;
      file_.reset();
      known_.clear();
      adopt(std::move(again));
      if (!readBefore) {
        // What this run wrote was built on defaults, since the file could
        // not be read: a value the file holds is worth more.
        int dropped = 0;
        for (auto it = pending_.begin(); it != pending_.end();) {
          if (known_.count(it->first)) {
            dropped_.insert(it->first);
            it = pending_.erase(it);
            ++dropped;
          } else {
            ++it;
          }
        }
        if (cleared_ && !known_.empty()) ++dropped;
        if (!known_.empty()) cleared_ = false;
        if (dropped > 0) {
          Log::info(named(path_) + " opens now and holds progress, which is kept; " + std::to_string(dropped) +
                    " change(s) made while it could not be read were dropped");
          failing_ = false;
        }
      }
    }
    if (cleared_) {
      if (!file_->clear()) return failed(file_->error());
      cleared_ = false;
    }
    while (!pending_.empty()) {
      auto it = pending_.begin();
      bool ok = it->second ? file_->set(it->first, *it->second) : file_->remove(it->first);
      if (!ok) return failed(file_->error());
      remember(it->first, it->second);
      pending_.erase(it);
    }
    if (failing_) {
      Log::info(named(path_) + " takes changes again; every change of this run is stored");
      failing_ = false;
    }
    return true;
  }

  // One line when the store starts failing, none while it goes on failing.
  bool failed(const std::string& why) {
    error_ = why;
    if (!failing_)
      Log::error(why + "; changes will not be saved until it can be written: the game plays on with them in memory "
                       "and tries the file again at the next change");
    failing_ = true;
    return false;
  }

  std::string path_;
  std::unique_ptr<PrefBackend> file_;
  bool readOnly_ = false;
  bool cleared_ = false;  // a clear the file has not taken yet
  bool failing_ = false;
  std::string error_;
  std::map<std::string, std::optional<PrefValue>, std::less<>> pending_;  // nullopt: removed
  std::map<std::string, PrefValue, std::less<>> known_;
  std::set<std::string, std::less<>> dropped_;  // by the last flush
};

}  // namespace

PrefsFile tryOpenPrefsFile(const std::string& path, PrefsAccess access) {
  PrefsFile result;
  Opened o;
  std::string why;
  Outcome outcome = openFile(path, access, o, why);
  if (outcome == Outcome::Damaged) {
    // Keep the bad file (and its journals) for whoever wants to look at it.
    std::string damage = why;
    std::string kept = quarantineName(path);
    std::error_code ec;
    fs::rename(path, kept, ec);
    if (ec) {
      result.error = named(path) + " could not be read (" + damage + ") nor moved aside (" + ec.message() + ")";
      return result;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      std::error_code ignore;
      if (fs::exists(path + suffix, ignore)) fs::rename(path + suffix, kept + suffix, ignore);
    }
    outcome = openFile(path, access, o, why);
    if (outcome != Outcome::Ok) {
      result.error = named(path) + " could not be read (" + damage + "); kept it as " + kept +
                     "; a new store could not be made either (" + why + ")";
      return result;
    }
    Log::error(named(path) + " could not be read (" + damage + "); kept it as " + kept + " and started from defaults");
  }
  if (outcome == Outcome::Failed) {
    result.error = why;
    return result;
  }
  result.readOnly = o.readOnly;
  result.store = std::make_unique<SqlitePrefs>(o, path);
  return result;
}

std::unique_ptr<PrefBackend> keepPlayingOn(const std::string& path, PrefsFile opened) {
  return std::make_unique<KeepPlayingPrefs>(path, std::move(opened));
}

std::unique_ptr<PrefBackend> openPrefsFile(const std::string& path) {
  return keepPlayingOn(path, tryOpenPrefsFile(path, PrefsAccess::ReadIsEnough));
}

}  // namespace bl
