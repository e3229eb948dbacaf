// The SQLite backend of the preference store: one table in one file, WAL
// journal, every write synced to the disk before the call returns.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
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
// moment; past this it is reported, never taken for damage. Only opening and
// the command line wait: the game's own changes never do (they wait in memory).
constexpr int kBusyMs = 3000;

// One row the store keeps for itself, never shown to the game: the store's
// identity and a count of its commits, so that a -wal file can be told to
// belong to the database beside it ("ID N BASE SUM": BASE is the count the
// database had when the current -wal file began, or "-" when unknown; SUM is
// a check of every other row, written with them, so that damage the file's
// own structure cannot see (a value's bytes overwritten in place) is found
// on open instead of read as progress. Stores from before the sum have none.
constexpr std::string_view kLineageKey = "bayline.lineage";

enum class Stored { Int = 0, Float = 1, String = 2 };

constexpr std::string_view kNamePrefix = "preference store ";
std::string named(const std::string& path) { return std::string(kNamePrefix) + path; }

// A failure: the line for the log and the command line, and the same in a
// few words for the player.
struct Trouble {
  std::string line, reason;
  bool locked = false;
};

bool isLock(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// SQLite's words for a failure, with the system's when it has them. Taken at
// once: a later statement (a rollback) would put its own words in their place.
std::string reason(sqlite3* db, int rc) {
  if (isLock(rc)) return "another program holds it locked";
  int sys = db ? sqlite3_system_errno(db) : 0;
  if ((rc & 0xff) == SQLITE_FULL || sys == ENOSPC) return "the disk is full";
  std::string out = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (sys != 0 && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_CANTOPEN || (rc & 0xff) == SQLITE_READONLY))
    out += std::string(": ") + std::strerror(sys);
  return out;
}

bool isDamage(int rc) { return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB; }

// Runs one statement, calling `row` for every result row; SQLITE_OK when it
// ran to the end. On failure `why` (when given) holds SQLite's words for it.
int query(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row = {}, std::string* why = nullptr) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
      if (row) row(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  if (rc != SQLITE_OK && why) *why = reason(db, rc);
  sqlite3_finalize(st);
  return rc;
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

// The name SQLite is given for a path: always a file. A relative name gets
// "./" in front, so that "file:x.db?mode=memory" is the file of that name in
// this folder and not a URI.
std::string fileName(const std::string& path) { return path.empty() || path[0] == '/' ? path : "./" + path; }

// file: URI for a path, for the flags only a URI can carry.
std::string uriOf(const std::string& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  std::string out = "file://";
  for (char c : ec ? path : full.string()) {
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

std::string stamp() {
  char out[32];
  std::time_t now = std::time(nullptr);
  std::strftime(out, sizeof out, "%Y%m%d-%H%M%S", std::gmtime(&now));
  return out;
}

// A new name beside `path` for a file kept aside: PATH.what-DATE-TIME.
std::string asideName(const std::string& path, const char* what) {
  std::string base = path + "." + what + "-" + stamp();
  std::string name = base;
  std::error_code ec;
  for (int i = 2; fs::exists(name, ec); ++i) name = base + "-" + std::to_string(i);
  return name;
}

// ---- the lineage row ----

struct Lineage {
  bool present = false;
  std::string id;
  long long n = 0;
  long long base = -1;  // -1: unknown
  std::string sum;      // 16 hex digits; empty: none kept
};

Lineage parseLineage(const std::string& value) {
  Lineage l;
  std::istringstream in(value);
  std::string base;
  if (!(in >> l.id >> l.n >> base) || l.id.empty() || l.n < 0) return {};
  if (base == "-") {
    l.base = -1;
  } else {
    const char* end = base.data() + base.size();
    auto r = std::from_chars(base.data(), end, l.base);
    if (r.ec != std::errc() || r.ptr != end || l.base < 0) return {};
  }
  if (in >> l.sum) {
    bool hex = l.sum.size() == 16 && std::all_of(l.sum.begin(), l.sum.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    std::string more;
    if (!hex || (in >> more)) return {};
  }
  l.present = true;
  return l;
}

std::string formatLineage(const Lineage& l) {
  std::string out = l.id + " " + std::to_string(l.n) + " " + (l.base < 0 ? std::string("-") : std::to_string(l.base));
  if (!l.sum.empty()) out += " " + l.sum;
  return out;
}

std::string newStoreId() {
  std::random_device rd;
  char out[17];
  std::snprintf(out, sizeof out, "%08x%08x", rd(), rd());
  return out;
}

// The check of every row but the lineage, in key order (FNV-1a, 64 bits:
// it is there to see damage, not to resist someone forging a store).
int contentSum(sqlite3* db, std::string& out, std::string* why = nullptr) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* data, std::size_t n) {
    for (const unsigned char* b = static_cast<const unsigned char*>(data); n--; ++b) h = (h ^ *b) * 1099511628211ull;
  };
  const std::string sql = "SELECT key, type, value FROM prefs WHERE key <> '" + std::string(kLineageKey) + "' ORDER BY key";
  const int rc = query(db, sql.c_str(), [&](sqlite3_stmt* s) {
    for (int col = 0; col < 3; ++col) {
      const unsigned char kind = static_cast<unsigned char>(sqlite3_column_type(s, col));
      mix(&kind, 1);
      const std::string t = text(s, col);
      const std::uint64_t n = t.size();
      mix(&n, sizeof n);
      mix(t.data(), t.size());
    }
  }, why);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  out = hex;
  return rc;
}

// The lineage as this connection reads it; the read's result code.
int readLineage(sqlite3* db, Lineage& out, std::string* why = nullptr) {
  out = {};
  const std::string sql = "SELECT value FROM prefs WHERE key = '" + std::string(kLineageKey) + "'";
  return query(db, sql.c_str(), [&](sqlite3_stmt* s) { out = parseLineage(text(s, 0)); }, why);
}

// Whether the -wal file holds no frames: the next commit begins it.
bool walIsEmpty(const std::string& path) {
  struct stat st {};
  return ::stat((path + "-wal").c_str(), &st) != 0 || st.st_size <= 32;
}

// ---- what a database holds ----

enum class Kind { Fresh, Ours, NotOurs };
struct Look {
  int rc = SQLITE_OK;  // when not OK, only `message` is set
  std::string message;  // SQLite's words for the failure, taken before anything else ran
  Kind kind = Kind::Fresh;
  bool marked = false;
  std::string why;  // for NotOurs
};

Look lookInside(sqlite3* db);

// All of it from one snapshot: another copy of the game may be making the store right now.
Look look(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) return lookInside(db);
  Look l;
  if ((l.rc = query(db, "BEGIN", {}, &l.message)) != SQLITE_OK) return l;
  l = lookInside(db);
  query(db, l.rc == SQLITE_OK ? "COMMIT" : "ROLLBACK");
  return l;
}

Look lookInside(sqlite3* db) {
  Look l;
  sqlite3_int64 appId = 0, version = 0;
  std::vector<std::pair<std::string, std::string>> objects;  // type, name
  if ((l.rc = query(db, "PRAGMA application_id", [&](sqlite3_stmt* s) { appId = sqlite3_column_int64(s, 0); }, &l.message)) ||
      (l.rc = query(db, "PRAGMA user_version", [&](sqlite3_stmt* s) { version = sqlite3_column_int64(s, 0); }, &l.message)) ||
      (l.rc = query(db, "SELECT type, name FROM sqlite_schema WHERE substr(name, 1, 7) <> 'sqlite_'",
                    [&](sqlite3_stmt* s) { objects.emplace_back(text(s, 0), text(s, 1)); }, &l.message)))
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
       }, &l.message)))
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

