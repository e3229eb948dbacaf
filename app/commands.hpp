#pragma once
// The subcommands of the bayline executable, callable from tests too. Each
// returns the process exit code: 0 done, 1 bad data, 2 bad usage.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bl {
class GameObject;
class AssetStore;
struct LoadError;
}  // namespace bl

namespace bayline {

// Where the game's data lives: the folder given to useAssetDir (--assets),
// else the first asset folder (one with a build.json) among `assets` beside
// the executable and its installed data folder (<exe dir>/../share/bayline/assets),
// else the asset folder of the source tree it was built from.
std::string assetDir();
// Points every command at the asset folder `dir` from now on; an empty `dir`
// goes back to looking for it.
void useAssetDir(const std::string& dir);
// Where the engine looks, after the asset folder, for files the build made:
// the build tree's own asset folder (an installed game's asset folder holds
// them, so there it is never reached; the web build has none).
std::vector<std::string> assetFallbackDirs();
// Makes every component class known to the loader.
void registerAllTypes();

struct StoreChoice {
  std::string prefsFile;  // a given SQLite file
  bool fresh = false;     // an empty store in memory
};

struct RunOptions {
  std::string scene = "gameplay";
  std::optional<int> level;
  std::string inputFile;
  double seconds = 5;
  std::uint64_t seed = 0;
  StoreChoice store;
  // How the simulated ads network behaves (fill, nofill, slow, flaky, off).
  // Given, it also brings the ads into a run that starts past the splash;
  // empty, such a run has no ads (the splash scene always holds them).
  std::string ads;
};
int runHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

int describeLevel(int level, std::ostream& out, std::ostream& err);

struct SolveOptions {
  int level = 1;
  // The budget, in work: at most this many candidate plays, always the same
  // ones in the same order for a seed, so the answer never depends on the machine.
  std::size_t candidates = 4000;
  // A wall-clock cap on top, for a person at the terminal; none by default.
  std::optional<double> seconds;
  std::uint64_t seed = 0;   // of the game and of the order of equal candidates
  std::optional<int> workers;  // worker processes at once, 1 to the cores; none given: one per core
};
// Searches for drags that win `level`; prints them as an input script on `out`
// (exit 0), or one line on `err` when none won within the budget, saying which
// limit was reached (exit 1). What it prints depends on the level, the seed and
// the candidates alone, never on the workers or the machine, unless the
// wall-clock cap ends the search.
int solveLevel(const SolveOptions& options, std::ostream& out, std::ostream& err);

struct ReportOptions {
  std::optional<int> level;  // one level (`rate`); none: every level (`levels`)
  std::optional<int> from, to;  // `levels`: only these, both included
  std::string format = "table";  // "table", "markdown" (the table of docs/levels.md) or "json"
  bool check = false;            // the ramp checks under the table; exit 1 when one fails
  std::optional<int> jobs;       // processes at once, 1 to the cores; none: one per core
  std::size_t candidates = 1000;  // the solver's budget for each level
  std::uint64_t seed = 0;         // the solver's seed
  std::string solutions;          // the stored winning scripts (tests/data/solutions.json); empty: none
};
// Measures levels from their layout and by playing them headless, and prints
// one table: the same bytes for the same data, whatever the machine.
int levelReport(const ReportOptions& options, std::ostream& out, std::ostream& err);

// The number of levels the gameplay scene's game manager lists, read from the
// data files; -1 after printing the data's errors to `err`.
int levelCount(std::ostream& err);
// The same of the gameplay scene file `file`: -1 with its errors appended,
// one of them when it loads but holds no game manager.
int gameplayLevels(const std::string& file, bl::AssetStore& store, std::vector<bl::LoadError>& errors);
// The same of the gameplay scene's objects, built already: -1 without a game manager.
int levelsIn(const std::vector<std::unique_ptr<bl::GameObject>>& roots);
// Refuses a level that is not one of the game's levels: 0 when `level` is
// absent or fine; otherwise prints one line (and returns 2, bad usage) or the
// data's errors (and returns 1).
int checkLevelOption(const std::string& command, std::optional<int> level, std::ostream& err);
// The same against a level count read already (-1: the data's errors are printed).
int checkLevelOption(const std::string& command, std::optional<int> level, int count, std::ostream& err);

int checkFiles(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

struct PrefsOptions {
  std::string action;  // list, get, set, reset
  std::string key;
  std::string value;
  StoreChoice store;
};
int prefsCommand(const PrefsOptions& options, std::ostream& out, std::ostream& err);

}  // namespace bayline
