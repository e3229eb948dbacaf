// The bayline executable, run as a player or a script would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/prefs/prefs.hpp"
#include "tests/support/gl_child.hpp"
#include "tests/support/runner.hpp"
#include "tests/support/shell.hpp"

namespace fs = std::filesystem;

namespace {

using Result = test::ShellResult;

using test::bayline;
using test::runTwice;
using test::scratch;
using test::shown;
using test::write;

// The number of levels the gameplay scene lists, read the way a designer
// would count them, so that the table follows the data as levels are added.
int levelsInData() {
  // The lambda runs once, on the first call, and later calls return the stored count. That first
  // call comes from kLevels below, during static initialisation, so the scene file must exist and
  // parse before any test starts; a parse error thrown there would end the program.
  static const int count = [] {
    std::ifstream in(std::string(BAYLINE_ASSET_DIR) + "/scenes/gameplay.json");
    auto scene = nlohmann::json::parse(in);
    // An object without components yields a temporary empty array, so it is passed over without a
    // lookup error. The temporary lives for the whole inner loop, which keeps the references into
    // it valid.
    for (auto& object : scene["objects"])
      for (auto& c : object.value("components", nlohmann::json::array()))
        if (c["type"] == "GameManager") return static_cast<int>(c["fields"]["mlist_Levels"].size());
    // A scene with no GameManager gives -1, which no list size can be, so it stays distinct from a
    // GameManager whose level list is empty and gives 0.
    return -1;
  }();
  return count;
}
// The count as text, for splicing into command lines and expected messages. It is defined ahead of
// the tables that use it, and kPastLast follows the same rule: objects in one source file are
// initialised in the order they are defined.
const std::string kLevels = std::to_string(levelsInData());
// The smallest level number that must be refused. With 12 levels in the data, kLevels is "12" and
// this is "13".
const std::string kPastLast = std::to_string(levelsInData() + 1);

// A script of `n` copies of one action.
std::string repeated(const std::string& name, const std::string& action, int n) {
  // The result is one JSON object whose "actions" array holds the same text n times. For n = 0 the
  // array is empty and the script is still valid JSON.
  std::string text = R"({"actions": [)";
  // The comma goes in front of each copy but the first, so no trailing comma is left, which JSON
  // would refuse.
  for (int i = 0; i < n; ++i) text += (i ? "," : "") + action;
  // Hands back what write returns, which callers append to "--input " as the script's path.
  return write(name, text + "]}");
}

// A command line, or what makes it (writing its input file) when the case
// runs: the table is built at every start of the test program.
struct Args {
  // The constructors are implicit so that a table row can give plain text where an Args is
  // expected. The lambda captures the text by value, because the string built for the row is gone
  // by the time the test calls make.
  Args(std::string text) : make([text] { return text; }) {}
  // Needed for string literals: going from a literal to std::string and on to Args would take two
  // user-defined conversions, and C++ applies at most one implicitly.
  Args(const char* text) : Args(std::string(text)) {}
  // Takes a maker whose work is put off until the test body calls make, so a large input file is
  // written only when its case really runs.
  Args(std::function<std::string()> maker) : make(std::move(maker)) {}
  std::function<std::string()> make;
};

// One refused command line. The name becomes the suffix of the test's name, so it has to be unique
// in the table and valid as a test name.
struct Usage {
  const char* name;
  Args args;
  std::string says;  // part of the one-line error
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in its output
// instead of the raw bytes of the struct. It must stay in the same namespace as Usage.
void PrintTo(const Usage& u, std::ostream* os) { *os << u.name; }

// Lets a row pass a bare lambda. A lambda does not turn into Args by itself, since that would need
// two user-defined conversions; here the parameter takes the first and the explicit Args call the
// second.
Args lazy(std::function<std::string()> maker) { return Args(std::move(maker)); }

class BadUsage : public ::testing::TestWithParam<Usage> {};

// Runs one refused command and checks the contract shared by the whole table: exit code 2, nothing
// on stdout, and a single line on stderr that contains the row's text.
TEST_P(BadUsage, GetsOneLineAndExitCodeTwo) {
  // The command line is made here, so a lazy row writes its input file just before the program
  // reads it.
  Result r = bayline(GetParam().args.make());
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_TRUE(r.out.empty());
  // Counting newlines checks two things at once: a message without its final newline counts 0 and
  // a message with a second line counts 2, and both fail.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

// The last field of a row is matched as a substring, so a row may pin a whole message or just its
// telling end, such as ", not 0". Rows that call write directly create their file when the table
// is built; the rows with big inputs go through lazy and create it when the case runs.
INSTANTIATE_TEST_SUITE_P(
    Table, BadUsage,
    ::testing::Values(
        Usage{"UnknownOption", "run --scene gameplay --fresh --colour red", "--colour"},
        Usage{"UnknownScene", "run --scene nowhere --fresh", "no scene named 'nowhere'; the build list has: splash, gameplay"},
        // An empty name is no scene either: not the first of the build list.
        Usage{"RunSceneEmpty", "run --scene '' --fresh", "--scene: an empty name names no scene of the build list"},
        Usage{"ShotSceneEmpty", "shot --scene '' --seconds 0 --out " + scratch("e.png"), "--scene: an empty name"},
        Usage{"PlaySceneEmpty", "play --scene '' --fresh", "--scene: an empty name"},
        Usage{"MissingInput", "run --scene gameplay --fresh --input /no/such/file.json", "/no/such/file.json"},
        Usage{"BadNumber", "run --scene gameplay --fresh --seconds soon", "soon"},
        Usage{"FreshAndPrefs", "run --scene gameplay --fresh --prefs x.db", "excludes"},
        Usage{"BadScript", "run --scene gameplay --fresh --input " +
                               write("bad_script.json", R"({"actions": [{"at": 1, "press": [1]}]})"),
              "bad_script.json: $.actions[0].press: expected a screen point [X, Y] in pixels"},
        Usage{"UnknownPrefsKey", "prefs get Nope --prefs " + scratch("u.db"), "unknown key 'Nope'"},
        Usage{"WrongPrefsType", "prefs set TotalCoins lots --prefs " + scratch("u.db"), "takes an int value"},
        Usage{"MissingCheckFile", "check /no/such.json", "no such file: /no/such.json"},
        // What a path is when it is no file to read, rather than "no such file".
        Usage{"CheckAnEndlessDevice", "check /dev/zero",
              "bayline check: /dev/zero is a character device, not a regular file: check reads JSON data files"},
        Usage{"CheckAFolder", "check " + fs::temp_directory_path().string(), " is a folder, not a data file"},
        Usage{"AdsModeUnknown", "run --scene gameplay --fresh --ads sometimes",
              "bayline run: --ads: unknown ads mode 'sometimes': expected fill, nofill, slow, flaky or off"},
        Usage{"ShotAdsModeUnknown", "shot --scene gameplay --seconds 0 --out " + scratch("a.png") + " --ads Fill",
              "bayline shot: --ads: unknown ads mode 'Fill'"},
        Usage{"PlayAdsModeEmpty", "play --fresh --ads ''", "bayline play: --ads: unknown ads mode ''"},
        // Levels come from the gameplay scene's level list.
        Usage{"RunLevelNegative", "run --scene gameplay --fresh --level -1",
              "bayline run: --level must be between 1 and " + kLevels + ", not -1"},
        Usage{"RunLevelZero", "run --scene gameplay --fresh --level 0", "between 1 and " + kLevels + ", not 0"},
        Usage{"RunLevelPastTheLast", "run --scene gameplay --fresh --level " + kPastLast, ", not " + kPastLast},
        Usage{"RunLevelHuge", "run --scene gameplay --fresh --level 999999", ", not 999999"},
        Usage{"RunLevelOverflow", "run --scene gameplay --fresh --level 99999999999", "99999999999"},
        Usage{"DescribeLevelHuge", "describe --level 999999",
              "bayline describe: --level must be between 1 and " + kLevels + ", not 999999"},
        Usage{"DescribeLevelZero", "describe --level 0", ", not 0"},
        Usage{"ShotLevelPastTheLast", "shot --scene gameplay --seconds 0 --out " + scratch("l.png") + " --level " + kPastLast,
              "bayline shot: --level must be between 1 and " + kLevels},
        Usage{"PlayLevelZero", "play --level 0 --fresh", "bayline play: --level must be between 1 and " + kLevels},
        Usage{"PlayLevelWithoutSubcommand", "--level " + kPastLast + " --fresh", "bayline play: --level"},
        Usage{"PlayQuitAfterNegative", "play --quit-after -1 --fresh", "--quit-after must be between 0 and 86400"},
        // Numbers are plain decimals: CLI11 alone takes blanks, hex and a wrapped -1.
        Usage{"LevelWithABlank", "run --scene gameplay --fresh --level ' 2'", "not ' 2'"},
        Usage{"LevelInHex", "run --scene gameplay --fresh --level 0x2", "not '0x2'"},
        Usage{"SeedNegative", "run --scene gameplay --fresh --seed -1", "--seed: expected a whole number (0 or more)"},
        Usage{"SeedOverflow", "shot --scene gameplay --seconds 0 --out x.png --seed 99999999999999999999", "--seed"},
        Usage{"SecondsWithABlank", "run --scene gameplay --fresh --seconds ' 1'", "expected a decimal number, not ' 1'"},
        Usage{"SecondsInfinite", "run --scene gameplay --fresh --seconds inf", "not 'inf'"},
        Usage{"RunSecondsPastADay", "run --scene gameplay --fresh --seconds 86401", "between 0 and 86400, not 86401"},
        Usage{"ShotSecondsHuge", "shot --scene gameplay --seconds 1e12 --out " + scratch("s.png"),
              "bayline shot: --seconds must be between 0 and 3600, not 1e+12"},
        Usage{"ShotSecondsNegative", "shot --scene gameplay --seconds -1 --out " + scratch("s.png"), "not -1"},
        Usage{"SizeWithJunk", "shot --scene gameplay --seconds 0 --out x.png --size 540x960junk", "not '540x960junk'"},
        Usage{"SizeSigned", "shot --scene gameplay --seconds 0 --out x.png --size +540x960", "not '+540x960'"},
        Usage{"SizeOverflow", "shot --scene gameplay --seconds 0 --out x.png --size 99999999999x960", "99999999999x960"},
        Usage{"SizeTooSmall", "shot --scene gameplay --seconds 0 --out x.png --size 15x960",
              "--size must be between 16x16 and 8192x8192, not 15x960"},
        Usage{"SizeTooLarge", "shot --scene gameplay --seconds 0 --out x.png --size 540x8193", "not 540x8193"},
        Usage{"ShotIntoAMissingFolder", "shot --scene gameplay --seconds 0 --out /no/such/folder/x.png",
              "cannot write '/no/such/folder/x.png': the folder '/no/such/folder' does not exist"},
        Usage{"ShotOntoAFolder", "shot --scene gameplay --seconds 0 --out " + fs::temp_directory_path().string(),
              "this is a folder"},
        Usage{"ShotUnderAFile", "shot --scene gameplay --seconds 0 --out " + write("plain", "x") + "/x.png",
              "is not a folder"},
        // Input scripts: size, nesting, counts and numbers are bounded.
        Usage{"InputFromAnEndlessDevice", "run --scene gameplay --fresh --input /dev/zero",
              "/dev/zero: $: the file is larger than 4 MiB"},
        Usage{"InputTooLarge", lazy([] {
                // The script is 15 bytes of valid JSON followed by 4 << 20 = 4,194,304 blanks, so
                // the file is 15 bytes over 4 MiB. Trailing blanks are legal in JSON, which leaves
                // the size as the reason for the refusal.
                return "shot --scene gameplay --seconds 0 --out x.png --input " +
                       write("large.json", R"({"actions": []})" + std::string(4u << 20, ' '));
              }),
              "large.json: $: the file is larger than 4 MiB"},
        Usage{"InputNestedDeep",
              lazy([] { return "run --scene gameplay --fresh --input " + write("deep.json", std::string(100000, '[')); }),
              "deep.json: $: arrays and objects nest more than 32 deep"},
        Usage{"InputNumberTooLargeForADouble", "run --scene gameplay --fresh --input " +
                                                   write("overflow.json", R"({"actions": [{"at": 1e400, "release": true}]})"),
              "overflow.json: $: not valid JSON: [json.exception.out_of_range.406] number overflow"},
        Usage{"InputTooManyActions",
              lazy([] {
                // 10001 is one more than the 10000 actions the expected message allows, so this
                // sits right at the edge of the limit.
                return "run --scene gameplay --fresh --input " +
                       repeated("actions.json", R"({"at": 0, "release": true})", 10001);
              }),
              "actions.json: $.actions: at most 10000 actions, not 10001"},
        Usage{"InputDragOfTooManyPoints", lazy([] {
                // The list starts with one point and the loop adds 10000 more, which makes 10001,
                // one past the limit. Starting with a point also lets the loop put a comma before
                // each addition without a special case.
                std::string p = "[0, 0]";
                for (int i = 0; i < 10000; ++i) p += ", [0, 0]";
                return "run --scene gameplay --fresh --input " +
                       write("points.json", R"({"actions": [{"at": 0, "drag": {"seconds": 1, "ground": [)" + p + "]}}]}");
              }),
              "points.json: $.actions[0].drag.ground: at most 10000 points, not 10001"},
        Usage{"InputTapOfNoName",
              "run --scene gameplay --fresh --input " + write("tap_empty.json", R"({"actions": [{"at": 1, "tap": ""}]})"),
              "tap_empty.json: $.actions[0].tap: expected the name of an interface element: a string of 1 to 256 characters"},
        Usage{"InputActionsTwice",
              "run --scene gameplay --fresh --input " +
                  write("twice.json", R"({"actions": [{"at": 9, "release": true}], "actions": []})"),
              "twice.json: $.actions: this key is given twice in one object"},
        Usage{"InputKeyWithANewline",
              "run --scene gameplay --fresh --input " + write("newline.json", R"({"actions": [{"at": 0, "\n": 1}]})"),
              R"(newline.json: $.actions[0]["\n"]: unknown action)"},
        // Preference values stay in each key's range.
        Usage{"PrefsSoundBelowZero", "prefs set SoundStatus -7 --prefs " + scratch("u.db"),
              "'SoundStatus' takes a number from 0 to 1, not '-7'"},
        Usage{"PrefsMusicAboveOne", "prefs set MusicStatus 1.5 --prefs " + scratch("u.db"), "from 0 to 1, not '1.5'"},
        Usage{"PrefsFloatWithABlank", "prefs set VibrationStatus ' 0.5' --prefs " + scratch("u.db"),
              "'VibrationStatus' takes a float value, not ' 0.5'"},
        Usage{"PrefsFloatInHex", "prefs set SoundStatus 0x1p-1 --prefs " + scratch("u.db"), "not '0x1p-1'"},
        Usage{"PrefsFloatInfinite", "prefs set FillVal 1e39 --prefs " + scratch("u.db"), "not '1e39'"},
        Usage{"PrefsSelectedLevelNegative", "prefs set SelectedLevel -3 --prefs " + scratch("u.db"),
              "'SelectedLevel' takes a whole number from 1 to " + kLevels + ", not '-3'"},
        Usage{"PrefsUnlockedLevelsPastTheLast", "prefs set UnlockedLevels " + kPastLast + " --prefs " + scratch("u.db"),
              "from 1 to " + kLevels},
        Usage{"PrefsSelectedCarPastTheLast", "prefs set SelectedCar 14 --prefs " + scratch("u.db"),
              "'SelectedCar' takes a whole number from 1 to 13, not '14'"},
        Usage{"PrefsCoinsNegative", "prefs set TotalCoins -1 --prefs " + scratch("u.db"), "from 0 to 2147483647, not '-1'"},
        Usage{"PrefsKeysOverflow", "prefs set TotalKeys 2147483648 --prefs " + scratch("u.db"),
              "from 0 to 2147483647, not '2147483648'"},
        Usage{"PrefsCoinsPastTheIntRange", "prefs set TotalCoins 2147483648 --prefs " + scratch("u.db"),
              "'TotalCoins' takes a whole number from 0 to 2147483647, not '2147483648'"},
        Usage{"PrefsSessionsNegative", "prefs set sessioncount -1 --prefs " + scratch("u.db"), "from 0 to 2147483647"},
        Usage{"PrefsFillFarPastFull", "prefs set FillVal 1e30 --prefs " + scratch("u.db"),
              "'FillVal' takes a number from 0 to 1000000, not '1e30'"},
        Usage{"PrefsValueOfBytesThatAreNotText", "prefs set UnlockedCars \"$(printf '\\377\\377\\001')\" --prefs " + scratch("u.db"),
              "not '\\xff\\xff\\x01'"},
        Usage{"PrefsChestOpeningsPastThree", "prefs set Opentimes 4 --prefs " + scratch("u.db"), "from 0 to 3"},
        Usage{"PrefsFlagPastOne", "prefs set RewardCallback 2 --prefs " + scratch("u.db"), "from 0 to 1"},
        Usage{"PrefsUnlockedCarsShort", "prefs set UnlockedCars 11 --prefs " + scratch("u.db"),
              "'UnlockedCars' takes 13 characters, each '0' (locked) or '1' (unlocked), the first '1', not '11'"},
        Usage{"PrefsUnlockedCarsOtherCharacter", "prefs set UnlockedCars 1x00000000000 --prefs " + scratch("u.db"),
              "not '1x00000000000'"},
        Usage{"PrefsUnlockedCarsFirstLocked", "prefs set UnlockedCars 0100000000000 --prefs " + scratch("u.db"),
              "not '0100000000000'"}),
    [](const auto& c) { return std::string(c.param.name); });

// A refused command must not write anything. The store starts with one known value, four bad
// commands follow, and the listing at the end must show that value untouched and the other key
// still unset.
TEST(Cli, RefusedValuesLeaveTheStoreAsItWas) {
  std::string db = scratch("refused.db");
  // A store left by an earlier run would spoil the check for unset keys. Removing a file that is
  // not there is no error.
  fs::remove(db);
  // Fatal on failure, because the comparison with 2 further down means nothing unless this value
  // was stored.
  ASSERT_EQ(bayline("prefs set SelectedLevel 2 --prefs " + db).code, 0);
  // An accepted --level is written to the store as SelectedLevel, so a level checked too late
  // would show up here as a changed value.
  EXPECT_EQ(bayline("run --scene gameplay --seconds 0 --level 0 --prefs " + db).code, 2);
  EXPECT_EQ(bayline("run --scene gameplay --seconds 0 --level " + kPastLast + " --prefs " + db).code, 2);
  EXPECT_EQ(bayline("prefs set SelectedLevel -3 --prefs " + db).code, 2);
  EXPECT_EQ(bayline("prefs set SoundStatus -7 --prefs " + db).code, 2);
  // The listing gives the value and a "set" flag for a key. The flag tells a stored value from a
  // default, which the value alone cannot do.
  auto list = nlohmann::json::parse(bayline("prefs list --prefs " + db).out);
  EXPECT_EQ(list["SelectedLevel"]["value"], 2);
  // Not even a clamped form of -7 may have been stored: the key has to be absent from the file,
  // not merely back in range.
  EXPECT_EQ(list["SoundStatus"]["set"], false);
}

// The counterpart of the BadUsage rows: the first and last values inside a range are accepted, so
// a bound that is off by one fails on one side or the other.
TEST(Cli, TheEdgesOfEachRangeAreTaken) {
  std::string db = scratch("edges.db");
  fs::remove(db);
  // An entry is a key and a value as typed after "prefs set". They share one store, so a key
  // listed twice is overwritten: TotalCoins goes from 0 to 2147483647, the largest 32-bit int, and
  // FillVal from 140.5 to 1000000.
  for (const std::string& set : std::vector<std::string>{"SelectedLevel 1", "UnlockedLevels " + kLevels, "SelectedCar 13", "SoundStatus 0",
                                 "MusicStatus 1", "VibrationStatus 0.25", "TotalCoins 0", "TotalKeys 2147483647",
                                 "UnlockedCars 1111111111111", "Opentimes 0", "FillVal 140.5",
                                 "TotalCoins 2147483647", "sessioncount 2147483647", "FillVal 1000000"}) {
    Result r = bayline("prefs set " + set + " --prefs " + db);
    EXPECT_EQ(r.code, 0) << set << ": " << r.err;
  }
  // Reading back shows that the edge value was kept as given and not merely accepted. The command
  // prints the value followed by a newline.
  EXPECT_EQ(bayline("prefs get UnlockedLevels --prefs " + db).out, kLevels + "\n");
  EXPECT_EQ(bayline("prefs get UnlockedCars --prefs " + db).out, "1111111111111\n");
  // The last level must also be playable and describable, not just storable. With --seconds 0 the
  // run still prints its report, which is enough to read the level from.
  Result last = bayline("run --scene gameplay --fresh --seconds 0 --level " + kLevels);
  ASSERT_EQ(last.code, 0) << last.err;
  // Compared with the number and not with kLevels, since the report holds an integer and JSON does
  // not treat "12" and 12 as equal.
  EXPECT_EQ(nlohmann::json::parse(last.out)["level"], levelsInData());
  Result d = bayline("describe --level " + kLevels);
  ASSERT_EQ(d.code, 0) << d.err;
  EXPECT_EQ(nlohmann::json::parse(d.out)["level"], levelsInData());
}

// Whatever number the store holds, written by hand or grown by play, the game
// reads it without overflowing, and a count it adds to stops at the top of
// its range: a win on a full balance leaves it full, never negative.
struct Stored {
  // Used as the test's suffix and also in the name of the case's database file, so cases do not
  // share a store.
  const char* name;
  // These go through the store's own interface and skip the range checks of "prefs set", which is
  // how values like INT_MIN get in. The C++ type of the value matters: 1e6f is stored as a float
  // and INT_MAX as an int.
  std::vector<std::pair<std::string, bl::PrefValue>> values;  // written straight into the file
  std::string run;                                            // after "run --scene "
  std::map<std::string, nlohmann::json> after;                // in the report's prefs
  // The default lets rows leave this out. Entries that a row does not name are not compared.
  std::map<std::string, nlohmann::json> report = {};          // other report entries
};
void PrintTo(const Stored& s, std::ostream* os) { *os << s.name; }

class StoredNumbers : public ::testing::TestWithParam<Stored> {};

// Puts the row's values into a new store, runs the game on it, and compares the named preferences
// and report entries with what the run printed.
TEST_P(StoredNumbers, AreReadAndAddedToWithoutOverflow) {
  const Stored& c = GetParam();
  const std::string db = scratch(std::string("stored_") + c.name + ".db");
  fs::remove(db);
  {
    // The inner block destroys the backend before the program is started, so this process no
    // longer holds the store when the other one opens it.
    std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(db);
    for (auto& [key, value] : c.values) ASSERT_TRUE(store->set(key, value)) << store->error();
  }
  Result r = bayline("run --scene " + c.run + " --prefs " + db);
  ASSERT_EQ(r.code, 0) << r.err;
  auto report = nlohmann::json::parse(r.out);
  // The report is not const, so looking up a key it lacks gives a null entry. A missing preference
  // therefore fails the comparison with its key named, and does not abort the test program.
  for (auto& [key, want] : c.after) EXPECT_EQ(report["prefs"][key], want) << key;
  for (auto& [key, want] : c.report) EXPECT_EQ(report[key], want) << key;
}

// What a report shows of `n` bytes that are not text: U+FFFD for each.
std::string replacementCharacters(int n) {
  std::string out;
  // The three bytes are U+FFFD in UTF-8. The byte 0xff can never be part of valid UTF-8, so 13 of
  // them are replaced one by one and give 13 characters, or 39 bytes.
  for (int i = 0; i < n; ++i) out += "\xef\xbf\xbd";
  return out;
}

// Makes an input script out of the stored solution of a level and returns its path. Several rows
// ask for level 1; they write the same content to the same file, so sharing it does no harm.
std::string winning(int level) {
  std::ifstream in(BAYLINE_TEST_DATA "/solutions.json");
  const auto actions = nlohmann::json::parse(in)["levels"][std::to_string(level)];
  // The inner braces hold a string and a value, which the JSON library reads as a key and its
  // value, so the result is the object {"actions": ...} that the program expects.
  return write("win" + std::to_string(level) + ".json", nlohmann::json({{"actions", actions}}).dump());
}

// Two rows show the arithmetic for the fill bar. Infinity reads as 0 and the win adds 12, giving
// 12.0; a bar already at 1000000 stays there, the same upper bound that "prefs set" accepts. The
// script paths come from winning, so these files are written as the table is built.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredNumbers,
    ::testing::Values(
        // The panel opens 2 s after the win and adds the rewards at once.
        Stored{"FullBalanceWins", {{"TotalCoins", INT_MAX}}, "gameplay --level 1 --seconds 4 --input " + winning(1),
               {{"TotalCoins", INT_MAX}}, {{"state", "LC"}}},
        Stored{"BalanceBelowTheRangeWins", {{"TotalCoins", INT_MIN}}, "gameplay --level 1 --seconds 4 --input " + winning(1),
               {{"TotalCoins", 0}}},
        // Level 6 has a key on the way.
        Stored{"FullKeyCount", {{"TotalKeys", INT_MAX}}, "gameplay --level 6 --seconds 4 --input " + winning(6),
               {{"TotalKeys", INT_MAX}}, {{"total_keys", INT_MAX}}},
        // The level's coins count on from "Coins - ", which no game step writes.
        Stored{"LevelCoinsFromTheTop", {{"Coins - ", INT_MAX}}, "gameplay --level 6 --seconds 4 --input " + winning(6),
               {}, {{"coins", INT_MAX}}},
        Stored{"SessionsAtTheTop", {{"sessioncount", INT_MAX}}, "splash --seconds 0.1", {{"sessioncount", INT_MAX}}},
        Stored{"SelectedCarAtTheBottom", {{"SelectedCar", INT_MIN}}, "gameplay --level 1 --seconds 4 --input " + winning(1),
               {{"SelectedCar", INT_MIN}}, {{"state", "LC"}}},
        Stored{"SelectedCarAtTheTop", {{"SelectedCar", INT_MAX}}, "gameplay --level 1 --seconds 1", {{"SelectedCar", INT_MAX}}},
        // An infinity reads as no fill at all; the win adds its step to that.
        Stored{"FillThatIsNotFinite", {{"FillVal", std::numeric_limits<float>::infinity()}},
               "gameplay --level 1 --seconds 4 --input " + winning(1), {{"FillVal", 12.0}}},
        Stored{"FillAtTheTop", {{"FillVal", 1e6f}}, "gameplay --level 1 --seconds 4 --input " + winning(1),
               {{"FillVal", 1e6}}},
        // Not text: the game reads the default, and the report still prints (the bytes replaced).
        Stored{"UnlockedCarsNotText", {{"UnlockedCars", std::string(13, '\xff')}}, "gameplay --level 1 --seconds 1",
               {{"UnlockedCars", replacementCharacters(13)}}}),
    [](const auto& c) { return std::string(c.param.name); });

// Follows one unreadable string through two commands: the listing must print the default and
// explain itself on stderr, and the running game must show a garage that matches that default.
TEST(Cli, AStringThatIsNotTextNeverAbortsTheTools) {
  const std::string db = scratch("not_text.db");
  fs::remove(db);
  {
    // Held in its own block so that the store is closed before the commands below open the file.
    std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(db);
    ASSERT_TRUE(store->set("UnlockedCars", std::string(13, '\xff')));
  }
  Result list = bayline("prefs list --prefs " + db);
  ASSERT_EQ(list.code, 0) << list.err;
  // The default has 13 characters for 13 cars: a leading 1 for the unlocked first car and twelve
  // zeros.
  EXPECT_EQ(nlohmann::json::parse(list.out)["UnlockedCars"]["value"], "1000000000000") << "what the game reads";
  // Looks for the raw byte. An escaped form such as \xff written out as four plain characters does
  // not match, so it is allowed.
  EXPECT_EQ(list.err.find('\xff'), std::string::npos) << "the line on stderr shows the bytes escaped";
  EXPECT_NE(list.err.find("'UnlockedCars' holds a string that is not UTF-8 text"), std::string::npos) << list.err;
  // The garage reads the default: the first car unlocked and chosen.
  Result run = bayline("run --scene gameplay --level 1 --seconds 1.5 --prefs " + db + " --input " +
                       write("garage_open.json", R"({"actions": [{"at": 0.3, "tap": "GarageButton"}]})"));
  ASSERT_EQ(run.code, 0) << run.err;
  // Both counters grow by the value of a comparison, which is 1 for a match and 0 otherwise.
  int selected = 0, select = 0;
  const auto report = nlohmann::json::parse(run.out);
  for (auto& e : report["ui"]) {
    // Elements without a text, such as plain images, give an empty string here and so match
    // neither label. The comparison is on the whole text, so "SELECTED" is not also counted as
    // "SELECT".
    const std::string text = e.value("text", std::string());
    selected += text == "SELECTED";
    select += text == "SELECT";
  }
  EXPECT_EQ(selected, 1) << "the first car, chosen";
  // A second unlocked car would offer "SELECT", so a count of zero shows that the bad string
  // unlocked nothing beyond the default.
  EXPECT_EQ(select, 0) << "no other car unlocked";
}

// A copy of the game's asset folder with one file changed by `edit`.
fs::path assetsWith(const std::string& name, const std::string& file, const std::function<void(nlohmann::json&)>& edit) {
  // Returns the root of the changed copy, for use with --assets. The game's own folder is only
  // read, so other tests are not affected by the edit.
  const fs::path assets = scratch(name);
  // The copy below is made without an overwrite option and would fail on files that are already
  // there, so an older copy has to go first.
  fs::remove_all(assets);
  fs::copy(BAYLINE_ASSET_DIR, assets, fs::copy_options::recursive);
  nlohmann::json data = nlohmann::json::parse(std::ifstream(assets / file));
  edit(data);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the path is returned and a command reads it.
  std::ofstream(assets / file) << data.dump(1);
  return assets;
}

// A level places the game manager's cars as it is enabled; a car template
// that holds a copy of a level would place cars without end.
TEST(Cli, ACarTemplateThatCopiesALevelIsRefusedByCheckAndByTheGame) {
  // Adds level01 as a child of the first car's template. That level places the car named by the
  // GameManager's _gCar1, which is this same template, and so the loop is closed.
  const fs::path assets = assetsWith("looping_assets", "prefabs/cars/car1.json", [](nlohmann::json& prefab) {
    prefab["root"]["children"].push_back({{"prefab", "levels/level01"}});
  });

  Result check = bayline("check --assets " + assets.string());
  EXPECT_EQ(check.code, 1);
  // The part of the message that check and the game must share. Searching for one string in both
  // outputs keeps the two wordings from drifting apart.
  const std::string said = "copies would make copies without end: prefabs/cars/car1 holds a LevelData (at 'Car1/Level 1') "
                           "that copies prefabs/cars/car1 (the GameManager's _gCar1)";
  // The position is matched in two pieces around the object's index, so the GameManager may move
  // among the scene's objects without breaking the test. It must remain the first component of its
  // object.
  EXPECT_NE(check.out.find((assets / "scenes/gameplay.json").string() + ": $.objects["), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("].components[0].fields._gCar1: " + said), std::string::npos) << check.out;
  // The game refuses the scene the same way, at once, rather than placing cars for ever.
  Result run = bayline("run --scene gameplay --fresh --seconds 1 --assets " + assets.string());
  // Bad game data gives exit code 1, while a bad command line gives 2. The game reports it on
  // stderr, where check lists its findings on stdout.
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
}

// The gameplay scene builds its levels with its game manager: a run of a
// level, and check, refuse the scene without one in the same words.
TEST(Cli, AGameplaySceneWithoutAGameManagerIsRefusedByCheckAsByTheRun) {
  // Takes the GameManager out of wherever it sits and leaves the rest of the scene as it is, so
  // its absence is the one thing left to report.
  const fs::path assets = assetsWith("no_manager_assets", "scenes/gameplay.json", [](nlohmann::json& scene) {
    for (auto& object : scene["objects"]) {
      // Looking up "components" on an object without it would insert a null entry, and that would
      // be a second defect in the scene.
      if (!object.contains("components")) continue;
      auto& comps = object["components"];
      // Goes from the back because erasing shifts the later entries down. Testing before the
      // decrement keeps the unsigned index from wrapping: with 3 components it visits 2, 1 and 0,
      // and with none it does not enter.
      for (std::size_t i = comps.size(); i-- > 0;)
        if (comps[i]["type"] == "GameManager") comps.erase(i);
    }
  });
  // Ends in a newline and is compared for equality below, so it has to be the entire output, with
  // no second finding before or after it.
  const std::string line = (assets / "scenes/gameplay.json").string() +
                           ": $.objects: no object has a GameManager, which builds the levels of the gameplay scene\n";
  Result run = bayline("run --scene gameplay --level 2 --fresh --assets " + assets.string());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, line);
  Result check = bayline("check --assets " + assets.string());
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out, line);
  // Naming the scene file must give the same single line as checking the whole folder, with
  // --assets saying which data the file belongs to.
  Result one = bayline("check " + (assets / "scenes/gameplay.json").string() + " --assets " + assets.string());
  EXPECT_EQ(one.code, 1);
  EXPECT_EQ(one.out, line);
}