struct Opened {
  sqlite3* db = nullptr;
  bool readOnly = false;
  bool hasTable = false;
  std::string readOnlyWhy;
};
enum class Outcome { Ok, Missing, Damaged, Failed };

void closeWithoutCheckpoint(sqlite3*& db) {
  if (!db) return;
  // A file we refuse keeps its bytes: no checkpoint of someone else's WAL.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close(db);
  db = nullptr;
}

// A step that helps but is not needed (WAL, the mark on an old store): tried
// without waiting for a busy file, and skipped when it does not go through.
void tryQuickly(sqlite3* db, const char* sql, int waitMs) {
  sqlite3_busy_timeout(db, 0);
  query(db, sql);
  sqlite3_busy_timeout(db, waitMs);
}

// SQLite applies any -wal file it finds beside a database. One left from
// another state of the store (the database was restored from a copy, or
// replaced, after a run that ended without closing it) would mix pages of
// two stores. So before SQLite reads it, and only while no one else has the
// store open (a -wal in use is the live one), the lineage the -wal leads to
// is compared with the database's own: a -wal belongs when its commits were
// made on top of this database. One that does not is moved aside, unread.
// False, with `trouble`, when it had to be moved and could not be.
bool setAsideStrayWal(const std::string& path, Trouble& trouble) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path + "-wal", ec);
  if (ec || size <= 32) return true;  // no frames: nothing would be applied

  sqlite3* alone = nullptr;
  if (sqlite3_open_v2(fileName(path).c_str(), &alone, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_db_readonly(alone, "main") == 1) {
    closeWithoutCheckpoint(alone);
    return true;  // the open that follows says what is wrong
  }
  sqlite3_extended_result_codes(alone, 1);
  sqlite3_db_config(alone, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_busy_timeout(alone, 0);
  // In exclusive mode the first read takes the whole file, or fails at once
  // when another connection has it; the -wal is then read into this
  // connection's memory only, and nothing is written back.
  query(alone, "PRAGMA locking_mode=EXCLUSIVE");
  Lineage withWal;
  const int rc = readLineage(alone, withWal);
  if (isLock(rc)) {
    closeWithoutCheckpoint(alone);
    return true;  // in use: the -wal is the live one
  }
  const bool walBreaksIt = isDamage(rc);

  // The database as it lies, without the -wal.
  sqlite3* main = nullptr;
  Lineage own;
  bool mainSound = false;
  if (sqlite3_open_v2((uriOf(path) + "?immutable=1").c_str(), &main, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
      SQLITE_OK) {
    std::string first;
    mainSound = !isDamage(readLineage(main, own)) &&
                query(main, "PRAGMA integrity_check(1)", [&](sqlite3_stmt* s) { first = text(s, 0); }) == SQLITE_OK &&
                first == "ok";
  }
  sqlite3_close(main);

  std::string why;
  if (walBreaksIt && mainSound) {
    why = "the database reads as damaged with it and sound without it";
  } else if ((mainSound || own.present) && withWal.present && withWal.base >= 0) {
    if (!own.present) {
      if (withWal.base != 0) why = "it continues a store that has been replaced by one without its record";
    } else if (own.id != withWal.id) {
      why = "it continues another store";
    } else if (own.n < withWal.base) {
      why = "it continues a later state of the store than the database beside it, which was restored from an older copy";
    } else if (own.n > withWal.n) {
      why = "the database beside it is newer than everything it holds";
    }
  } else if (!mainSound) {
    // Applied unchecked, its pages could cover the damage with an older state.
    why = "the database beside it is damaged, and nothing shows that the -wal belongs to it";
  }
  if (why.empty()) {
    closeWithoutCheckpoint(alone);
    return true;
  }
  // Moved while this connection still holds the file, so that no one can
  // start using it in between.
  const std::string kept = asideName(path + "-wal", "stale");
  fs::rename(path + "-wal", kept, ec);
  closeWithoutCheckpoint(alone);
  if (ec) {
    trouble.line = named(path) + " has a -wal file that does not belong to it (" + why + ") and it could not be moved aside (" +
                   ec.message() + ")";
    trouble.reason = "the save file could not be read";
    return false;
  }
  Log::error(named(path) + " has a -wal file that does not belong to it (" + why + "); kept it as " + kept +
             ", unapplied, and read the store without it");
  return true;
}

// What a new store holds before its first key.
std::string kSetup() {
  return "PRAGMA application_id=" + std::to_string(kAppId) + "; PRAGMA user_version=" + std::to_string(kFormat) +
         "; CREATE TABLE prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)";
}

// A new store is made whole under another name and then linked into place,
// so that the store's own name never shows an empty file: one there was
// emptied, not being made. Copies of the game making it at once each make
// their own, and the first link wins. False when that cannot be done here
// (the folder refuses, the filesystem has no links): the caller makes the
// file in place and says what went wrong.
bool makeWholeBeside(const std::string& path) {
  std::random_device rd;
  const std::string temp = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
  sqlite3* db = nullptr;
  bool made = sqlite3_open_v2(fileName(temp).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
                  SQLITE_OK &&
              sqlite3_exec(db, ("BEGIN; " + kSetup() + "; COMMIT").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  made = sqlite3_close(db) == SQLITE_OK && made;
  if (made) {
    const int fd = ::open(temp.c_str(), O_RDONLY);
    made = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  made = made && (::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  std::error_code ignore;
  for (const char* suffix : {"", "-journal"}) fs::remove(temp + suffix, ignore);
  return made;
}

Outcome openFile(const std::string& path, PrefsAccess access, int waitMs, Opened& out, Trouble& trouble) {
  out = Opened{};
  std::string& why = trouble.line;
  auto refuse = [&](std::string line, std::string reason) {
    trouble.line = std::move(line);
    trouble.reason = std::move(reason);
    return Outcome::Failed;
  };
  if (path.empty()) return refuse("preference store: an empty path names no file", "no file was given for it");
  if (path == ":memory:")
    return refuse(named(path) + " is not a file: SQLite would keep the store in memory and lose it at the end (use "
                                "./:memory: for a file of that name)",
                  "it is kept in memory only");
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  // A read makes nothing: no folder, no file.
  if (access != PrefsAccess::Read && !parent.empty() && !fs::is_directory(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec)
      return refuse(named(path) + ": its folder could not be made (" + ec.message() + ")",
                    "the save file's folder cannot be made (" + ec.message() + ")");
  }
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists && errno == ENOENT && access == PrefsAccess::Read) return Outcome::Missing;
  if (!exists && errno != ENOENT)
    return refuse(named(path) + " could not be opened (" + std::strerror(errno) + ")",
                  std::string("the save file cannot be opened (") + std::strerror(errno) + ")");
  if (exists && S_ISDIR(st.st_mode))
    return refuse(named(path) + " is a directory, not a store file", "the save file's place is taken by a folder");
  if (exists && !S_ISREG(st.st_mode))
    return refuse(named(path) + " is not a regular file", "the save file's place is taken by something else");
  // A store file the game did not just make holds its table from the start
  // (it is linked into place whole), so one that reads as holding nothing,
  // empty or cut short of its first page, lost what it held.
  const bool foundHere = exists;
  if (!exists && access != PrefsAccess::Read && makeWholeBeside(path)) exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !setAsideStrayWal(path, trouble)) return Outcome::Failed;
  auto holdsNothing = [&] {
    const std::uintmax_t bytes = fs::file_size(path, ec);
    return ec || bytes == 0 ? std::string("the file is empty (0 bytes)")
                            : "the file holds no store (" + std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") +
                                  " and no table in them)";
  };

  sqlite3*& db = out.db;
  const std::string file = fileName(path);
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE), nullptr);
  if (rc != SQLITE_OK) {
    int sys = sqlite3_system_errno(db);
    sqlite3_close(db);
    db = nullptr;
    if (!exists) {
      // SQLite's errno may be from a later attempt; the folder says it plainly.
      std::string folder = parent.empty() ? "." : parent.string();
      if (::access(folder.c_str(), W_OK | X_OK) != 0) sys = errno;
      std::string what = sys ? std::strerror(sys) : sqlite3_errstr(rc);
      return refuse(named(path) + " could not be created (" + what + ")", "the save file cannot be created (" + what + ")");
    }
    rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
      std::string what = reason(db, rc);
      closeWithoutCheckpoint(db);
      return refuse(named(path) + " could not be opened (" + what + ")", "the save file cannot be opened (" + what + ")");
    }
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, waitMs);
  // Until we know the file is ours, closing it must not write to it.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  out.readOnly = sqlite3_db_readonly(db, "main") == 1 || access == PrefsAccess::Read;
  if (sqlite3_db_readonly(db, "main") == 1) {
    out.readOnlyWhy = whyReadOnly(path);
    if (access == PrefsAccess::ReadWrite) {
      closeWithoutCheckpoint(db);
      return refuse(named(path) + " cannot be written (" + out.readOnlyWhy + ")",
                    "the save file cannot be written (" + out.readOnlyWhy + ")");
    }
  }

  bool immutable = false;
  Look l = look(db);
  int primary = l.rc & 0xff;
  std::uintmax_t walSize = fs::file_size(path + "-wal", ec);
  if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_READONLY) &&
      access != PrefsAccess::ReadWrite && (ec || walSize == 0)) {
    // The main file can be read but SQLite's shared-memory file cannot be
    // made (read-only media, a full disk). With no WAL frames waiting, the
    // main file is the whole store: read it as it lies.
    std::string first = l.message;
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
      l.message = reason(db, rc);
    }
  }
  auto fail = [&](int code, const std::string& message, const std::string& what) {
    // Only a file we could have moved aside counts as damaged; read as it
    // lies, it may just be mid-change by someone else.
    bool damaged = isDamage(code) && !immutable;
    why = damaged ? message : named(path) + " " + what + " (" + message + ")";
    trouble.reason = isLock(code) ? "another program holds the save file locked" : "the save file " + what + " (" + message + ")";
    trouble.locked = isLock(code);
    closeWithoutCheckpoint(db);
    return damaged ? Outcome::Damaged : Outcome::Failed;
  };
  if (isLock(l.rc))
    return fail(l.rc, l.message,
                waitMs >= 1000 ? "is in use: it stayed locked for " + std::to_string(waitMs / 1000) + " s" : "is in use");
  if (l.rc != SQLITE_OK) {
    // SQLite makes its -shm file beside the store to read it: a folder that
    // cannot be written is the cause, and its words say so.
    const int code = l.rc & 0xff;
    const std::string folder = parent.empty() ? "." : parent.string();
    if ((code == SQLITE_READONLY || code == SQLITE_CANTOPEN) && ::access(folder.c_str(), W_OK | X_OK) != 0)
      l.message += std::string(": its folder cannot be written (") + std::strerror(errno) + ")";
    return fail(l.rc, l.message, "could not be opened");
  }
  if (l.kind == Kind::NotOurs) {
    closeWithoutCheckpoint(db);
    return refuse(named(path) + " is not the game's store: " + l.why + "; it was left as it is",
                  "the save file belongs to another program");
  }

  // Damage is moved aside by the caller; a file read as it lies (immutable)
  // cannot be, so it is only reported.
  auto damagedBecause = [&](const std::string& reason) {
    why = reason;
    closeWithoutCheckpoint(db);
    if (!immutable) return Outcome::Damaged;
    trouble.reason = "the save file is damaged";
    why = named(path) + " could not be read (" + why + ")";
    return Outcome::Failed;
  };
  auto damaged = [&](const std::string& what) { return damagedBecause("the file is damaged (" + what + ")"); };

  // A read finds what a write would find below, and keeps it the same way.
  if (foundHere && l.kind == Kind::Fresh && out.readOnly) return damagedBecause(holdsNothing());

  if (l.kind == Kind::Ours) {
    // A readable header is not enough: every page, and every index entry
    // against its row, must be sound too. A quick check leaves the index
    // out, and a damaged key index reads keys as absent and lets a second
    // row of a key in. The store is a few pages: the full check costs little.
    std::string first, message;
    rc = query(db, "PRAGMA integrity_check(1)", [&](sqlite3_stmt* s) { first = text(s, 0); }, &message);
    if (rc != SQLITE_OK) return fail(rc, message, "could not be checked");
    if (first != "ok") return damaged(first);
    // Sound pages can still hold a value that is not the one written: the
    // store's own row, when there is one, must read and match the rest.
    // Both from one snapshot: another copy of the game may commit in between.
    std::optional<std::string> row;
    const std::string sql = "SELECT value FROM prefs WHERE key = '" + std::string(kLineageKey) + "'";
    Lineage lineage;
    std::string found;
    rc = query(db, "BEGIN", {}, &message);
    if (rc == SQLITE_OK) rc = query(db, sql.c_str(), [&](sqlite3_stmt* s) { row = text(s, 0); }, &message);
    if (row) lineage = parseLineage(*row);
    if (rc == SQLITE_OK && !lineage.sum.empty()) rc = contentSum(db, found, &message);
    query(db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK");
    if (rc != SQLITE_OK) return fail(rc, message, "could not be checked");
    if (row && !lineage.present) return damaged("its own record of the store does not read");
    if (found != lineage.sum) return damaged("its values do not match the check stored with them");
    out.hasTable = true;
  }

  if (!out.readOnly && (l.kind == Kind::Fresh || !l.marked)) {
    // Another copy of the game may be making the same store: take the write
    // lock, then look again before adding anything.
    if (l.kind == Kind::Fresh) {
      std::string message;
      rc = query(db, "BEGIN IMMEDIATE", {}, &message);
      if (rc != SQLITE_OK) return fail(rc, message, "could not be set up");
      Look again = look(db);
      if (foundHere && again.rc == SQLITE_OK && again.kind == Kind::Fresh) {
        // Still nothing in it now that no one else can be making it.
        query(db, "ROLLBACK");
        why = holdsNothing();
        closeWithoutCheckpoint(db);
        return Outcome::Damaged;
      }
      const std::string setup = kSetup();
      if (again.rc == SQLITE_OK && again.kind == Kind::Fresh) {
        rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) message = reason(db, rc);
      } else {
        rc = again.rc;
        message = again.message;
      }
      if (rc == SQLITE_OK && again.kind == Kind::NotOurs) {
        query(db, "ROLLBACK");
        closeWithoutCheckpoint(db);
        return refuse(named(path) + " is not the game's store: " + again.why + "; it was left as it is",
                      "the save file belongs to another program");
      }
      if (rc == SQLITE_OK) rc = query(db, "COMMIT", {}, &message);
      if (rc != SQLITE_OK) {
        query(db, "ROLLBACK");  // after the first failure's words were kept
        return fail(rc, message, "could not be set up");
      }
      out.hasTable = true;
    } else {
      std::string mark = "BEGIN IMMEDIATE; PRAGMA application_id=" + std::to_string(kAppId) +
                         "; PRAGMA user_version=" + std::to_string(kFormat) + "; COMMIT";
      sqlite3_busy_timeout(db, 0);
      if (sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) query(db, "ROLLBACK");
      sqlite3_busy_timeout(db, waitMs);
    }
  }
  if (!out.readOnly) {
    tryQuickly(db, "PRAGMA journal_mode=WAL", waitMs);
    // In WAL mode NORMAL syncs only at checkpoints; FULL syncs every commit.
    query(db, "PRAGMA synchronous=FULL");
  }
  // Ours: closing may fold its -wal into it, as SQLite does, and remove the -wal.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return Outcome::Ok;
}

