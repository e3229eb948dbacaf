// The preference store against damaged and hostile files. Two kinds of input
// (fuzz/store_kit.hpp):
//  - a store file as it lies on disk (it starts as every SQLite file does),
//    with its -wal after it when it has one: opened as the game opens its
//    store, every key read, one value set and read back, the store opened again;
//  - anything else: damage operations on a healthy store the target made
//    once with the game's own code (cuts, overwritten, zeroed and flipped
//    pages, a header byte, a stale -wal): the values read must be the
//    healthy ones, or the store must have said in its log that it could not
//    read the file (a damaged file is moved aside and read as empty).
// Either way: opening never crashes, a set that the store took reads back,
// also after the store is opened again, and a file the store goes on using
// without a word passes SQLite's full check with every key stored once.
//
// A wrong value read without a word stops the run like a crash. With
// BAYLINE_STORE_DAMAGE_REQUIRED=0 it is counted instead, the first of each
// kind printed, and the counts printed at the end (`fuzz_prefs: N of M
// inputs ...`), until the store survives every damage.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "fuzz/common.hpp"
#include "fuzz/store_kit.hpp"
#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"
#include "progress/static_variables.hpp"

namespace {

namespace st = fuzz::store;

std::string show(const std::optional<bl::PrefValue>& v) {
  if (!v) return "absent";
  if (auto* i = std::get_if<int>(&*v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&*v)) return std::to_string(*f) + "f";
  std::string out = "\"";
  for (unsigned char c : std::get<std::string>(*v).substr(0, 40)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7f && c != '"' ? "%c" : "\\x%02x", c);
    out += buf;
  }
  return out + "\"";
}

// The keys whose value differs, as `KEY: GOT (healthy: WANT)`.
std::string differences(const st::Values& got, const st::Values& want, const char* wanted = "healthy") {
  std::string out;
  auto add = [&](const std::string& k) {
    auto g = got.find(k), w = want.find(k);
    std::optional<bl::PrefValue> gv, wv;
    if (g != got.end()) gv = g->second;
    if (w != want.end()) wv = w->second;
    if (gv == wv) return;
    out += (out.empty() ? "" : ", ") + k + ": " + show(gv) + " (" + wanted + ": " + show(wv) + ")";
  };
  for (auto& [k, v] : want) add(k);
  for (auto& [k, v] : got)
    if (!want.count(k)) add(k);
  return out;
}

struct Setup {
  Setup() {
    verbose = std::getenv("BAYLINE_FUZZ_VERBOSE") != nullptr;
    bl::Log::setEcho(verbose);
    const char* required = std::getenv("BAYLINE_STORE_DAMAGE_REQUIRED");
    strict = !required || std::string(required) != "0";
    kit = st::makeKit(scratch.dir() / "kit");
    std::atexit([] { Setup::counts(); });
  }

  // A wrong value read without a word: a stop, or a count until the store is fixed.
  void wrong(const std::string& what, const std::string& detail) {
    if (strict) {
      std::fprintf(stderr, "fuzz_prefs: %s: %s\n", what.c_str(), detail.c_str());
      std::abort();
    }
    if (found()[what]++ == 0) std::fprintf(stderr, "fuzz_prefs: first input where %s: %s\n", what.c_str(), detail.c_str());
  }

  // Kept to the very end, for the counts printed at exit.
  static std::map<std::string, int>& found() {
    static auto* f = new std::map<std::string, int>;
    return *f;
  }
  static int& inputs() {
    static int n = 0;
    return n;
  }
  static void counts() {
    static bool printed = false;
    if (std::exchange(printed, true)) return;
    for (auto& [what, n] : found())
      std::fprintf(stderr, "fuzz_prefs: %d of %d inputs: %s (counted, not stopped: BAYLINE_STORE_DAMAGE_REQUIRED=0)\n", n,
                   inputs(), what.c_str());
  }

  bool verbose = false, strict = true;
  fuzz::Scratch scratch;
  st::Kit kit;
};

Setup& setup() {
  static Setup s;
  return s;
}

// What the store wrote in the log since the last clear: its first error line.
std::string storeError() {
  for (const bl::LogEntry& e : bl::Log::entries())
    if (e.level == bl::LogLevel::Error) return e.text;
  return {};
}
bool movedAside(const std::string& line) {
  return line.find("; kept it as ") != std::string::npos && line.find("started from defaults") != std::string::npos;
}

// Sets a coin count through the game's accessor and reads it back, in this
// run and after the store is opened again; `before` is what the first
// opening read when it said nothing (the other values must stay as they were).
// A file the store goes on with without a word must pass SQLite's full check.
void roundTrip(const std::string& path, std::unique_ptr<bl::PrefBackend>& store, const st::Values* before) {
  Setup& s = setup();
  const int coins = 78;
  bl::Prefs::use(store.get());
  StaticVariables::_iTotalCoins(coins);
  const bool taken = store->error().empty();
  const int read = StaticVariables::_iTotalCoins();
  bl::Prefs::use(nullptr);
  if (read != coins) s.wrong("a set does not read back", "stored " + std::to_string(coins) + ", read " + std::to_string(read));
  store.reset();
  if (!taken) return;  // the store said why

  bl::Log::clear();
  store = bl::openPrefsFile(path);
  const std::string line = storeError();
  if (!line.empty()) return;  // it says what it found
  bl::Prefs::use(store.get());
  const int again = StaticVariables::_iTotalCoins();
  bl::Prefs::use(nullptr);
  if (again != coins)
    s.wrong("a set is lost without a word", "stored " + std::to_string(coins) + ", read " + std::to_string(again) + " after opening again");
  if (before) {
    st::Values want = *before;
    st::Values got = st::valuesOf(*store);
    for (st::Values* v : {&want, &got}) v->erase("TotalCoins");
    if (got != want) s.wrong("a set changes other values", differences(got, want, "before the set"));
  }
  store.reset();
  if (std::string problem = st::fullCheck(path); !problem.empty())
    s.wrong("the store goes on with a broken file", problem);
}

void storeFile(const std::string& path) {
  bl::Log::clear();
  std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(path);
  st::Values first = st::valuesOf(*store);
  roundTrip(path, store, storeError().empty() ? &first : nullptr);
}

void damaged(const std::string& path, const st::Damaged& d) {
  Setup& s = setup();
  bl::Log::clear();
  std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(path);
  const st::Values got = st::valuesOf(*store);
  const std::string line = storeError();
  const std::string base = "base " + std::to_string(d.base) + ": ";
  if (line.empty()) {
    if (got != s.kit.values) s.wrong("damage reads a wrong value without a word", base + differences(got, s.kit.values));
  } else if (d.untouched) {
    s.wrong("a sound store is not read", base + line);
  } else if (movedAside(line) && !got.empty()) {
    s.wrong("a store moved aside reads values", base + differences(got, {}, "fresh"));
  }
  roundTrip(path, store, line.empty() ? &got : nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // SQLite's random numbers (the salts of a -wal) the same for every input,
  // so that an input runs the same way alone as in the run that found it.
  sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 303, nullptr);
  Setup& s = setup();
  ++Setup::inputs();
  if (st::isStoreFile(data, size)) {
    storeFile(st::place(s.scratch.dir(), "prefs.db", st::splitStoreFile(data, size)));
  } else {
    const st::Damaged d = st::damage(s.kit, data, size);
    damaged(st::place(s.scratch.dir(), "prefs.db", d.files), d);
  }
  s.scratch.empty();
  bl::Log::clear();
  return 0;
}