// All 5000 actions have a negative time, so there are 5000 errors. The first 20 are listed and one
// closing line counts the remaining 5000 - 20 = 4980.
TEST(Cli, AScriptWithManyErrorsListsTwentyAndCountsTheRest) {
  std::string script = repeated("many_errors.json", R"({"at": -1, "press": [0, 0]})", 5000);
  Result r = bayline("run --scene gameplay --fresh --input " + script);
  EXPECT_EQ(r.code, 2);
  // 20 listed errors and the closing line make 21. The failure message is cut to 2000 characters,
  // so a broken limit does not flood the test log.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 21) << r.err.substr(0, 2000);
  // Indexes start at 0, so the twentieth and last listed action is 19, and 20 must not appear.
  EXPECT_NE(r.err.find(script + ": $.actions[19].at: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("$.actions[20]"), std::string::npos);
  EXPECT_NE(r.err.find(script + ": $: ... and 4,980 more errors\n"), std::string::npos) << r.err;
}

TEST(Cli, RunReportsTheSceneAndIsTheSameTwice) {
  // Mixes both ways to steer: press, move and release in screen pixels, then a drag given by
  // points on the ground. The drag begins after the release, so the two gestures do not overlap.
  std::string script = write("drag.json", R"({"actions": [
      {"at": 0.1, "press": [270, 480]}, {"at": 0.2, "move": [300, 500]}, {"at": 0.3, "release": true},
      {"at": 0.5, "drag": {"ground": [[0, 0], [0, 10]], "seconds": 0.5}}]})");
  auto report = runTwice("run --scene gameplay --level 3 --fresh --seconds 2 --seed 9 --input " + script);
  EXPECT_EQ(report["scene"], "gameplay");
  EXPECT_EQ(report["level"], 3);
  // The game steps 60 times a second, so 2 seconds are 120 frames.
  EXPECT_EQ(report["frames"], 120);
  EXPECT_EQ(report["seconds"], 2.0);
  EXPECT_EQ(report["scene_loads"], 1);
  EXPECT_TRUE(report["log"].is_array());
  // The whole object is compared. A fresh store starts empty, so --level's own entry must be the
  // only one; a default that the game wrote out would appear here and fail.
  EXPECT_EQ(report["prefs"], nlohmann::json({{"SelectedLevel", 3}}));
}

