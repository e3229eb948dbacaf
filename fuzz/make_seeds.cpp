// Writes the seed corpora and dictionaries of the fuzz targets into a build
// folder, from the game's own files, so that nothing binary is kept in git:
//   make_seeds OUT_DIR
// OUT_DIR/loader/    every data file of assets/ and of the test fixtures
// OUT_DIR/script/    the winning script of every level, and a press-move-release one
// OUT_DIR/prefs/     store files made by the game and made hostile (every key
//                    at its range's ends, the int limits, wrong types, bytes
//                    that are not UTF-8, long strings, a key stored twice,
//                    a -wal after the file), and damage inputs
//                    (fuzz/store_kit.hpp) of every operation
// OUT_DIR/loader.dict, OUT_DIR/script.dict, OUT_DIR/prefs.dict
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <variant>

#include "app/commands.hpp"
#include "fuzz/store_kit.hpp"
#include "platform/core/log.hpp"
#include "platform/core/types.hpp"
#include "platform/prefs/prefs.hpp"
#include "progress/static_variables.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A libFuzzer dictionary entry: a quoted string with \\, \" and \xNN escapes.
std::string entry(const std::string& token) {
  std::string out = "\"";
  for (unsigned char c : token) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void collect(const json& v, std::set<std::string>& tokens) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      tokens.insert("\"" + it.key() + "\":");
      collect(it.value(), tokens);
    }
  } else if (v.is_array()) {
    for (const json& x : v) collect(x, tokens);
  } else if (v.is_string() && v.get<std::string>().size() <= 32) {
    tokens.insert(v.dump());
  }
}

void writeDict(const fs::path& file, const std::set<std::string>& tokens) {
  std::ofstream out(file);
  for (const std::string& t : tokens) out << entry(t) << "\n";
}

std::vector<fs::path> jsonFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}


// Runs SQL on a store file as another program would, beside the game's code.
void sql(const std::string& path, const std::string& statements) {
  sqlite3* db = nullptr;
  char* err = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::cerr << "make_seeds: " << path << ": " << (err ? err : sqlite3_errmsg(db)) << "\n";
    std::exit(2);
  }
  sqlite3_close(db);
}

int rootPage(const std::string& path, const char* name) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  int page = 0;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) page = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return page;
}

// Takes the cell holding `key` out of an index leaf page, as a free block:
// the page stays well formed, the row it pointed at is missing from the index.
bool forgetIndexEntry(std::string& bytes, std::size_t page, int root, const std::string& key) {
  if (root < 2 || bytes.size() < root * page) return false;
  unsigned char* p = reinterpret_cast<unsigned char*>(bytes.data()) + (root - 1) * page;
  auto u16 = [](const unsigned char* at) { return static_cast<unsigned>(at[0] << 8 | at[1]); };
  auto put16 = [](unsigned char* at, unsigned v) {
    at[0] = static_cast<unsigned char>(v >> 8);
    at[1] = static_cast<unsigned char>(v & 0xff);
  };
  if (p[0] != 0x0a || u16(p + 1) != 0) return false;  // a leaf of an index, with no free block yet
  const unsigned cells = u16(p + 3);
  for (unsigned i = 0; i < cells; ++i) {
    const unsigned at = u16(p + 8 + 2 * i);
    const unsigned size = 1u + p[at];  // a short payload: its size in one byte, then the record
    if (p[at] >= 0x80 || size < 4 || at + size > page) continue;
    if (std::string(reinterpret_cast<char*>(p + at), size).find(key) == std::string::npos) continue;
    std::memmove(p + 8 + 2 * i, p + 8 + 2 * (i + 1), 2 * (cells - i - 1));
    put16(p + 3, cells - 1);
    put16(p + at, 0);  // the last free block
    put16(p + at + 2, size);
    put16(p + 1, at);
    return true;
  }
  return false;
}

