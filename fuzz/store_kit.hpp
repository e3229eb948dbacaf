#pragma once
// Shared by the store fuzz target and the seed maker: healthy stores made
// with the game's own code, the -wal files that can lie beside them, and the
// damage operations the target reads from its input.
//
// A damage input is a base byte, then operations, each a byte and its
// arguments (missing bytes read as 0):
//   base % 4: 0 the healthy store; 1 an older file with the healthy state's
//             changes still in its own -wal (a kill before the checkpoint);
//             2 the healthy store beside a stale -wal made on an older copy
//             of it; 3 the healthy store beside a -wal of another player's store
//   op % 8:   0 cut one byte; 1 cut to page P; 2 cut to length L (u16);
//             3 overwrite N+1 bytes at O (u16) with the next bytes; 4 zero page P;
//             5 flip bit B of byte O (u16); 6 set header byte O % 100 to V;
//             7 take a stale -wal away
// Every base reads as the healthy state when nothing is damaged.
#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/prefs/prefs.hpp"
#include "progress/static_variables.hpp"

namespace fuzz::store {

namespace fs = std::filesystem;

// A store as it lies on disk: the file and its -wal (empty: none).
struct Files {
  std::string db, wal;
  bool operator==(const Files& o) const { return db == o.db && wal == o.wal; }
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spill(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Lays a store down as DIR/NAME and DIR/NAME-wal; returns the file's path.
inline std::string place(const fs::path& dir, const std::string& name, const Files& f) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path db = dir / name;
  fs::remove(fs::path(db.string() + "-wal"), ec);
  fs::remove(fs::path(db.string() + "-shm"), ec);
  spill(db, f.db);
  if (!f.wal.empty()) spill(db.string() + "-wal", f.wal);
  return db.string();
}

[[noreturn]] inline void setupFailed(const std::string& why) {
  std::fprintf(stderr, "fuzz store kit: %s\n", why.c_str());
  std::abort();
}

// Runs `state` (calls of the game's accessors) on the store file at `path`.
inline void onGameStore(const std::string& path, const std::function<void()>& state) {
  bl::PrefsFile f = bl::tryOpenPrefsFile(path, bl::PrefsAccess::ReadWrite);
  if (!f.store) setupFailed(f.error);
  bl::Prefs::use(f.store.get());
  state();
  bl::Prefs::use(nullptr);
  if (!f.store->error().empty()) setupFailed(f.store->error());
}

// The states of a player's progress, through the game's accessors.
inline void olderState() {
  StaticVariables::_iTotalCoins(40);
  StaticVariables::_iUnlockedLevels(6);
  StaticVariables::_iSelectedLevel(6);
  StaticVariables::_sUnlockedCars("1000000000000");
  StaticVariables::_fSoundStatus(0.5f);
  StaticVariables::_iBestStars(1, 3);
}
inline void healthyState() {
  StaticVariables::_iTotalCoins(77);
  StaticVariables::_iUnlockedLevels(12);
  StaticVariables::_iSelectedLevel(9);
  StaticVariables::_sUnlockedCars("1010000000000");
  StaticVariables::_iSelectedCar(3);
  StaticVariables::_fSoundStatus(0.5f);
  StaticVariables::_fMusicStatus(0.25f);
  StaticVariables::_iTotalKeys(2);
  StaticVariables::_fFillVal(40);
  StaticVariables::_iOpentimes(1);
  StaticVariables::_iBestStars(2, 2);
  StaticVariables::_iBestStars(11, 1);
}
inline void middleState() {
  StaticVariables::_iTotalCoins(60);
  StaticVariables::_iUnlockedLevels(9);
  StaticVariables::_iBestStars(2, 1);
}
inline void otherPlayerState() {
  StaticVariables::_iTotalCoins(5);
  StaticVariables::_iUnlockedLevels(2);
  StaticVariables::_fSoundStatus(0);
  StaticVariables::_sUnlockedCars("1100000000000");
}

// The file and -wal as they lie after the game stored `state` on `base` and
// before any checkpoint: a second connection holds the file open, so the
// game's own close leaves its -wal, as a kill would.
inline Files withPendingWal(const fs::path& dir, const Files& base, const std::function<void()>& state) {
  const std::string path = place(dir, "prefs.db", base);
  sqlite3* holder = nullptr;
  if (sqlite3_open_v2(path.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(holder, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
    setupFailed("could not hold " + path + " open");
  onGameStore(path, state);
  Files out{slurp(path), slurp(path + "-wal")};
  sqlite3_close(holder);
  if (out.wal.empty()) setupFailed("no -wal was left beside " + path);
  return out;
}

// What a store holds, key by key, as the store reads it.
using Values = std::map<std::string, bl::PrefValue>;

inline Values valuesOf(bl::PrefBackend& store) {
  Values out;
  for (const std::string& k : store.keys())
    if (std::optional<bl::PrefValue> v = store.get(k)) out[k] = *v;
  return out;
}

// The stores every damage input starts from.
struct Kit {
  Files healthy, older, own, stale, foreign;
  Values values;  // what the healthy store holds
  std::size_t page = 4096;

  const Files& base(int which) const {
    switch (which % 4) {
      case 1: return own;
      case 2: return stale;
      case 3: return foreign;
      default: return healthy;
    }
  }
};

inline Kit makeKit(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  Kit kit;
  // The healthy store grows from the older one, as a player's does.
  const std::string older = (dir / "older" / "prefs.db").string();
  fs::create_directories(dir / "older", ec);
  onGameStore(older, olderState);
  kit.older = {slurp(older), {}};
  const std::string healthy = place(dir / "healthy", "prefs.db", kit.older);
  onGameStore(healthy, healthyState);
  kit.healthy = {slurp(healthy), {}};
  const std::string other = (dir / "other" / "prefs.db").string();
  fs::create_directories(dir / "other", ec);
  onGameStore(other, otherPlayerState);

  kit.own = withPendingWal(dir / "own", kit.older, healthyState);
  kit.stale = {kit.healthy.db, withPendingWal(dir / "middle", kit.older, middleState).wal};
  kit.foreign = {kit.healthy.db,
                 withPendingWal(dir / "foreign", {slurp(other), {}}, [] { StaticVariables::_iTotalCoins(6); }).wal};

  auto read = [&](const char* name, const Files& f) {
    bl::PrefsFile s = bl::tryOpenPrefsFile(place(dir / name, "prefs.db", f), bl::PrefsAccess::ReadWrite);
    if (!s.store) setupFailed(s.error);
    return valuesOf(*s.store);
  };
  kit.values = read("read-healthy", kit.healthy);
  if (read("read-own", kit.own) != kit.values) setupFailed("the file with its own -wal does not read as the healthy one");
  if (kit.healthy.db.size() >= 18) {
    const std::size_t p = (static_cast<unsigned char>(kit.healthy.db[16]) << 8) | static_cast<unsigned char>(kit.healthy.db[17]);
    kit.page = p == 1 ? 65536 : p;
  }
  fs::remove_all(dir, ec);
  return kit;
}

// A damage input made into the store it describes.
struct Damaged {
  Files files;
  int base = 0;
  bool untouched = false;  // byte for byte its base, and the base is a sound store
};

inline Damaged damage(const Kit& kit, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  auto next = [&]() -> unsigned { return at < size ? data[at++] : 0u; };
  auto next16 = [&]() -> unsigned {
    unsigned hi = next();
    return (hi << 8) | next();
  };
  Damaged d;
  d.base = static_cast<int>(next() % 4);
  d.files = kit.base(d.base);
  std::string& db = d.files.db;
  for (int ops = 0; at < size && ops < 32; ++ops) {
    const std::size_t pages = (db.size() + kit.page - 1) / kit.page;
    switch (next() % 8) {
      case 0:
        if (!db.empty()) db.pop_back();
        break;
      case 1: {
        const std::size_t p = pages ? next() % pages : 0;
        db.resize(std::min(db.size(), p * kit.page));
        break;
      }
      case 2: {
        const unsigned n = next16();
        db.resize(std::min<std::size_t>(db.size(), n % (db.size() + 1)));
        break;
      }
      case 3: {
        const unsigned o = next16(), n = 1 + next() % 32;
        for (unsigned i = 0; i < n && !db.empty(); ++i) db[(o + i) % db.size()] = static_cast<char>(next());
        break;
      }
      case 4: {
        const std::size_t p = pages ? next() % pages : 0;
        for (std::size_t i = p * kit.page; i < std::min(db.size(), (p + 1) * kit.page); ++i) db[i] = 0;
        break;
      }
      case 5: {
        const unsigned o = next16(), bit = next() % 8;
        if (!db.empty()) db[o % db.size()] = static_cast<char>(db[o % db.size()] ^ (1u << bit));
        break;
      }
      case 6: {
        const unsigned o = next() % 100, v = next();
        if (o < db.size()) db[o] = static_cast<char>(v);
        break;
      }
      case 7:
        // Only a stale -wal: the own one holds the healthy state's changes.
        if (d.base >= 2) d.files.wal.clear();
        break;
    }
  }
  d.untouched = d.base <= 1 && d.files == kit.base(d.base);
  return d;
}

// A damage input: the base, then each operation as its bytes.
inline std::string damageInput(int base, std::initializer_list<std::vector<unsigned>> ops) {
  std::string out(1, static_cast<char>(base));
  for (const auto& op : ops)
    for (unsigned b : op) out += static_cast<char>(b);
  return out;
}

// A store file starts with this; any other input is a damage input.
inline bool isStoreFile(const std::uint8_t* data, std::size_t size) {
  static const char magic[] = "SQLite format 3";  // and its terminating zero
  return size >= sizeof magic && std::equal(magic, magic + sizeof magic, reinterpret_cast<const char*>(data));
}

// A store file may carry its -wal after it: at the first multiple of 512 where
// a -wal's magic number starts.
inline Files splitStoreFile(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 512; at + 4 <= size; at += 512)
    if (data[at] == 0x37 && data[at + 1] == 0x7f && data[at + 2] == 0x06 && (data[at + 3] & 0xfe) == 0x82)
      return {std::string(reinterpret_cast<const char*>(data), at),
              std::string(reinterpret_cast<const char*>(data) + at, size - at)};
  return {std::string(reinterpret_cast<const char*>(data), size), {}};
}

// What SQLite itself finds wrong in a store file the game went on with: the
// first problem of a full check, or a key stored twice. Empty when sound.
inline std::string fullCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string problem;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    problem = std::string("it does not open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return problem;
  }
  auto firstRow = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return std::string("SQLite: ") + sqlite3_errmsg(db);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW && sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    else if (rc != SQLITE_ROW && rc != SQLITE_DONE) out = std::string("SQLite: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return out;
  };
  problem = firstRow("PRAGMA integrity_check(1)");
  if (problem == "ok") problem.clear();
  if (problem.empty()) {
    std::string twice = firstRow("SELECT key FROM prefs NOT INDEXED GROUP BY key HAVING count(*) > 1");
    if (!twice.empty()) problem = "the key '" + twice + "' is stored more than once";
  }
  sqlite3_close(db);
  return problem;
}

}  // namespace fuzz::store