// Every rectangle is [x, y, w, h] of some size, at least partly in the viewport.
void expectOnScreen(const nlohmann::json& report) {
  // Checks for overlap with the 540 x 960 viewport, not for full containment. A rectangle [-50,
  // 10, 60, 20] passes because its right edge is at 10; with x = -60 that edge would be at 0 and
  // it fails.
  for (auto& e : report["ui"]) {
    auto r = e["rect"];
    // A fatal failure in a helper returns from the helper alone. The caller goes on with its own
    // checks.
    ASSERT_EQ(r.size(), 4u) << e.dump();
    EXPECT_GT(r[2].get<double>(), 0) << e.dump();
    EXPECT_GT(r[3].get<double>(), 0) << e.dump();
    EXPECT_LT(r[0].get<double>(), 540) << e.dump();
    EXPECT_LT(r[1].get<double>(), 960) << e.dump();
    EXPECT_GT(r[0].get<double>() + r[2].get<double>(), 0) << e.dump();
    EXPECT_GT(r[1].get<double>() + r[3].get<double>(), 0) << e.dump();
  }
}

TEST(Cli, TheReportShowsTheHeadsUpDisplayAndTheEngineHum) {
  Result r = bayline("run --scene gameplay --level 1 --fresh --seconds 1");
  ASSERT_EQ(r.code, 0) << r.err;
  // The keys keep their order; what the interface shows and sounds come last.
  std::vector<std::string> keys;
  // The plain JSON type sorts its keys, which would hide their order. The ordered type keeps them
  // as printed.
  const auto ordered = nlohmann::ordered_json::parse(r.out);
  for (auto& item : ordered.items()) keys.push_back(item.key());
  // This is an exact list, so a key that is added to the report, removed or moved needs a change
  // here.
  EXPECT_EQ(keys, (std::vector<std::string>{"scene", "level", "seconds", "frames", "scene_loads", "log", "prefs",
                                            "state", "count", "totalcars", "coins", "gm_coins", "selected_level",
                                            "unlocked_levels", "total_keys", "cars", "ui", "sounds"}));
  auto report = runTwice("run --scene gameplay --level 1 --fresh --seconds 1");
  auto ui = shown(report);
  ASSERT_TRUE(ui.count("LevelText")) << report["ui"].dump();
  EXPECT_EQ(ui["LevelText"]["text"], "LEVEL 1");
  // Across the top of the 540 x 960 viewport, centred.
  auto level = ui["LevelText"]["rect"];
  // Heights are measured from the bottom edge, so a value over 800 is near the top of the 960
  // pixel viewport.
  EXPECT_GT(level[1].get<double>(), 800) << level;
  EXPECT_LE(level[1].get<double>() + level[3].get<double>(), 960) << level;
  // The left edge plus half the width is the centre, and 270 is half of 540.
  EXPECT_DOUBLE_EQ(level[0].get<double>() + level[2].get<double>() / 2, 270) << level;
  EXPECT_EQ(ui["LevelText"]["takes_presses"], false);
  EXPECT_EQ(ui["CoinsCount"]["text"], "+0");
  EXPECT_TRUE(ui.count("CoinCounter")) << "an image without a text";
  EXPECT_FALSE(ui["CoinCounter"].contains("text"));
  EXPECT_TRUE(ui.count("Hand") && ui.count("HelpLine")) << "the first level shows the hand and its line";
  EXPECT_FALSE(ui.count("PlayArea")) << "a rectangle that shows nothing";
  // Elements of pages that are closed must be absent from the report, not listed as hidden.
  for (const char* closed : {"LevelFailPage", "RetryButton", "Title"}) EXPECT_FALSE(ui.count(closed)) << closed;
  expectOnScreen(report);
  // No car drives yet, so no engine hums.
  for (auto& s : report["sounds"]) EXPECT_NE(s["clip"], "audio/engine") << s.dump();
  EXPECT_FALSE(shown(runTwice("run --scene gameplay --level 2 --fresh --seconds 1")).count("HelpHand"));
}