class SqlitePrefs : public PrefBackend {
 public:
  SqlitePrefs(Opened o, std::string path)
      : db_(o.db), path_(std::move(path)), readOnly_(o.readOnly), hasTable_(o.hasTable), readOnlyWhy_(o.readOnlyWhy) {
    if (!hasTable_) return;
    prepare(get_, "SELECT type, value FROM prefs WHERE key = ?1");
    prepare(keys_, "SELECT key FROM prefs WHERE key <> ?1 ORDER BY key");
    if (readOnly_) return;
    prepare(set_,
            "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
            "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
    prepare(remove_, "DELETE FROM prefs WHERE key = ?1");
    prepare(clear_, "DELETE FROM prefs WHERE key <> ?1");
    prepare(begin_, "BEGIN IMMEDIATE");
    prepare(commit_, "COMMIT");
    prepare(rollback_, "ROLLBACK");
  }
  ~SqlitePrefs() override {
    for (sqlite3_stmt* st : {get_, keys_, set_, remove_, clear_, begin_, commit_, rollback_}) sqlite3_finalize(st);
    sqlite3_close(db_);
  }

  // How long a change waits for another program's lock before it fails.
  void setWait(int ms) { sqlite3_busy_timeout(db_, ms); }

  std::optional<PrefValue> get(std::string_view key) override {
    clearError();
    if (key == kLineageKey) return std::nullopt;
    return read(key);
  }

  bool set(std::string_view key, const PrefValue& value) override {
    return apply({{PrefChange::Kind::Set, std::string(key), value}});
  }
  bool remove(std::string_view key) override { return apply({{PrefChange::Kind::Remove, std::string(key), 0}}); }
  bool clear() override { return apply({{PrefChange::Kind::Clear, {}, 0}}); }

  // One transaction: every change and the lineage, or nothing.
  bool apply(const std::vector<PrefChange>& changes) override {
    const std::string what = changes.size() == 1   ? describe(changes[0])
                             : changes.empty()     ? std::string("could not save")
                                                   : "could not save " + std::to_string(changes.size()) + " changes";
    clearError();
    if (readOnly_) {
      error_ = named(path_) + ": " + what + ": it cannot be written (" + readOnlyWhy_ + ")";
      reason_ = "the save file cannot be written (" + readOnlyWhy_ + ")";
      return false;
    }
    for (sqlite3_stmt* st : {set_, remove_, clear_, begin_, commit_, rollback_, get_})
      if (!st) {
        error_ = named(path_) + ": " + what + " (" + prepareError_ + ")";
        reason_ = "the save file cannot be written (" + prepareError_ + ")";
        return false;
      }
    if (int rc = step(begin_); rc != SQLITE_DONE) return failed(what, rc);
    const bool walBegins = walIsEmpty(path_);
    Lineage lineage;
    if (std::optional<PrefValue> v = read(kLineageKey); v && std::holds_alternative<std::string>(*v))
      lineage = parseLineage(std::get<std::string>(*v));
    if (!error_.empty()) return undo(what, SQLITE_ERROR);
    if (!lineage.present) {
      lineage = {true, newStoreId(), 0, walBegins ? 0 : -1, {}};
    } else if (walBegins) {
      lineage.base = lineage.n;  // this commit starts the -wal: it builds on the database as it lies
    }
    ++lineage.n;
    for (const PrefChange& c : changes) {
      sqlite3_stmt* st = c.kind == PrefChange::Kind::Set ? set_ : c.kind == PrefChange::Kind::Remove ? remove_ : clear_;
      if (c.kind == PrefChange::Kind::Clear) {
        bindText(st, 1, kLineageKey);
      } else {
        bindText(st, 1, c.key);
        if (c.kind == PrefChange::Kind::Set) bindValue(st, c.value);
      }
      if (int rc = step(st); rc != SQLITE_DONE) return undo(what, rc);
    }
    std::string why;
    if (int rc = contentSum(db_, lineage.sum, &why); rc != SQLITE_OK) return undo(what, rc);
    bindText(set_, 1, kLineageKey);
    bindValue(set_, std::string(formatLineage(lineage)));
    if (int rc = step(set_); rc != SQLITE_DONE) return undo(what, rc);
    if (int rc = step(commit_); rc != SQLITE_DONE) return undo(what, rc);
    return true;
  }

  std::vector<std::string> keys() override {
    clearError();
    std::vector<std::string> out;
    if (!hasTable_) return out;
    if (!keys_) {
      prepared("could not list the keys");
      return out;
    }
    sqlite3_reset(keys_);
    bindText(keys_, 1, kLineageKey);
    int rc;
    while ((rc = sqlite3_step(keys_)) == SQLITE_ROW) out.push_back(text(keys_, 0));
    if (rc != SQLITE_DONE) failed("could not list the keys", rc);
    sqlite3_reset(keys_);
    return out;
  }

  std::string error() const override { return error_; }
  PrefsStatus status() const override {
    PrefsStatus s;
    if (error_.empty()) return s;
    s.saving = PrefsStatus::Saving::Failing;
    s.line = error_;
    s.reason = reason_;
    s.locked = locked_;
    return s;
  }

 private:
  static std::string describe(const PrefChange& c) {
    switch (c.kind) {
      case PrefChange::Kind::Set: return "could not save '" + c.key + "'";
      case PrefChange::Kind::Remove: return "could not delete '" + c.key + "'";
      case PrefChange::Kind::Clear: break;
    }
    return "could not delete the stored values";
  }

  std::optional<PrefValue> read(std::string_view key) {
    if (!hasTable_) return std::nullopt;
    if (!get_) {
      prepared("could not read '" + std::string(key) + "'");
      return std::nullopt;
    }
    sqlite3_reset(get_);
    bindText(get_, 1, key);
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

  void prepare(sqlite3_stmt*& st, const char* sql) {
    int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK && prepareError_.empty()) prepareError_ = reason(db_, rc);
  }
  void prepared(const std::string& what) {
    error_ = named(path_) + ": " + what + " (" + prepareError_ + ")";
    reason_ = "the save file cannot be read (" + prepareError_ + ")";
  }
  static void bindText(sqlite3_stmt* st, int at, std::string_view s) {
    sqlite3_bind_text(st, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  static void bindValue(sqlite3_stmt* st, const PrefValue& value) {
    sqlite3_bind_int(st, 2, static_cast<int>(value.index()));
    if (auto* i = std::get_if<int>(&value)) sqlite3_bind_int(st, 3, *i);
    if (auto* f = std::get_if<float>(&value)) sqlite3_bind_double(st, 3, *f);
    if (auto* s = std::get_if<std::string>(&value)) bindText(st, 3, *s);
  }
  static int step(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_ROW ? SQLITE_DONE : rc;
  }
  // A change failed inside the transaction: its words are kept before the
  // rollback, which has words of its own.
  bool undo(const std::string& what, int rc) {
    if (error_.empty()) failed(what, rc);
    if (!sqlite3_get_autocommit(db_)) step(rollback_);
    return false;
  }
  bool failed(const std::string& what, int rc) {
    const std::string words = reason(db_, rc);
    error_ = named(path_) + ": " + what + " (" + words + ")";
    locked_ = isLock(rc);
    reason_ = locked_ ? "another program holds the save file locked" : (rc & 0xff) == SQLITE_FULL || words == "the disk is full"
                                                                          ? "the disk is full"
                                                                          : "the save file cannot be written (" + words + ")";
    return false;
  }
  void clearError() {
    error_.clear();
    reason_.clear();
    locked_ = false;
  }

  sqlite3* db_;
  std::string path_;
  bool readOnly_, hasTable_;
  std::string readOnlyWhy_, prepareError_, error_, reason_;
  bool locked_ = false;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* keys_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

PrefsFile openPrefs(const std::string& path, PrefsAccess access, int waitMs) {
  PrefsFile result;
  Opened o;
  Trouble trouble;
  Outcome outcome = openFile(path, access, waitMs, o, trouble);
  if (outcome == Outcome::Missing) {
    // Nothing to read: every key reads as absent, as in a store never written.
    result.store = std::make_unique<MemoryPrefs>();
    result.readOnly = true;
    return result;
  }
  if (outcome == Outcome::Damaged) {
    // Keep the bad file (and its journals) for whoever wants to look at it.
    std::string damage = trouble.line;
    std::string kept = asideName(path, "corrupt");
    std::error_code ec;
    fs::rename(path, kept, ec);
    if (ec) {
      result.error = named(path) + " could not be read (" + damage + ") nor moved aside (" + ec.message() + ")";
      result.reason = "the save file is damaged";
      return result;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      std::error_code ignore;
      if (fs::exists(path + suffix, ignore)) fs::rename(path + suffix, kept + suffix, ignore);
    }
    trouble = {};
    outcome = openFile(path, access, waitMs, o, trouble);
    if (outcome == Outcome::Missing) {
      result.store = std::make_unique<MemoryPrefs>();
      result.readOnly = true;
    } else if (outcome != Outcome::Ok) {
      result.error = named(path) + " could not be read (" + damage + "); kept it as " + kept +
                     "; a new store could not be made either (" + trouble.line + ")";
      result.reason = trouble.reason;
      return result;
    }
    Log::error(named(path) + " could not be read (" + damage + "); kept it as " + kept + " and started from defaults");
    if (result.store) return result;
  }
  if (outcome == Outcome::Failed) {
    result.error = trouble.line;
    result.reason = trouble.reason;
    result.locked = trouble.locked;
    return result;
  }
  result.readOnly = o.readOnly;
  result.store = std::make_unique<SqlitePrefs>(o, path);
  return result;
}

// The game's view of a store: the file when it takes the change, memory when
// it does not. Changes the file refused wait here, in order, and all go in
// the next commit that works, so nothing written in this run reads back wrong
// and nothing is half stored.
class KeepPlayingPrefs : public PrefBackend {
 public:
  KeepPlayingPrefs(std::string path, PrefsFile opened, PrefsRetry retry) : path_(std::move(path)), retry_(retry) {
    if (opened.store) {
      adopt(std::move(opened));
    } else {
      failed({opened.error, opened.reason, opened.locked});
    }
  }

  ~KeepPlayingPrefs() override {
    // Changes made after the last sync (a scene's destroy calls) get one
    // more try; nothing waits here.
    if (!pending_.empty()) attempt(0);
  }

  std::optional<PrefValue> get(std::string_view key) override {
    if (const PrefChange* c = waiting(key)) {
      if (c->kind == PrefChange::Kind::Set) return c->value;
      return std::nullopt;
    }
    if (file_) {
      std::optional<PrefValue> v = file_->get(key);
      if (file_->error().empty()) {
        remember(key, v);
        return v;
      }
      // Read as it was last seen: a lock or a bad moment must not read as a fresh start.
    }
    auto k = known_.find(key);
    return k != known_.end() ? std::optional<PrefValue>(k->second) : std::nullopt;
  }

  bool set(std::string_view key, const PrefValue& value) override {
    remember(key, value);
    return change({PrefChange::Kind::Set, std::string(key), value});
  }

  bool remove(std::string_view key) override {
    remember(key, std::nullopt);
    return change({PrefChange::Kind::Remove, std::string(key), 0});
  }

  bool clear() override {
    known_.clear();
    return change({PrefChange::Kind::Clear, {}, 0});
  }

  std::vector<std::string> keys() override {
    std::vector<std::string> out;
    const bool cleared = !pending_.empty() && pending_.front().kind == PrefChange::Kind::Clear;
    if (!cleared) {
      bool read = false;
      if (file_) {
        out = file_->keys();
        read = file_->error().empty();
      }
      if (!read) {
        out.clear();
        for (auto& [k, v] : known_) out.push_back(k);
      }
    }
    for (const PrefChange& c : pending_) {
      if (c.kind == PrefChange::Kind::Clear) continue;
      auto at = std::find(out.begin(), out.end(), c.key);
      if (c.kind == PrefChange::Kind::Set && at == out.end()) out.push_back(c.key);
      if (c.kind == PrefChange::Kind::Remove && at != out.end()) out.erase(at);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string error() const override { return error_; }

  PrefsStatus status() const override {
    PrefsStatus s;
    s.unsaved = pending_.size();
    s.stops = stops_;
    // Told once, failing until a commit works: a store that could not be
    // opened is not saving even before the first change.
    if (said_)
      s.saving = PrefsStatus::Saving::Failing;
    else if (!pending_.empty())
      s.saving = PrefsStatus::Saving::Waiting;
    if (s.saving != PrefsStatus::Saving::Saved) {
      s.reason = trouble_.reason;
      s.line = trouble_.line;
      s.locked = trouble_.locked;
    }
    return s;
  }

  void retry() override {
    if (pending_.empty()) {
      frames_ = 0;
      return;
    }
    ++frames_;
    const bool eager = trouble_.locked && frames_ <= retry_.lockPatience;
    if (eager || frames_ % std::max(1, retry_.slowEvery) == 0) attempt(0);
    if (!pending_.empty() && trouble_.locked && frames_ >= retry_.lockPatience) tell();
  }

  bool sync() override {
    if (pending_.empty()) return true;
    attempt(retry_.lastWaitMs);
    if (pending_.empty()) return true;
    tell();
    error_ = named(path_) + ": " + std::to_string(pending_.size()) + " change" + (pending_.size() == 1 ? "" : "s") +
             " of this run could not be saved (" + (trouble_.reason.empty() ? trouble_.line : trouble_.reason) + ")";
    return false;
  }

 private:
  void adopt(PrefsFile opened) {
    file_ = std::move(opened.store);
    readOnly_ = opened.readOnly;
    // The game never waits for the file inside a frame: a lock makes the change wait here instead.
    if (auto* sql = dynamic_cast<SqlitePrefs*>(file_.get())) sql->setWait(0);
    // Everything the file holds now, for the moments it cannot be read.
    for (const std::string& k : file_->keys()) remember(k, file_->get(k));
  }

  const PrefChange* waiting(std::string_view key) const {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it)
      if (it->kind == PrefChange::Kind::Clear || it->key == key) return &*it;
    return nullptr;
  }

  // Queues the change after those that wait (an older change of the same key
  // gives way to it; a clear to everything before it) and tries them all.
  bool change(PrefChange c) {
    if (c.kind == PrefChange::Kind::Clear) {
      pending_.clear();
    } else {
      pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                    [&](const PrefChange& p) { return p.kind != PrefChange::Kind::Clear && p.key == c.key; }),
                     pending_.end());
    }
    const std::string key = c.key;
    pending_.push_back(std::move(c));
    // Never waits: a lock fails at once, and the change is tried again in a later frame.
    return attempt(0) && taken(key);
  }

  // False when the change gave way to the value the file turned out to hold.
  bool taken(const std::string& key) {
    if (!dropped_.count(key)) return true;
    error_ = named(path_) + ": kept the stored value of '" + key + "'";
    return false;
  }

  void remember(std::string_view key, const std::optional<PrefValue>& v) {
    if (v)
      known_[std::string(key)] = *v;
    else
      known_.erase(std::string(key));
  }

  // One try at storing every change that waits; true when none is left.
  bool attempt(int waitMs) {
    error_.clear();
    dropped_.clear();
    if (!file_ || readOnly_) {
      PrefsFile again = openPrefs(path_, PrefsAccess::ReadWrite, waitMs);
      if (!again.store) return failed({again.error, again.reason, again.locked});
      const bool readBefore = file_ != nullptr;
      file_.reset();
      known_.clear();
      adopt(std::move(again));
      if (!readBefore) keepFoundProgress();
    }
    if (pending_.empty()) return true;
    auto* sql = dynamic_cast<SqlitePrefs*>(file_.get());
    if (sql) sql->setWait(waitMs);
    const bool ok = file_->apply(pending_);
    if (sql) sql->setWait(0);
    if (!ok) {
      const PrefsStatus why = file_->status();
      return failed({file_->error(), why.reason, why.locked});
    }
    for (const PrefChange& c : pending_)
      if (c.kind != PrefChange::Kind::Clear) remember(c.key, c.kind == PrefChange::Kind::Set ? std::optional(c.value) : std::nullopt);
    pending_.clear();
    frames_ = 0;
    if (said_) Log::info(named(path_) + " takes changes again; every change of this run is stored");
    said_ = false;
    trouble_ = {};
    return true;
  }

  // What this run wrote was built on defaults, since the file could not be
  // read when it started: a value the file holds is worth more.
  void keepFoundProgress() {
    int dropped = 0;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->kind == PrefChange::Kind::Clear) {
        if (!known_.empty()) {
          ++dropped;
          it = pending_.erase(it);
          continue;
        }
      } else if (known_.count(it->key)) {
        dropped_.insert(it->key);
        it = pending_.erase(it);
        ++dropped;
        continue;
      }
      ++it;
    }
    if (dropped > 0) {
      Log::info(named(path_) + " opens now and holds progress, which is kept; " + std::to_string(dropped) +
                " change(s) made while it could not be read were dropped");
      said_ = false;
    }
  }

  // A lock may go in a moment: the player is told only once it has lasted.
  // Anything else is told at once.
  bool failed(Trouble why) {
    error_ = why.line;
    trouble_ = std::move(why);
    if (!trouble_.locked) tell();
    return false;
  }

  // One line when saving stops, none while it goes on failing.
  void tell() {
    if (said_) return;
    said_ = true;
    ++stops_;
    Log::error(trouble_.line + "; changes will not be saved until it can be written: the game plays on with them in "
                               "memory and keeps trying");
  }

  std::string path_;
  PrefsRetry retry_;
  std::unique_ptr<PrefBackend> file_;
  bool readOnly_ = false;
  bool said_ = false;  // the player has been told that saving stopped
  unsigned stops_ = 0;
  int frames_ = 0;  // frames the oldest waiting change has waited
  Trouble trouble_;
  std::string error_;
  std::vector<PrefChange> pending_;  // in order; at most one per key, and a clear only first
  std::map<std::string, PrefValue, std::less<>> known_;
  std::set<std::string, std::less<>> dropped_;  // by the last attempt
};

}  // namespace

PrefsFile tryOpenPrefsFile(const std::string& path, PrefsAccess access) { return openPrefs(path, access, kBusyMs); }

std::unique_ptr<PrefBackend> keepPlayingOn(const std::string& path, PrefsFile opened, PrefsRetry retry) {
  return std::make_unique<KeepPlayingPrefs>(path, std::move(opened), retry);
}

std::unique_ptr<PrefBackend> openPrefsFile(const std::string& path) {
  return keepPlayingOn(path, tryOpenPrefsFile(path, PrefsAccess::ReadIsEnough));
}

}  // namespace bl