// The store seeds: files that start as every SQLite file does (the target
// opens them as they are, a -wal after the file when there is one), and
// damage inputs (anything else) of every operation on every base.
int writeStoreSeeds(const fs::path& dir, const fs::path& scratch, int levels) {
  namespace st = fuzz::store;
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::vector<PrefKey> keys = allPrefKeys(levels);
  int count = 0;
  auto keep = [&](const std::string& name, const st::Files& f) {
    st::spill(dir / name, f.db + f.wal);
    ++count;
  };
  // A store the game makes, with `fill` storing values through its backend.
  auto made = [&](const std::string& name, const std::function<void(bl::PrefBackend&)>& fill) {
    const std::string path = (scratch / (name + ".db")).string();
    {
      bl::PrefsFile f = bl::tryOpenPrefsFile(path, bl::PrefsAccess::ReadWrite);
      if (!f.store) {
        std::cerr << "make_seeds: " << f.error << "\n";
        std::exit(2);
      }
      fill(*f.store);
    }
    return path;
  };
  auto seed = [&](const std::string& name, const std::function<void(bl::PrefBackend&)>& fill) {
    keep(name + ".db", {st::slurp(made(name, fill)), {}});
  };
  auto each = [&](PrefKey::Type type, const std::function<bl::PrefValue(const PrefKey&)>& value) {
    return [&keys, type, value](bl::PrefBackend& store) {
      for (const PrefKey& k : keys)
        if (k.type == type) store.set(k.key, value(k));
    };
  };
  auto both = [](auto a, auto b, auto c) {
    return [a, b, c](bl::PrefBackend& store) {
      a(store);
      b(store);
      c(store);
    };
  };

  // Every key the game knows, at its default.
  seed("defaults", [&](bl::PrefBackend& store) {
    for (const PrefKey& k : keys)
      if (k.type != PrefKey::Type::DeleteOnly) store.set(k.key, k.defaultValue);
    store.set("a text", std::string("with \"quotes\" and \xc3\xa9"));
  });
  // Every key at the low and the high end of what the game stores.
  auto high = [&](const PrefKey& k) {
    return k.maxFrom == PrefKey::Max::LevelCount ? levels : k.max;
  };
  seed("lowest", both(each(PrefKey::Type::Int, [](const PrefKey& k) { return bl::PrefValue(static_cast<int>(k.min)); }),
                      each(PrefKey::Type::Float, [](const PrefKey& k) { return bl::PrefValue(static_cast<float>(k.min)); }),
                      each(PrefKey::Type::String, [](const PrefKey&) { return bl::PrefValue(std::string("1000000000000")); })));
  seed("highest", both(each(PrefKey::Type::Int, [&](const PrefKey& k) {
                         return bl::PrefValue(high(k) >= INT_MAX ? INT_MAX : static_cast<int>(high(k)));
                       }),
                       each(PrefKey::Type::Float, [&](const PrefKey& k) {
                         return bl::PrefValue(high(k) >= FLT_MAX ? FLT_MAX : static_cast<float>(high(k)));
                       }),
                       each(PrefKey::Type::String, [](const PrefKey&) { return bl::PrefValue(std::string("1111111111111")); })));
  // Past both ends, and numbers a float cannot hold as a number.
  seed("int-min", each(PrefKey::Type::Int, [](const PrefKey&) { return bl::PrefValue(INT_MIN); }));
  seed("int-max", each(PrefKey::Type::Int, [](const PrefKey&) { return bl::PrefValue(INT_MAX); }));
  seed("negative", both(each(PrefKey::Type::Int, [](const PrefKey&) { return bl::PrefValue(-1); }),
                        each(PrefKey::Type::Float, [](const PrefKey&) { return bl::PrefValue(-FLT_MAX); }),
                        each(PrefKey::Type::String, [](const PrefKey&) { return bl::PrefValue(std::string("-1")); })));
  seed("odd-floats", [&](bl::PrefBackend& store) {
    const float odd[] = {INFINITY, -INFINITY, NAN, FLT_MIN / 4, -0.0f};
    int i = 0;
    for (const PrefKey& k : keys)
      if (k.type == PrefKey::Type::Float) store.set(k.key, odd[i++ % 5]);
  });
  // Each key holding a value of another type than the game reads.
  seed("wrong-types", both(each(PrefKey::Type::Int, [](const PrefKey&) { return bl::PrefValue(std::string("77")); }),
                           each(PrefKey::Type::Float, [](const PrefKey&) { return bl::PrefValue(1); }),
                           each(PrefKey::Type::String, [](const PrefKey&) { return bl::PrefValue(0.5f); })));
  // Bytes that are not UTF-8, a zero byte inside a string, long strings.
  seed("not-utf8", [&](bl::PrefBackend& store) {
    store.set("UnlockedCars", std::string(13, '\xff'));
    store.set(std::string("\xff\xfe\x80"), 1);
    store.set("TotalCoins", std::string("1\0" "2", 3));
  });
  seed("long-strings", [&](bl::PrefBackend& store) {
    store.set("UnlockedCars", std::string(70000, '1'));
    store.set(std::string(5000, 'k'), std::string(20000, '\xe9'));
  });
  // Rows another program wrote behind the game's back: a type that is not
  // the value's, an unknown type, no value, a blob, a number past an int.
  {
    const std::string path = made("odd-rows", [](bl::PrefBackend& store) { store.set("TotalCoins", 77); });
    sql(path,
        "INSERT OR REPLACE INTO prefs VALUES ('TotalCoins', 0, 'lots'), ('TotalKeys', 0, 1099511627776), "
        "('SoundStatus', 1, 1e300), ('MusicStatus', 1, x'00ff'), ('UnlockedCars', 2, NULL), ('SelectedCar', 7, 3), "
        "('SelectedLevel', -1, 3), ('FillVal', 2, 4.5), ('Opentimes', 0, -9223372036854775808)");
    keep("odd-rows.db", {st::slurp(path), {}});
  }
  // A key stored twice: the index loses the entry of one key behind the
  // game's back (a torn write does that), then a row of that key is added,
  // which the unique index lets through.
  {
    const std::string path = made("twice", [](bl::PrefBackend& store) {
      store.set("TotalCoins", 77);
      store.set("UnlockedLevels", 12);
    });
    std::string bytes = st::slurp(path);
    const std::size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    const int root = rootPage(path, "sqlite_autoindex_prefs_1");
    if (!forgetIndexEntry(bytes, page, root, "TotalCoins")) {
      std::cerr << "make_seeds: no index entry of TotalCoins in " << path << "\n";
      std::exit(2);
    }
    st::spill(path, bytes);
    sql(path, "INSERT INTO prefs VALUES ('TotalCoins', 0, 5)");
    keep("twice.db", {st::slurp(path), {}});
  }
  // Stores the game opens without owning them outright: one from before the
  // mark, one of a newer format, one of another program.
  {
    const std::string path = made("unmarked", [](bl::PrefBackend& store) { store.set("TotalCoins", 77); });
    sql(path, "PRAGMA application_id = 0");
    keep("unmarked.db", {st::slurp(path), {}});
    const std::string newer = made("newer", [](bl::PrefBackend& store) { store.set("TotalCoins", 77); });
    sql(newer, "PRAGMA user_version = 2");
    keep("newer-format.db", {st::slurp(newer), {}});
    const std::string other = (scratch / "other.db").string();
    sql(other, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes(body) VALUES ('hello')");
    keep("another-program.db", {st::slurp(other), {}});
  }
  // The healthy stores of the damage inputs, as files with their -wal.
  const st::Kit kit = st::makeKit(scratch / "kit");
  keep("healthy.db", kit.healthy);
  keep("own-wal.db", kit.own);
  keep("stale-wal.db", kit.stale);
  keep("foreign-wal.db", kit.foreign);

  // Damage inputs: each operation once, on the base where it tells the most.
  const std::vector<std::pair<std::string, std::string>> damage = {
      {"healthy", st::damageInput(0, {})},
      {"own-wal", st::damageInput(1, {})},
      {"stale-wal", st::damageInput(2, {})},
      {"foreign-wal", st::damageInput(3, {})},
      {"stale-wal-taken-away", st::damageInput(2, {{7}})},
      {"cut-one-byte", st::damageInput(0, {{0}})},
      {"cut-to-page-2", st::damageInput(0, {{1, 2}})},
      {"cut-to-length", st::damageInput(0, {{2, 0x2e, 0x4f}})},
      {"overwritten", st::damageInput(0, {{3, 0x2f, 0xc0, 15, 0xde, 0xad, 0xbe, 0xef, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})},
      {"zero-page-1", st::damageInput(0, {{4, 0}})},
      {"zero-page-2", st::damageInput(0, {{4, 1}})},
      {"zero-page-3", st::damageInput(0, {{4, 2}})},
      {"flipped-bit", st::damageInput(0, {{5, 0x1f, 0xf0, 3}})},
      {"page-size", st::damageInput(0, {{6, 16, 2}})},
      {"page-count", st::damageInput(0, {{6, 31, 9}})},
      {"own-wal-over-cut", st::damageInput(1, {{0}, {4, 1}})},
      // Once read as the stale -wal's older state without a word.
      {"stale-wal-over-cut", st::damageInput(2, {{0}, {5, 0x02, 0x00, 6}})},
      // Once read as a new, empty store: cut to one byte.
      {"cut-to-one-byte", st::damageInput(0, {{2, 0x00, 0x01}})},
  };
  for (const auto& [name, input] : damage) {
    st::spill(dir / ("damage-" + name), input);
    ++count;
  }
  fs::remove_all(scratch);
  return count;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_seeds SOURCE_DIR OUT_DIR\n";
    return 2;
  }
  const fs::path src = argv[1], out = argv[2];
  for (const char* d : {"loader", "script", "prefs"}) {
    fs::remove_all(out / d);
    fs::create_directories(out / d);
  }
  bayline::registerAllTypes();
  bl::Log::setEcho(false);

  // Loader: the game's data files and the test fixtures (broken ones too).
  std::set<std::string> loaderTokens = {
      "{", "}", "[", "]", ",", ":", "true", "false", "null", "0", "-1", "1e38", "-1e999", "0.5",
      "\"kind\":", "\"scene\"", "\"prefab\"", "\"build\"", "\"material\"", "\"mesh\"", "\"sprite\"", "\"audio\"",
      "{\"ref\": \"\"}", "\"ref\":", "\"objects\":", "\"root\":", "\"components\":", "\"children\":",
      "\"fields\":", "\"type\":", "\"enabled\":", "\"id\":", "\"name\":", "\"tag\":", "\"active\":",
      "\"position\":", "\"euler\":", "\"scale\":", "\"prefab\":", "\"scenes\":", "\"file\":"};
  int n = 0;
  for (const fs::path& dir : {src / "assets", src / "tests" / "data" / "assets"})
    for (const fs::path& f : jsonFiles(dir)) {
      const std::string text = slurp(f);
      std::ofstream(out / "loader" / (std::to_string(n++) + "-" + f.filename().string()), std::ios::binary) << text;
      json doc = json::parse(text, nullptr, false);
      if (!doc.is_discarded()) collect(doc, loaderTokens);
    }
  for (const bl::TypeInfo* t : bl::TypeRegistry::all()) {
    loaderTokens.insert("\"" + t->name + "\"");
    for (const bl::Field& f : t->fields) loaderTokens.insert("\"" + f.name + "\":");
  }
  writeDict(out / "loader.dict", loaderTokens);

  // Script: every level's winning actions as a script of its own.
  json solutions = json::parse(slurp(src / "tests" / "data" / "solutions.json"));
  for (auto it = solutions["levels"].begin(); it != solutions["levels"].end(); ++it)
    std::ofstream(out / "script" / ("level" + it.key() + ".json")) << json{{"actions", it.value()}}.dump(1);
  std::ofstream(out / "script" / "touch.json")
      << R"({"actions": [{"at": 0.5, "press": [270, 300]}, {"at": 0.6, "move": [280, 320]},)"
         R"( {"at": 0.7, "release": true}, {"at": 1.0, "drag": {"ground": [[0, 0]], "seconds": 0}}]})";
  writeDict(out / "script.dict", {"{", "}", "[", "]", ",", "true", "false", "null", "0", "-1", "1e38", "1e-45",
                                  "\"actions\":", "\"at\":", "\"press\":", "\"move\":", "\"release\":",
                                  "\"drag\":", "\"ground\":", "\"seconds\":", "[0, 0]"});

  const int levels = static_cast<int>(solutions["levels"].size());
  const int stores = writeStoreSeeds(out / "prefs", out / "prefs-make", levels);
  std::set<std::string> prefsTokens = {std::string("SQLite format 3") + '\0', "\x37\x7f\x06\x82", "BayL", "prefs"};
  for (const PrefKey& k : allPrefKeys(levels)) prefsTokens.insert(k.key);
  writeDict(out / "prefs.dict", prefsTokens);
  std::cout << n << " loader seeds, " << solutions["levels"].size() + 1 << " script seeds, " << stores
            << " store seeds\n";
  return 0;
}