// The first car of level 2 drives into the second; the fail page opens 2 s later.
const std::string kCrash = R"({"at": 0.2, "drag": {"ground": [[-4, -10], [-4, -4], [1.5, -9]], "seconds": 0.8}})";

// ---- nothing that takes a press lies under a banner ----

// A page opened through the front door with banners up: how it opens (the
// level, a script, a store with values set), how long to run, and a control
// that must be on screen, so that the case proves its page is open.
struct UnderBanner {
  const char* name;
  int level;
  double seconds;
  std::vector<std::string> actions;  // JSON actions; "win" stands for the level's stored solution
  // Set through the "prefs set" command, so the values must lie in the ranges it accepts.
  std::map<std::string, std::string> prefs;
  const char* control;
};
void PrintTo(const UnderBanner& c, std::ostream* os) { *os << c.name; }
class PageUnderBanners : public ::testing::TestWithParam<UnderBanner> {};

// Rectangles are [x, y, w, h], and two of them meet when they overlap on both axes. The
// comparisons are strict, so touching edges do not count: [0, 0, 100, 50] and [0, 50, 540, 90]
// share the line y = 50 and do not intersect.
bool intersects(const nlohmann::json& a, const nlohmann::json& b) {
  auto v = [](const nlohmann::json& r, int i) { return r[i].get<double>(); };
  return v(a, 0) < v(b, 0) + v(b, 2) && v(b, 0) < v(a, 0) + v(a, 2) && v(a, 1) < v(b, 1) + v(b, 3) &&
         v(b, 1) < v(a, 1) + v(a, 3);
}

