// The bayline executable: one program, several front ends.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <tuple>
#include <type_traits>

#include "app/commands.hpp"
#include "app/gfx/gfx.hpp"
#include "platform/ads/ads.hpp"

namespace {

// CLI11 alone takes " 2" and "0x2" for a number, and "-1" or an overflowing
// value for an unsigned one; these checks run on the text first, so that only
// plain decimal numbers that fit get through.
template <class Int>
CLI::Validator wholeNumber() {
  // Checks the form and that the value fits Int, nothing more: 0 and -3 both pass
  // wholeNumber<int>, so a command with a narrower range has to test it itself.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        Int v{};
        const char* e = text.data() + text.size();
        // from_chars skips no blanks and takes no plus sign, and a minus only for a signed type.
        // It stops at the first character it cannot use, so "12x" parses as 12 with r.ptr on the
        // 'x' and is refused by the comparison with e. A value too large for Int comes back as an
        // error in r.ec.
        auto r = std::from_chars(text.data(), e, v);
        if (text.empty() || r.ec != std::errc() || r.ptr != e)
          return "expected a whole number" + std::string(std::is_signed_v<Int> ? "" : " (0 or more)") +
                 " in decimal digits, not '" + text + "'";
        // CLI11 takes an empty string as success and any other text as the error message.
        return {};
      },
      "");
}

// Accepts a finite decimal with an optional sign and exponent. Negative values pass here: for
// example, takeShot is what refuses --seconds -1.
CLI::Validator decimalNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        // strtod skips leading blanks and reads hex, "inf" and "nan": none of them belong here.
        const bool plain = !text.empty() && text.find_first_not_of("0123456789.-+eE") == std::string::npos;
        char* end = nullptr;
        // The allowed characters can still form a malformed number, which the end pointer reveals:
        // "1e" converts to 1 and stops at the 'e'. An overflow such as "1e999" uses up the whole
        // text but gives infinity, hence the isfinite test. When plain is false, end stays null,
        // and the test below refuses before looking at it.
        const double v = plain ? std::strtod(text.c_str(), &end) : 0;
        if (!plain || end != text.c_str() + text.size() || !std::isfinite(v))
          return "expected a decimal number, not '" + text + "'";
        return {};
      },
      "");
}

// WIDTHxHEIGHT, digits only, such as 540x960.
bool parseSize(const std::string& text, int& w, int& h) {
  // Splitting at the first 'x' leaves a later one in the second half: "1x2x3" parses 1, then 2,
  // and stops short of the end, so it is refused. A missing side, as in "540x", gives from_chars
  // an empty range, which is an error. By then w may already have been written, so the outputs
  // count only when the result is true.
  const std::size_t x = text.find('x');
  if (x == std::string::npos || text.find_first_not_of("0123456789x") != std::string::npos) return false;
  const char* b = text.data();
  const char* e = b + text.size();
  auto a = std::from_chars(b, b + x, w);
  auto c = std::from_chars(b + x + 1, e, h);
  return a.ec == std::errc() && a.ptr == b + x && c.ec == std::errc() && c.ptr == e;
}

}  // namespace

