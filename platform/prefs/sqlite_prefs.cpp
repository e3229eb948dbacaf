// The SQLite backend of the preference store: one table in one file, WAL
// journal, every write committed before the call returns.
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"

namespace bl {
namespace {

namespace fs = std::filesystem;

enum class Stored { Int = 0, Float = 1, String = 2 };

class SqlitePrefs : public PrefBackend {
 public:
  SqlitePrefs(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {
    prepare(get_, "SELECT type, value FROM prefs WHERE key = ?1");
    prepare(set_,
            "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    prepare(remove_, "DELETE FROM prefs WHERE key = ?1");
  }
  ~SqlitePrefs() override {
    sqlite3_finalize(get_);
    sqlite3_finalize(set_);
    sqlite3_finalize(remove_);
    sqlite3_close(db_);
  }

  std::optional<PrefValue> get(std::string_view key) override {
    sqlite3_reset(get_);
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::optional<PrefValue> out;
    if (sqlite3_step(get_) == SQLITE_ROW) {
      switch (static_cast<Stored>(sqlite3_column_int(get_, 0))) {
        case Stored::Int: out = sqlite3_column_int(get_, 1); break;
        case Stored::Float: out = static_cast<float>(sqlite3_column_double(get_, 1)); break;
        case Stored::String: {
          const unsigned char* t = sqlite3_column_text(get_, 1);
          out = std::string(t ? reinterpret_cast<const char*>(t) : "");
          break;
        }
      }
    }
    sqlite3_reset(get_);
    return out;
  }

  bool set(std::string_view key, const PrefValue& value) override {
    sqlite3_reset(set_);
    sqlite3_bind_text(set_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(set_, 2, static_cast<int>(value.index()));
    if (auto* i = std::get_if<int>(&value)) sqlite3_bind_int(set_, 3, *i);
    if (auto* f = std::get_if<float>(&value)) sqlite3_bind_double(set_, 3, *f);
    if (auto* s = std::get_if<std::string>(&value))
      sqlite3_bind_text(set_, 3, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(set_);
    sqlite3_reset(set_);
    if (rc != SQLITE_DONE) {
      Log::error("preference store " + path_ + ": could not save '" + std::string(key) +
                 "': " + sqlite3_errmsg(db_));
      return false;
    }
    return true;
  }

  void remove(std::string_view key) override {
    sqlite3_reset(remove_);
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(remove_);
    sqlite3_reset(remove_);
  }

  void clear() override { sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr); }

  std::vector<std::string> keys() override {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT key FROM prefs ORDER BY key", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
  }

 private:
  void prepare(sqlite3_stmt*& st, const char* sql) { sqlite3_prepare_v2(db_, sql, -1, &st, nullptr); }
  sqlite3* db_;
  std::string path_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
};

// Opens the file as a store; on failure returns null and says why in `why`.
sqlite3* openStore(const std::string& path, std::string& why) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=NORMAL;"
      "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value);";
  char* err = nullptr;
  bool ok = sqlite3_exec(db, setup, nullptr, nullptr, &err) == SQLITE_OK;
  if (ok) {
    // A readable header is not enough: the pages and the table must be sound too.
    sqlite3_stmt* st = nullptr;
    ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK &&
         sqlite3_step(st) == SQLITE_ROW &&
         std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") == 0;
    if (!ok) why = "the file is damaged";
    sqlite3_finalize(st);
    if (ok) {
      ok = sqlite3_exec(db, "SELECT key, type, value FROM prefs LIMIT 1", nullptr, nullptr, &err) ==
           SQLITE_OK;
    }
  }
  if (!ok) {
    if (err) why = err;
    sqlite3_free(err);
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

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

}  // namespace

std::unique_ptr<PrefBackend> openPrefsFile(const std::string& path) {
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);

  std::string why;
  if (sqlite3* db = openStore(path, why)) return std::make_unique<SqlitePrefs>(db, path);

  // Keep the bad file (and its journal) for whoever wants to look at it.
  std::string kept = quarantineName(path);
  fs::rename(path, kept, ec);
  if (ec) {
    Log::error("preference store " + path + " could not be read (" + why +
               ") nor moved aside (" + ec.message() +
               "); starting from defaults, and this run's progress will not be saved");
    return std::make_unique<MemoryPrefs>();
  }
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignore;
    if (fs::exists(path + suffix, ignore)) fs::rename(path + suffix, kept + suffix, ignore);
  }
  std::string again;
  if (sqlite3* db = openStore(path, again)) {
    Log::error("preference store " + path + " could not be read (" + why + "); kept it as " + kept +
               " and started from defaults");
    return std::make_unique<SqlitePrefs>(db, path);
  }
  Log::error("preference store " + path + " could not be read (" + why + "); kept it as " + kept +
             "; a new store could not be made either (" + again +
             "), so this run's progress will not be saved");
  return std::make_unique<MemoryPrefs>();
}

}  // namespace bl