// Opens the row's page with the ad network filling its requests, splits the reported elements into
// banners and controls, and compares the two groups pairwise.
TEST_P(PageUnderBanners, NoControlThatTakesPressesLiesUnderABanner) {
  const UnderBanner& c = GetParam();
  // A case without preferences runs on a fresh store. The others get a file of their own, filled
  // before the game starts.
  std::string store = "--fresh";
  if (!c.prefs.empty()) {
    const std::string path = scratch(std::string("banners-") + c.name + ".db");
    fs::remove(path);
    for (const auto& [key, value] : c.prefs) ASSERT_EQ(bayline("prefs set " + key + " " + value + " --prefs " + path).code, 0);
    store = "--prefs " + path;
  }
  // Steps are kept in the order of the row. The word "win" is replaced by the level's whole stored
  // solution, and anything else is taken as the JSON text of one action.
  nlohmann::json actions = nlohmann::json::array();
  std::ifstream in(BAYLINE_TEST_DATA "/solutions.json");
  const auto solutions = nlohmann::json::parse(in)["levels"];
  for (const std::string& a : c.actions)
    if (a == "win")
      for (const auto& step : solutions[std::to_string(c.level)]) actions.push_back(step);
    else
      actions.push_back(nlohmann::json::parse(a));
  const std::string script = write(std::string("banners-") + c.name + ".json", nlohmann::json({{"actions", actions}}).dump());
  char seconds[32];
  // The %g format writes whole numbers without a fraction, so 9 becomes "9".
  std::snprintf(seconds, sizeof seconds, "%g", c.seconds);
  Result r = bayline("run --scene gameplay --ads fill --level " + std::to_string(c.level) + " " + store + " --seconds " +
                     seconds + " --input " + script);
  ASSERT_EQ(r.code, 0) << r.err;
  const auto report = nlohmann::json::parse(r.out);
  std::vector<nlohmann::json> banners, controls;
  for (const auto& e : report["ui"]) {
    // An element goes into one group at most. Banners are recognised by name, and what remains
    // counts as a control if it takes presses and does not fill the viewport exactly; the rest is
    // left out.
    const std::string name = e["name"];
    if (name == "AdBanner" || name == "AdRectangle")
      banners.push_back(e);
    else if (e["takes_presses"] == true && e["rect"] != nlohmann::json({0.0, 0.0, 540.0, 960.0}))
      controls.push_back(e);  // a page's full-screen backdrop only keeps presses from what lies below it
  }
  // Without this the loop at the end could pass with nothing to compare. The check for the row's
  // control serves the same end for the other group.
  ASSERT_EQ(banners.size(), 2u) << "the top and the bottom banner are up: " << report["ui"].dump();
  ASSERT_TRUE(std::any_of(controls.begin(), controls.end(), [&](const auto& e) { return e["name"] == c.control; }))
      << c.control << " is not on screen: " << report["ui"].dump();
  for (const auto& e : controls)
    for (const auto& b : banners)
      EXPECT_FALSE(intersects(e["rect"], b["rect"])) << e["name"] << " " << e["rect"] << " lies under the banner at "
                                                     << b["rect"];
}