// Declares each command with its options, parses once, applies the asset folder and the ads mode,
// then hands over to one command and returns its result as the exit code. The options are bound to
// local variables by reference, so nothing in them is final until app.parse returns, and the
// variables must live at least that long. Values assigned before the parse act as defaults that
// the command line overrides.
int main(int argc, char** argv) {
  CLI::App app{"Bayline: draw a path from each car to its own bay."};
  // No subcommand is allowed and means play; two in one call are an error.
  app.require_subcommand(0, 1);

  // An empty --prefs names no file; it must not fall through to the player's own store.
  const CLI::Validator namesAFile(
      [](std::string& path) {
        return path.empty() ? std::string("an empty path names no file (leave --prefs out for the player's own store)")
                            : std::string();
      },
      "FILE");

  // An empty --scene names no scene: it must not fall through to the first one.
  const CLI::Validator namesAScene(
      [](std::string& name) {
        return name.empty() ? std::string("an empty name names no scene of the build list") : std::string();
      },
      "NAME");

  // Every command that reads the game's data can be pointed at another asset folder.
  std::string assets;
  // Each command gets its own --assets option, but they all write the same string, which is
  // applied in one place after the parse.
  auto assetsOption = [&](CLI::App* cmd) {
    cmd->add_option("--assets", assets, "Asset folder to read instead of the installed one")
        ->check(CLI::ExistingDirectory);
  };

  bayline::PlayOptions play;
  auto* playCmd = app.add_subcommand("play", "Play in a window (the default)");
  playCmd->add_option("--scene", play.scene, "Open this scene of the build list instead of the splash")->check(namesAScene);
  playCmd->add_option("--level", play.level, "Select this level (from 1) first")->check(wholeNumber<int>());
  auto* playPrefs = playCmd->add_option("--prefs", play.store.prefsFile, "Preference store file (SQLite)")->check(namesAFile);
  // Both options choose where the preferences live, so CLI11 rejects a command line that gives
  // --fresh and --prefs together.
  playCmd->add_flag("--fresh", play.store.fresh, "Use an empty preference store in memory")->excludes(playPrefs);
  playCmd->add_option("--quit-after", play.quitAfter, "Close after this many seconds (for scripts)")->check(decimalNumber());
  playCmd->add_flag("--stats", play.stats, "Print start-up and frame-time figures as JSON on exit");
  playCmd->add_flag("--verbose", play.verbose, "Print every line of the game's log on stderr");
  playCmd->add_flag("--trace-frames", play.traceFrames,
                    "Print a line on stderr after every frame: \"[frame] N TIME X Y held|up\" (frame number, the "
                    "game's clock in seconds, the pointer in pixels from the bottom left), for scripts that drive the window");
  // The option pointer is kept so that, after the parse, its count can tell an option given with
  // an empty value from one left out.
  auto* playAds = playCmd->add_option("--ads", play.ads, "How the simulated ads network behaves: " + bl::ads::modeNames() + " (default fill)");
  assetsOption(playCmd);

  // With no subcommand the game plays, so its options work on their own too.
  app.add_option("--level", play.level, "Select this level (from 1) first")->check(wholeNumber<int>());
  auto* topPrefs = app.add_option("--prefs", play.store.prefsFile, "Preference store file (SQLite)")->check(namesAFile);
  // An exclusion links two option objects, not the fields they fill, so the top-level pair needs
  // its own.
  app.add_flag("--fresh", play.store.fresh, "Use an empty preference store in memory")->excludes(topPrefs);
  auto* topAds = app.add_option("--ads", play.ads, "How the simulated ads network behaves: " + bl::ads::modeNames() + " (default fill)");
  assetsOption(&app);

  bayline::ShotOptions shot;
  // The size stays text until shot is known to be the command, and the default goes through the
  // same parseSize as a size typed by the user.
  std::string shotSize = "540x960";
  auto* shotCmd = app.add_subcommand("shot", "Render the frame reached after some seconds to a PNG, with no display");
  shotCmd->add_option("--scene", shot.scene, "Scene name from the build list")->required()->check(namesAScene);
  shotCmd->add_option("--level", shot.level, "Select this level (from 1) before the scene starts")->check(wholeNumber<int>());
  shotCmd->add_option("--input", shot.inputFile, "Pointer script (JSON)")->check(CLI::ExistingFile);
  shotCmd->add_option("--seconds", shot.seconds, "Simulated seconds before the shot (0 to 3600)")->required()->check(decimalNumber());
  // An empty path needs no validator here, because takeShot reports it through unwritable before
  // it renders.
  shotCmd->add_option("--out", shot.out, "PNG file to write")->required();
  shotCmd->add_option("--size", shotSize, "WIDTHxHEIGHT in pixels, 16 to 8192 each (default 540x960)");
  // The validator is instantiated with the 64-bit type, so seeds up to 18446744073709551615 are
  // accepted and one more is refused.
  shotCmd->add_option("--seed", shot.seed, "Seed of the shared random generator (default 0)")->check(wholeNumber<std::uint64_t>());
  shotCmd->add_flag("--stats", shot.stats, "Draw every frame and print frame-time figures as JSON");
  shotCmd->add_option("--prefs", shot.prefsFile, "Preference store file (SQLite) to play on; default: an empty store in memory")->check(namesAFile);
  auto* shotAds = shotCmd->add_option("--ads", shot.ads, "Simulated ads network: " + bl::ads::modeNames() + "; brings ads past the splash too");
  assetsOption(shotCmd);

  bayline::RunOptions run;
  auto* runCmd = app.add_subcommand("run", "Play a scene headless and print a JSON report");
  runCmd->add_option("--scene", run.scene, "Scene name from the build list")->required()->check(namesAScene);
  runCmd->add_option("--level", run.level, "Select this level (from 1) before the scene starts")->check(wholeNumber<int>());
  runCmd->add_option("--input", run.inputFile, "Pointer script (JSON)")->check(CLI::ExistingFile);
  runCmd->add_option("--seconds", run.seconds, "Simulated seconds (0 to 86400, default 5)")->check(decimalNumber());
  runCmd->add_option("--seed", run.seed, "Seed of the shared random generator (default 0)")->check(wholeNumber<std::uint64_t>());
  auto* runPrefs = runCmd->add_option("--prefs", run.store.prefsFile, "Preference store file (SQLite)")->check(namesAFile);
  runCmd->add_flag("--fresh", run.store.fresh, "Use an empty preference store in memory")->excludes(runPrefs);
  auto* runAds = runCmd->add_option("--ads", run.ads, "Simulated ads network: " + bl::ads::modeNames() + "; brings ads past the splash too");
  assetsOption(runCmd);

  int describeLevel = 1;
  auto* describeCmd = app.add_subcommand("describe", "Print a level's layout as JSON, in world units");
  describeCmd->add_option("--level", describeLevel, "Level number (from 1)")->required()->check(wholeNumber<int>());
  assetsOption(describeCmd);

  bayline::SolveOptions solve;
  auto* solveCmd = app.add_subcommand("solve", "Search for drags that win a level and print them as an input script");
  solveCmd->add_option("--level", solve.level, "Level number (from 1)")->required()->check(wholeNumber<int>());
  solveCmd->add_option("--candidates", solve.candidates, "Budget: candidate plays to try at most, the same ones for a seed (1 to 100000, default 4000)")
      ->check(wholeNumber<std::size_t>());
  solveCmd->add_option("--seconds", solve.seconds, "Also stop after this many seconds of wall time (default: no limit)")->check(decimalNumber());
  solveCmd->add_option("--seed", solve.seed, "Seed of the game and of the search (default 0)")->check(wholeNumber<std::uint64_t>());
  solveCmd->add_option("--workers", solve.workers, "Worker processes at once, 1 to the cores (default: one per core)")->check(wholeNumber<int>());
  assetsOption(solveCmd);

  // The level report: all levels, or one.
  bayline::ReportOptions report;
  // Opening the file is the test for its presence: where it cannot be read, report.solutions keeps
  // its initial value. This has to come before the parse, or it would overwrite a --solutions from
  // the command line.
  if (std::ifstream(BAYLINE_SOURCE_SOLUTIONS)) report.solutions = BAYLINE_SOURCE_SOLUTIONS;
  bool markdown = false, asJson = false;
  // Gives levels and rate the same set of options over the same variables. They cannot clash,
  // since at most one subcommand is accepted.
  auto reportOptions = [&](CLI::App* cmd) {
    cmd->add_option("-j,--jobs", report.jobs, "Processes at once, 1 to the cores (default: one per core)")
        ->check(wholeNumber<int>());
    cmd->add_option("--candidates", report.candidates, "The solver's budget for each level (default 1000)")
        ->check(wholeNumber<std::size_t>());
    cmd->add_option("--seed", report.seed, "The solver's seed (default 0)")->check(wholeNumber<std::uint64_t>());
    cmd->add_option("--solutions", report.solutions, "Stored winning scripts (default: the source tree's tests/data/solutions.json)")
        ->check(CLI::ExistingFile);
    cmd->add_flag("--check", report.check, "Run the ramp checks under the table; exit 1 when one fails");
    auto* md = cmd->add_flag("--markdown", markdown, "Print the level table of docs/levels.md instead");
    cmd->add_flag("--json", asJson, "Print every figure as JSON instead")->excludes(md);
    assetsOption(cmd);
  };
  auto* levelsCmd = app.add_subcommand("levels", "Measure every level headless and print the level report");
  levelsCmd->add_option("--from", report.from, "First level to measure (default 1)")->check(wholeNumber<int>());
  levelsCmd->add_option("--to", report.to, "Last level to measure (default the last)")->check(wholeNumber<int>());
  reportOptions(levelsCmd);
  // Kept apart from report.level, which is filled in only when rate runs, so that its initial
  // value of 1 never reaches the levels command.
  int rateLevel = 1;
  auto* rateCmd = app.add_subcommand("rate", "Measure one level headless and print its row of the level report");
  rateCmd->add_option("--level", rateLevel, "Level number (from 1)")->required()->check(wholeNumber<int>());
  reportOptions(rateCmd);

  std::vector<std::string> checkList;
  auto* checkCmd = app.add_subcommand("check", "Validate scene, prefab, level and asset files");
  checkCmd->add_option("files", checkList, "Files to check (default: everything in the asset folder)");
  assetsOption(checkCmd);

  bayline::PrefsOptions prefs;
  auto* prefsCmd = app.add_subcommand("prefs", "Read or change the preference store");
  // Exactly one action is required. Its callback runs during the parse and records the action's
  // name, which prefsCommand compares as text, so a new action needs the same spelling in both
  // places.
  prefsCmd->require_subcommand(1, 1);
  prefsCmd->add_option("--prefs", prefs.store.prefsFile, "Preference store file (SQLite)")->check(namesAFile);
  prefsCmd->add_subcommand("list", "Every key with its value")->callback([&] { prefs.action = "list"; });
  auto* get = prefsCmd->add_subcommand("get", "Print one value")->callback([&] { prefs.action = "get"; });
  get->add_option("key", prefs.key)->required();
  auto* set = prefsCmd->add_subcommand("set", "Store one value")->callback([&] { prefs.action = "set"; });
  set->add_option("key", prefs.key)->required();
  set->add_option("value", prefs.value)->required();
  prefsCmd->add_subcommand("reset", "Delete every stored value")->callback([&] { prefs.action = "reset"; });
  // --prefs may also follow the action: `bayline prefs get KEY --prefs FILE`.
  for (auto* sub : prefsCmd->get_subcommands({}))
    sub->add_option("--prefs", prefs.store.prefsFile, "Preference store file (SQLite)")->check(namesAFile);

  // The two help exceptions derive from ParseError, so their handlers must come first; after it, a
  // request for help would be printed as an error and exit with 2.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "bayline: " << e.what() << " (see bayline --help)\n";
    return 2;
  }

  // Applied before any command runs; without --assets the call is skipped and the default folder
  // stays in use.
  if (!assets.empty()) bayline::useAssetDir(assets);
  // The ads mode is set before any session, whose engine starts its network in it.
  // Only the command that runs has one given; an empty one is no mode either.
  for (auto [name, option, mode] : {std::tuple{"shot", shotAds, &shot.ads}, std::tuple{"run", runAds, &run.ads},
                                    std::tuple{"play", playAds, &play.ads}, std::tuple{"play", topAds, &play.ads}}) {
    std::string why;
    // Testing the count rather than the string sends an explicit empty --ads to setMode, while an
    // option left out does not touch the mode. The two play entries share one string, but each is
    // looked at only if its own option was given.
    if (option->count() > 0 && !bl::ads::setMode(*mode, &why)) {
      std::cerr << "bayline " << name << ": --ads: " << why << "\n";
      return 2;
    }
  }
  // A subcommand converts to true when it was named on the command line. As there is at most one,
  // the order of these tests does not matter.
  if (*shotCmd) {
    int w = 0, h = 0;
    // Only the form is checked here: "0x0" parses, and takeShot then refuses it for being outside
    // 16 to 8192.
    if (!parseSize(shotSize, w, h)) {
      std::cerr << "bayline shot: --size takes WIDTHxHEIGHT in digits, such as 540x960, not '" << shotSize << "'\n";
      return 2;
    }
    shot.width = w;
    shot.height = h;
    return bayline::takeShot(shot);
  }
  if (*runCmd) return bayline::runHeadless(run, std::cout, std::cerr);
  if (*describeCmd) return bayline::describeLevel(describeLevel, std::cout, std::cerr);
  if (*solveCmd) return bayline::solveLevel(solve, std::cout, std::cerr);
  if (*levelsCmd || *rateCmd) {
    if (*rateCmd) report.level = rateLevel;
    // The exclusion between --markdown and --json means at most one flag is set; with neither, the
    // format is the plain table.
    report.format = markdown ? "markdown" : asJson ? "json" : "table";
    return bayline::levelReport(report, std::cout, std::cerr);
  }
  if (*checkCmd) return bayline::checkFiles(checkList, std::cout, std::cerr);
  if (*prefsCmd) return bayline::prefsCommand(prefs, std::cout, std::cerr);
  // Reached both by an explicit play and by no subcommand at all; either way the options have
  // filled the same play structure.
  return bayline::playWindow(play);
}