const std::string kWin = "win";
// Taps are spaced to let a page appear before the next one is needed: the privacy notice taps its
// first button at 0.3 s, the second at 1.5 s, and the report is taken at 3 s. The control named
// last must be visible at that moment, so a change in timing shows up as a missing control.
INSTANTIATE_TEST_SUITE_P(
    Table, PageUnderBanners,
    ::testing::Values(
        UnderBanner{"HeadsUp", 1, 1, {}, {}, "HintButton"},
        UnderBanner{"Settings", 1, 2, {R"({"at": 0.3, "tap": "SettingsButton"})"}, {}, "PrivacyButton"},
        UnderBanner{"PrivacyNotice", 1, 3,
                    {R"({"at": 0.3, "tap": "SettingsButton"})", R"({"at": 1.5, "tap": "PrivacyButton"})"}, {},
                    "CloseButton"},
        UnderBanner{"Garage", 1, 2, {R"({"at": 0.3, "tap": "GarageButton"})"}, {}, "Car13"},
        UnderBanner{"LevelSelect", 1, 2, {R"({"at": 0.3, "tap": "LevelSelectButton"})"}, {}, "NextPage"},
        // Level 2's car crashes; reached from level 1, it may be skipped.
        UnderBanner{"LevelFail", 2, 6, {kCrash}, {{"UnlockedLevels", "2"}}, "SkipButton"},
        UnderBanner{"LevelComplete", 1, 9, {kWin}, {}, "Btn_NextLevel"},
        // Level 6's solution picks up road coins: their page comes first.
        UnderBanner{"RoadCoins", 6, 9, {kWin}, {}, "Btn_Claim"},
        // Level 10 offers a new car.
        UnderBanner{"NewCar", 10, 9, {kWin}, {}, "Btn_Continue"},
        // A full fill bar opens the chest room; three openings bring up the offer of three more.
        UnderBanner{"ChestRoom", 1, 8, {kWin}, {{"FillVal", "100"}}, "Chest9"},
        UnderBanner{"ChestRoomMoreChests", 1, 13,
                    {kWin, R"({"at": 8, "tap": "Chest1"})", R"({"at": 9, "tap": "Chest2"})", R"({"at": 10, "tap": "Chest3"})"},
                    {{"FillVal", "100"}}, "MoreButton"}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(Cli, TheFailPagesSkipButtonPlaysTheNextLevelOnceTheRewardedAdHasPlayed) {
  // Level 1's car stops short of its bay; the fail page opens 2 s later.
  std::string script = write("skip.json", R"({"actions": [{"at": 0.2, "drag": {"ground": [[0, -10], [0, 0]], "seconds": 0.8}}, )"
                                          R"({"at": 5, "tap": "SkipButton"}]})");
  // The network has a rewarded ad loaded by then; headless it plays to its end (10 s).
  auto waiting = runTwice("run --scene gameplay --level 1 --fresh --ads fill --seconds 12 --input " + script);
  // The tap comes at 5 s and the ad lasts 10 s, so at 12 s it is still playing. The level is still
  // failed and the pending reward is recorded as 1.
  EXPECT_EQ(waiting["state"], "LF");
  EXPECT_EQ(waiting["prefs"]["RewardCallback"], 1) << "the skip waits for the ad";
  // By 17 s the ad, which ends around 15 s, is over. The flag is back at 0 and the next level is
  // both unlocked and on screen.
  auto skipped = runTwice("run --scene gameplay --level 1 --fresh --ads fill --seconds 17 --input " + script);
  EXPECT_EQ(skipped["selected_level"], 2);
  EXPECT_EQ(skipped["unlocked_levels"], 2);
  EXPECT_EQ(skipped["prefs"]["RewardCallback"], 0);
  EXPECT_EQ(skipped["prefs"]["CC"], 150);
  EXPECT_EQ(shown(skipped)["LevelText"]["text"], "LEVEL 2");
}

TEST(Cli, TappingTheFailPagesRetryButtonReloadsTheLevel) {
  std::string script = write("retry.json", R"({"actions": [)" + kCrash + R"(, {"at": 5, "tap": "RetryButton"}]})");
  // Stops a tenth of a second before the tap at 5 s, so the same script shows the open fail page
  // here and its effect in the longer run below.
  auto failed = runTwice("run --scene gameplay --level 2 --fresh --seconds 4.9 --input " + script);
  EXPECT_EQ(failed["state"], "LF");
  auto page = shown(failed);
  ASSERT_TRUE(page.count("RetryButton")) << failed["ui"].dump();
  EXPECT_EQ(page["RetryButton"]["takes_presses"], true);
  EXPECT_EQ(page["RetryText"]["text"], "RETRY");
  EXPECT_TRUE(page.count("LevelFailPage"));
  expectOnScreen(failed);

  auto retried = runTwice("run --scene gameplay --level 2 --fresh --seconds 6 --input " + script);
  // One load for the start and one for the retry.
  EXPECT_EQ(retried["scene_loads"], 2);
  EXPECT_EQ(retried["state"], "GamePlay");
  EXPECT_EQ(retried["level"], 2);
  EXPECT_EQ(retried["selected_level"], 2) << "the same level again";
  EXPECT_FALSE(shown(retried).count("RetryButton"));
  EXPECT_EQ(shown(retried)["LevelText"]["text"], "LEVEL 2");
  // The touch picks the car, the drawing ticks, the engine hums once the car drives (after the
  // release at frame 60) and the reloaded level is quiet until it is drawn again.
  std::vector<int> hums, picks, ticks;
  // Collects the frames in which three sounds start. The engine is limited to Car1 as its source,
  // while the pick and drawing sounds are taken from any source.
  for (auto& s : retried["sounds"]) {
    if (s["clip"] == "audio/engine" && s["source"] == "Car1") hums.push_back(s["frame"]);
    if (s["clip"] == "audio/pick") picks.push_back(s["frame"]);
    if (s["clip"] == "audio/draw") ticks.push_back(s["frame"]);
  }
  // These fatal checks also guard the indexing below: picks, ticks and hums must have entries
  // before their first and last ones are read.
  ASSERT_EQ(picks.size(), 1u) << retried["sounds"].dump();
  EXPECT_GE(ticks.size(), 2u) << "a tick every few units of path";
  ASSERT_EQ(hums.size(), 1u) << retried["sounds"].dump();
  EXPECT_LT(picks[0], ticks.front());
  // Together with the line above this fixes the order: pick, first tick, last tick, engine. The
  // drag starts at 0.2 s and lasts 0.8 s, so the release is at 1.0 s, which is frame 60.
  EXPECT_GT(hums[0], ticks.back());
  EXPECT_LT(hums[0], 80) << "the engine starts with the drive, before the crash";
  // The level's own track (level 2 is on snow) plays on over the retry.
  std::vector<int> music;
  for (auto& s : retried["sounds"])
    if (s["source"] == "PlayBG") {
      EXPECT_EQ(s["clip"], "audio/music_snow");
      music.push_back(s["frame"]);
    }
  // A single start at frame 1 means that the second load neither stopped and restarted the track
  // nor started another from the same source.
  EXPECT_EQ(music, std::vector<int>{1}) << retried["sounds"].dump();
}

// From the splash, whatever the network answers, the game goes on at 12 s;
// a start past the splash has ads only when a mode is given.
TEST(Cli, TheAdsModeChangesTheLogButNotTheWayIntoTheGame) {
  auto texts = [](const nlohmann::json& report) {
    std::vector<std::string> out;
    for (auto& line : report["log"]) out.push_back(line["text"]);
    return out;
  };
  // Counts lines that equal the text exactly. Comparing the count with 1 therefore also catches a
  // message that is logged twice.
  auto has = [](const std::vector<std::string>& lines, const std::string& text) {
    return std::count(lines.begin(), lines.end(), text);
  };
  for (const char* mode : {"nofill", "off"}) {
    SCOPED_TRACE(mode);
    // Runs 1 s past the 12 s mark, so the change of scene has happened and the second load can be
    // counted.
    auto report = runTwice(std::string("run --scene splash --fresh --seconds 13 --ads ") + mode);
    EXPECT_EQ(report["scene"], "gameplay");
    EXPECT_EQ(report["scene_loads"], 2);
    const auto lines = texts(report);
    // The two modes differ just in the reason given. The mode is compared as a std::string because
    // comparing two character pointers would compare addresses.
    EXPECT_EQ(has(lines, "App open ad failed to load with error: " +
                             std::string(mode == std::string("off") ? "Network error: the device has no connection."
                                                                    : "No fill: the network has no ad for this request.")),
              1);
    EXPECT_EQ(has(lines, "App open ad opened."), 0);
    EXPECT_EQ(report["prefs"]["sessioncount"], 1);
  }
  EXPECT_EQ(has(texts(runTwice("run --scene gameplay --level 2 --fresh --seconds 1 --ads fill")), "Requesting App Open ad."), 1);
  EXPECT_EQ(has(texts(runTwice("run --scene gameplay --level 2 --fresh --seconds 1")), "Requesting App Open ad."), 0);
}

TEST(Cli, ATapOnANameNoActiveElementHasFailsTheRunAndListsTheNames) {
  // Too early: the fail page is not open yet, so its button is not there.
  std::string script = write("tap_early.json", R"({"actions": [)" + kCrash + R"(, {"at": 1, "tap": "RetryButton"}]})");
  Result r = bayline("run --scene gameplay --level 2 --fresh --seconds 2 --input " + script);
  EXPECT_EQ(r.code, 1);
  // Stderr holds the summary alone. The details of the failed tap are in the log inside the
  // report, and they are checked below.
  EXPECT_EQ(r.err, "bayline run: 1 input script action could not be carried out (see the log)\n");
  auto report = nlohmann::json::parse(r.out);  // the report is still there
  EXPECT_EQ(report["scene_loads"], 1);
  std::vector<std::string> errors;
  // Other errors may be in the log, so the lines are narrowed down to those of level "error" that
  // mention a tap.
  for (auto& line : report["log"])
    if (line["level"] == "error" && line["text"].get<std::string>().find(".tap") != std::string::npos)
      errors.push_back(line["text"]);
  ASSERT_EQ(errors.size(), 1u) << report["log"].dump();
  // The crash drag is action 0, so the tap is action 1. The text stops where the list of names
  // begins, because that list depends on the scene.
  const std::string want = script + ": $.actions[1].tap: no active interface element is named 'RetryButton' at 1 s; "
                                    "the active ones are: ";
  EXPECT_EQ(errors[0].substr(0, want.size()), want) << errors[0];
  for (const char* there : {"LevelText", "CoinsCount", "PlayArea"})
    EXPECT_NE(errors[0].find(there), std::string::npos) << there << " in " << errors[0];
  // The search starts behind the fixed part, which itself contains the name 'RetryButton' and
  // would otherwise match.
  EXPECT_EQ(errors[0].find("Retry", want.size()), std::string::npos) << "the closed page's elements are not active";
}

TEST(Cli, AShotWhoseTapFindsNothingSaysSoAndFails) {
  std::string script = write("shot_tap.json", R"({"actions": [{"at": 0.2, "tap": "NoSuchButton"}]})");
  const std::string out = scratch("tap.png");
  Result r = bayline("shot --scene gameplay --level 1 --seconds 0.5 --input " + script + " --out " + out);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("$.actions[0].tap: no active interface element is named 'NoSuchButton'"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(out)) << "the picture still shows where the script went wrong";
}

TEST(Cli, AShotPlaysOnAGivenStoreAndRefusesAFolder) {
  const std::string db = scratch("shot.db");
  fs::remove(db);
  // Drags the car of level 1 in a straight line from z = -10 to z = 16, which wins the level. The
  // next level is then unlocked in the given store, and the prefs command below reads it from
  // there.
  std::string script = write("shot_win.json", R"({"actions": [{"at": 0.2, "drag": {"ground": [[0, -10], [0, 16]], "seconds": 1.0}}]})");
  Result r = bayline("shot --scene gameplay --level 1 --seconds 5 --input " + script + " --prefs " + db + " --out " + scratch("win.png"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(bayline("prefs get UnlockedLevels --prefs " + db).out, "2\n") << "the won level unlocked the next in that store";
  Result dir = bayline("shot --scene gameplay --seconds 0 --prefs " + fs::temp_directory_path().string() + " --out " + scratch("d.png"));
  // A store that cannot be used gives exit code 1. Code 2 is kept for a command line that is wrong
  // in itself.
  EXPECT_EQ(dir.code, 1);
  EXPECT_NE(dir.err.find("is a directory, not a store file"), std::string::npos) << dir.err;
}

TEST(Cli, PrefsSurviveBetweenRunsOfTheProgram) {
  std::string db = scratch("player.db");
  fs::remove(db);
  ASSERT_EQ(bayline("prefs set TotalCoins 7 --prefs " + db).code, 0);
  // The option is accepted before the word "set" as well as at the end of the line.
  ASSERT_EQ(bayline("prefs --prefs " + db + " set SoundStatus 0.5").code, 0);
  // The key ends in a blank, so it has to be quoted for the shell to pass it on whole.
  ASSERT_EQ(bayline("prefs set 'Coins - ' 4 --prefs " + db).code, 0);
  EXPECT_EQ(bayline("prefs get TotalCoins --prefs " + db).out, "7\n");
  EXPECT_EQ(bayline("prefs get SoundStatus --prefs " + db).out, "0.5\n");
  EXPECT_EQ(bayline("prefs get UnlockedCars --prefs " + db).out, "1000000000000\n") << "the default when absent";
  auto list = nlohmann::json::parse(bayline("prefs list --prefs " + db).out);
  EXPECT_EQ(list["Coins - "]["value"], 4);
  EXPECT_EQ(list["TotalKeys"]["set"], false);
  Result run = bayline("run --scene gameplay --seconds 0.1 --level 2 --prefs " + db);
  ASSERT_EQ(run.code, 0) << run.err;
  auto prefs = nlohmann::json::parse(run.out)["prefs"];
  // Compares the entire object: the three values set by hand have survived and --level has added
  // the fourth. Keys that were never set do not appear. The value 0.5 is exact in binary, so
  // comparing it for equality is sound.
  EXPECT_EQ(prefs, nlohmann::json({{"SelectedLevel", 2}, {"TotalCoins", 7}, {"SoundStatus", 0.5}, {"Coins - ", 4}}));
  ASSERT_EQ(bayline("prefs reset --prefs " + db).code, 0);
  EXPECT_EQ(bayline("prefs get TotalCoins --prefs " + db).out, "0\n");
}

TEST(Cli, DamagedStoreIsReportedOnStderrAndTheValueStillPrints) {
  std::string db = write("damaged.db", "definitely not sqlite");
  Result r = bayline("prefs get SelectedLevel --prefs " + db);
  // Damage to the store is not fatal: the command prints the default level 1 and exits with 0, and
  // the warning goes to stderr so that stdout stays usable for a script.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;
}

TEST(Cli, CheckPassesOnTheAssetsAndFindsABrokenCopy) {
  Result clean = bayline("check");
  EXPECT_EQ(clean.code, 0) << clean.out << clean.err;
  // Check is silent when it finds nothing, so a script may test the output as well as the exit
  // code.
  EXPECT_TRUE(clean.out.empty()) << clean.out;

  std::ifstream in(std::string(BAYLINE_ASSET_DIR) + "/scenes/gameplay.json");
  auto scene = nlohmann::json::parse(in);
  // Plants two errors of different kinds, a field value of the wrong type in object 0 and an
  // unknown key in object 1. The full comparison below fixes their order: the unknown key comes
  // first although its object is second.
  scene["objects"][0]["components"][0]["fields"]["fieldOfView"] = "wide";
  scene["objects"][1]["size"] = 3;
  std::string broken = write("gameplay_broken.json", scene.dump(2));
  Result bad = bayline("check " + broken);
  EXPECT_EQ(bad.code, 1);
  // Shape errors come from the first pass, field values from the second.
  EXPECT_EQ(bad.out, broken + ": $.objects[1].size: unknown key 'size'; expected one of: id, name, tag, active, "
                              "position, euler, scale, components, children\n" +
                         broken + ": $.objects[0].components[0].fields.fieldOfView: expected a number, found a string \"wide\"\n");
}

}  // namespace

namespace {

TEST(Cli, ADragPlannedFromDescribeWinsAndRunsTheSameTwice) {
  Result d = bayline("describe --level 3");
  ASSERT_EQ(d.code, 0) << d.err;
  auto layout = nlohmann::json::parse(d.out);
  for (const char* key : {"camera", "cars", "bays", "end_markers", "coins", "keys", "obstacles", "ground"})
    EXPECT_TRUE(layout.contains(key)) << key;
  EXPECT_EQ(layout["camera"]["viewport"], nlohmann::json({540, 960}));
  ASSERT_EQ(layout["cars"].size(), 3u);
  ASSERT_EQ(layout["bays"].size(), 3u);
  EXPECT_EQ(layout["cars"][0]["class"], "Car1");
  EXPECT_EQ(layout["cars"][0]["size"], nlohmann::json({2.0, 1.0, 4.0}));
  // Each car to its own end marker, through the middle of its bay, one after the other.
  nlohmann::json actions = nlohmann::json::array();
  // Drags start at 0.2, 1.5 and 2.8 s. A drag takes 1.0 s, so 0.3 s pass before the next, and the
  // last ends at 3.8 s, leaving 2.2 s of the 6 s run for the cars to arrive.
  double at = 0.2;
  for (auto& car : layout["cars"]) {
    std::string tag = car["tag"];
    // Drops the first three characters of the tag and keeps the rest as the car's number. A tag
    // "Car2" gives "Car2Endpos".
    std::string marker = "Car" + tag.substr(3) + "Endpos";
    for (auto& m : layout["end_markers"])
      if (m["tag"] == marker) {
        // The ground is the x-z plane, so index 1, the height, is left out. The inner lists start
        // with numbers, not strings, and so the JSON library builds an array of points and not an
        // object.
        nlohmann::json ground = {{car["position"][0], car["position"][2]}, {m["centre"][0], m["centre"][2]}};
        actions.push_back({{"at", at}, {"drag", {{"ground", ground}, {"seconds", 1.0}}}});
      }
    at += 1.3;
  }
  std::string script = write("planned.json", nlohmann::json({{"actions", actions}}).dump());
  auto report = runTwice("run --scene gameplay --level 3 --fresh --seconds 6 --seed 4 --input " + script);
  EXPECT_EQ(report["state"], "LC");
  EXPECT_EQ(report["count"], 3);
  EXPECT_EQ(report["totalcars"], 3);
  // A fresh store has level 1 as its highest unlocked level, so winning level 3 must not change
  // the count.
  EXPECT_EQ(report["unlocked_levels"], 1) << "only completing the highest unlocked level unlocks the next";
  for (auto& car : report["cars"]) EXPECT_TRUE(car["parked"]) << car.dump();
}

}  // namespace

namespace {

// What `prefs get` shows of a stored value: what the game reads. A value of
// another type than its key's (written by an older build, or by hand) reads
// as the default, and stderr says so; the delete-only key has no value.
struct Shown {
  const char* name;
  std::string key;
  // With no value the store file is not created at all, so the case also covers reading from a
  // store that does not exist.
  std::optional<bl::PrefValue> stored;  // written straight into the file first
  std::string out;
  std::string err;  // part of stderr; empty when stderr must be empty
};
void PrintTo(const Shown& s, std::ostream* os) { *os << s.name; }

class PrefsGet : public ::testing::TestWithParam<Shown> {};

// Stores the row's value, asks for it with "prefs get", and compares the printed value in full.
// The exit code is 0 even for a value of the wrong type, because the default is still an answer.
TEST_P(PrefsGet, ShowsWhatTheGameReads) {
  const Shown& c = GetParam();
  std::string db = scratch(std::string("shown_") + c.name + ".db");
  fs::remove(db);
  if (c.stored) {
    std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(db);
    ASSERT_TRUE(store->set(c.key, *c.stored)) << store->error();
  }
  Result r = bayline("prefs get '" + c.key + "' --prefs " + db);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, c.out);
  if (c.err.empty())
    EXPECT_EQ(r.err, "");
  else
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  // An upper limit that holds for both kinds of row: a stored string with a newline in it must not
  // split the message into two lines.
  EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Floats print with a fraction even when whole, as in "1.0", while ints print bare. The range
// checks of "prefs set" do not apply to reading: SelectedCar at INT_MIN has the right type, so it
// is printed as it is and nothing is said on stderr.
INSTANTIATE_TEST_SUITE_P(
    Table, PrefsGet,
    ::testing::Values(
        Shown{"IntOfItsType", "TotalCoins", bl::PrefValue(5), "5\n", ""},
        Shown{"IntStoredAsAFloat", "TotalCoins", bl::PrefValue(2.5f), "0\n",
              "bayline prefs: 'TotalCoins' is stored as a float (2.5), not an int; the game reads the default 0\n"},
        Shown{"IntStoredAsAString", "SelectedLevel", bl::PrefValue(std::string("3")), "1\n",
              "'SelectedLevel' is stored as a string (3), not an int; the game reads the default 1"},
        Shown{"FloatStoredAsAnInt", "SoundStatus", bl::PrefValue(0), "1.0\n",
              "'SoundStatus' is stored as an int (0), not a float; the game reads the default 1.0"},
        Shown{"StringStoredAsAnInt", "UnlockedCars", bl::PrefValue(7), "1000000000000\n",
              "'UnlockedCars' is stored as an int (7), not a string; the game reads the default 1000000000000"},
        // Bytes that are not text, and a float that is not finite, are no values the game stores.
        Shown{"StringNotText", "UnlockedCars", bl::PrefValue(std::string(13, '\xff')), "1000000000000\n",
              "bayline prefs: 'UnlockedCars' holds a string that is not UTF-8 text "
              "(\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff); the game reads the default "
              "1000000000000\n"},
        Shown{"StringOfAControlCharacter", "SelectedLevel", bl::PrefValue(std::string("2\n")), "1\n",
              "'SelectedLevel' is stored as a string (2\\x0a), not an int"},
        Shown{"FloatNotFinite", "FillVal", bl::PrefValue(std::numeric_limits<float>::infinity()), "0.0\n",
              "bayline prefs: 'FillVal' holds a float that is not finite (inf); the game reads the default 0.0\n"},
        Shown{"IntAtTheBottom", "SelectedCar", bl::PrefValue(INT_MIN), "-2147483648\n", ""},
        Shown{"DeleteOnlyKeyAbsent", "ADSFirstCall", std::nullopt, "",
              "bayline prefs: 'ADSFirstCall' has no value: the game only ever deletes it\n"},
        Shown{"DeleteOnlyKeyStored", "ADSFirstCall", bl::PrefValue(1), "",
              "has no value: the game only ever deletes it (the store holds one, which nothing reads)"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Cli, PrefsListShowsWhatTheGameReads) {
  std::string db = scratch("list_shown.db");
  fs::remove(db);
  {
    std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(db);
    // The stored type follows the C++ literal: 2.5f makes a float, which is wrong for this key,
    // and 4 makes an int, which is right.
    ASSERT_TRUE(store->set("TotalCoins", 2.5f));
    ASSERT_TRUE(store->set("TotalKeys", 4));
  }
  Result r = bayline("prefs list --prefs " + db);
  ASSERT_EQ(r.code, 0) << r.err;
  auto list = nlohmann::json::parse(r.out);
  EXPECT_TRUE(list["ADSFirstCall"]["value"].is_null()) << list["ADSFirstCall"];
  EXPECT_EQ(list["ADSFirstCall"]["set"], false);
  EXPECT_EQ(list["TotalCoins"]["value"], 0) << "the default, as the game reads it";
  // A value of the wrong type still counts as set, so the flag and the shown default together tell
  // that the file holds something that the game does not use.
  EXPECT_EQ(list["TotalCoins"]["set"], true);
  EXPECT_EQ(list["TotalKeys"]["value"], 4);
  // The whole of stderr is compared, so neither the keys that are absent nor the delete-only key
  // may add a line to a listing.
  EXPECT_EQ(r.err, "bayline prefs: 'TotalCoins' is stored as a float (2.5), not an int; the game reads the default 0\n");
}

}  // namespace

namespace {

// What a command says when its store or its output cannot be used: the exit
// code, the one line on stderr, and that nothing is made where it must not be.
struct Outcome {
  const char* name;
  Args args;
  int code;
  std::string out;          // exactly, when not empty
  std::string err;          // part of the one line on stderr; empty: stderr stays empty
  // Removed before the command and looked for afterwards, so a row must name a path that belongs
  // to this test alone.
  std::string absent = "";  // a path the command must not make
};
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

class StoreAndOutput : public ::testing::TestWithParam<Outcome> {};

TEST_P(StoreAndOutput, ExitWithOneLineThatNamesTheFile) {
  const Outcome& c = GetParam();
  // Clears what an earlier run may have left, so that a path found at the end was made by this
  // command.
  if (!c.absent.empty()) fs::remove_all(c.absent);
  Result r = bayline(c.args.make());
  EXPECT_EQ(r.code, c.code) << r.err;
  if (!c.out.empty()) {
    EXPECT_EQ(r.out, c.out);
  }
  // An empty text demands silence and is not a search that matches anything, so the two cases need
  // separate checks.
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  if (!c.absent.empty()) {
    EXPECT_FALSE(fs::exists(c.absent)) << c.absent;
  }
}

// On Linux a write to /dev/full fails with "No space left on device", which gives a write error
// without filling a disk. The name :memory: would make SQLite open a database that vanishes on
// closing, so the commands refuse it. In the row with "/deeper/prefs.db" the outermost missing
// folder is checked, so creating any folder on the way would be noticed.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreAndOutput,
    ::testing::Values(
        Outcome{"ShotOntoAFullDevice", "shot --scene gameplay --level 1 --seconds 0 --out /dev/full", 1, "",
                "bayline shot: cannot write /dev/full: No space left on device"},
        Outcome{"ShotOnAStoreNamedMemory", "shot --scene gameplay --seconds 0 --prefs :memory: --out " + scratch("m.png"),
                1, "", "bayline shot: preference store :memory: is not a file"},
        Outcome{"PrefsSetOnAStoreNamedMemory", "prefs set TotalCoins 3 --prefs :memory:", 1, "",
                "bayline prefs: preference store :memory: is not a file"},
        Outcome{"PrefsGetOnAMissingStoreMakesNothing", "prefs get TotalCoins --prefs " + scratch("none") + "/deeper/prefs.db",
                0, "0\n", "", scratch("none")},
        Outcome{"PrefsListOnAMissingStoreMakesNothing",
                lazy([] { return "prefs list --prefs " + scratch("nolist") + "/prefs.db"; }), 0, "", "",
                scratch("nolist")},
        Outcome{"PrefsGetOnAMissingFileMakesNoFile", "prefs get SelectedLevel --prefs " + scratch("absent.db"), 0, "1\n",
                "", scratch("absent.db")}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
