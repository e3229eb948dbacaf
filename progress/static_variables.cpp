/*
 * Gives each saved value of the game a fixed key in bl::Prefs, with a getter that supplies the
 * default and a setter that stores what it is handed. Nothing is cached between calls, so the
 * store is the one shared state, and unusable floats and strings are filtered on reading rather
 * than on writing. The second half describes the same keys as PrefKey rows: a table built once,
 * which allPrefKeys copies and extends with one row per level. Defaults stand both in the getters
 * and in that table, so a change to one must be made in the other.
 */
#include "progress/static_variables.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

using bl::Prefs;

namespace {
// Keys are used exactly as written, trailing blanks included.
constexpr const char* kSelectedLevel = "SelectedLevel";
constexpr const char* kUnlockedLevels = "UnlockedLevels";
constexpr const char* kTotalCoins = "TotalCoins";
constexpr const char* kTotalKeys = "TotalKeys";
constexpr const char* kSelectedCar = "SelectedCar";
constexpr const char* kUnlockedCars = "UnlockedCars";
constexpr const char* kSoundStatus = "SoundStatus";
constexpr const char* kMusicStatus = "MusicStatus";
constexpr const char* kVibrationStatus = "VibrationStatus";
constexpr const char* kCollectedCoins = "CollectedCoins";
constexpr const char* kHighestLevel = "HighestLevel";
// Also fixes the number of cars, since carCount() measures this string: 13 characters, the first
// car open and the other twelve locked.
constexpr const char* kDefaultUnlockedCars = "1000000000000";
constexpr const char* kFillVal = "FillVal";
constexpr const char* kOpentimes = "Opentimes";
constexpr const char* kLevelCoins = "Coins - ";
constexpr const char* kLevelCounter = "LEVEL - ";
constexpr const char* kRewardCallback = "RewardCallback";
constexpr const char* kSessionCount = "sessioncount";
constexpr const char* kRateClick = "Rateclick";
constexpr const char* kRewardUnits = "CC";
constexpr const char* kAdsFirstCall = "ADSFirstCall";
constexpr const char* kPlaySeconds = "PlaySeconds";
constexpr const char* kOnce = "once";
constexpr const char* kLevelFailAds = "Levelfailads";
// The level number is appended straight after the trailing blank, see bestStarsKey.
constexpr const char* kBestStarsPrefix = "BestStars - ";
}  // namespace

int StaticVariables::_iSelectedLevel() { return Prefs::getInt(kSelectedLevel, 1); }
void StaticVariables::_iSelectedLevel(int v) { Prefs::setInt(kSelectedLevel, v); }
int StaticVariables::_iUnlockedLevels() { return Prefs::getInt(kUnlockedLevels, 1); }
// Lowering the unlocked level leaves the highest one alone: after 12 and then 1, UnlockedLevels
// holds 1 and HighestLevel still 12.
void StaticVariables::_iUnlockedLevels(int v) {
  Prefs::setInt(kUnlockedLevels, v);
  if (v > Prefs::getInt(kHighestLevel, 1)) Prefs::setInt(kHighestLevel, v);
}
// Taking the larger of the two covers a store where HighestLevel is absent or behind: with
// UnlockedLevels at 8 and no HighestLevel, max(1, 8) gives 8.
int StaticVariables::_iHighestLevel() { return std::max(Prefs::getInt(kHighestLevel, 1), _iUnlockedLevels()); }
int StaticVariables::_iTotalCoins() { return Prefs::getInt(kTotalCoins, 0); }
void StaticVariables::_iTotalCoins(int v) { Prefs::setInt(kTotalCoins, v); }
int StaticVariables::_iTotalKeys() { return Prefs::getInt(kTotalKeys, 0); }
void StaticVariables::_iTotalKeys(int v) { Prefs::setInt(kTotalKeys, v); }
int StaticVariables::_iSelectedCar() { return Prefs::getInt(kSelectedCar, 1); }
void StaticVariables::_iSelectedCar(int v) { Prefs::setInt(kSelectedCar, v); }
std::string StaticVariables::_sUnlockedCars() {
  // Bytes that are not text were never written by the game: the default, as for a wrong type.
  std::string v = Prefs::getString(kUnlockedCars, kDefaultUnlockedCars);
  // Checks the encoding alone. An empty string, or one of another length or with other characters,
  // is still returned as stored; isUnlockedCarsText is the stricter test.
  return isText(v) ? v : kDefaultUnlockedCars;
}
void StaticVariables::_sUnlockedCars(const std::string& v) { Prefs::setString(kUnlockedCars, v); }
namespace {
// A float the game could have stored: an infinity or a NaN (from a file
// written by hand) reads as the default, as a value of another type does.
float readFloat(const char* key, float absent) {
  // `absent` serves twice, for a missing key and for a value that is not finite: a NaN under
  // SoundStatus reads as 1, under FillVal as 0. Finite values pass through without a range check.
  const float v = Prefs::getFloat(key, absent);
  return std::isfinite(v) ? v : absent;
}
}  // namespace

float StaticVariables::_fSoundStatus() { return readFloat(kSoundStatus, 1); }
void StaticVariables::_fSoundStatus(float v) { Prefs::setFloat(kSoundStatus, v); }
float StaticVariables::_fMusicStatus() { return readFloat(kMusicStatus, 1); }
void StaticVariables::_fMusicStatus(float v) { Prefs::setFloat(kMusicStatus, v); }
float StaticVariables::_fVibrationStatus() { return readFloat(kVibrationStatus, 1); }
void StaticVariables::_fVibrationStatus(float v) { Prefs::setFloat(kVibrationStatus, v); }
int StaticVariables::_iCollectedCoins() { return Prefs::getInt(kCollectedCoins, 0); }
void StaticVariables::_iCollectedCoins(int v) { Prefs::setInt(kCollectedCoins, v); }

namespace {
// Level 7 gives "BestStars - 7". The accessors and the key table both build the name here, so they
// cannot drift apart.
std::string bestStarsKey(int level) { return kBestStarsPrefix + std::to_string(level); }
}  // namespace

int StaticVariables::_iBestStars(int level) { return Prefs::getInt(bestStarsKey(level), 0); }
void StaticVariables::_iBestStars(int level, int stars) { Prefs::setInt(bestStarsKey(level), stars); }

float StaticVariables::_fFillVal() { return readFloat(kFillVal, 0); }
void StaticVariables::_fFillVal(float v) { Prefs::setFloat(kFillVal, v); }
// A missing key means a full set of openings, while a stored 0 stays 0.
int StaticVariables::_iOpentimes() { return Prefs::getInt(kOpentimes, kChestOpenings); }
void StaticVariables::_iOpentimes(int v) { Prefs::setInt(kOpentimes, v); }
int StaticVariables::_iLevelCoinsStart() { return Prefs::getInt(kLevelCoins, 0); }
int StaticVariables::_iLevelCounter() { return Prefs::getInt(kLevelCounter, 1); }
// The plain getter cannot tell a counter never written from one stored as 1; here the caller picks
// the value that stands for the first case.
int StaticVariables::_iLevelCounterOr(int absent) { return Prefs::getInt(kLevelCounter, absent); }
void StaticVariables::_iLevelCounter(int v) { Prefs::setInt(kLevelCounter, v); }
// The flags are kept as ints, and exactly 1 means true: a stored 2 reads as false.
bool StaticVariables::_bSkipWaiting() { return Prefs::getInt(kRewardCallback, 0) == 1; }
void StaticVariables::_bSkipWaiting(bool v) { Prefs::setInt(kRewardCallback, v ? 1 : 0); }
int StaticVariables::_iSessionCount() { return Prefs::getInt(kSessionCount, 0); }
void StaticVariables::_iSessionCount(int v) { Prefs::setInt(kSessionCount, v); }
bool StaticVariables::_bRateClicked() { return Prefs::getInt(kRateClick, 0) == 1; }
void StaticVariables::_bRateClicked(bool v) { Prefs::setInt(kRateClick, v ? 1 : 0); }
int StaticVariables::_iRewardUnits() { return Prefs::getInt(kRewardUnits, 0); }
void StaticVariables::_iRewardUnits(int v) { Prefs::setInt(kRewardUnits, v); }
void StaticVariables::forgetAdsFirstCall() { Prefs::deleteKey(kAdsFirstCall); }
int StaticVariables::_iPlaySeconds() { return Prefs::getInt(kPlaySeconds, 0); }
void StaticVariables::_iPlaySeconds(int v) { Prefs::setInt(kPlaySeconds, v); }
bool StaticVariables::_bTapToPlayUsed() { return Prefs::getInt(kOnce, 0) == 1; }
void StaticVariables::_bTapToPlayUsed(bool v) { Prefs::setInt(kOnce, v ? 1 : 0); }
int StaticVariables::_iLevelFailAds() { return Prefs::getInt(kLevelFailAds, 0); }
void StaticVariables::_iLevelFailAds(int v) { Prefs::setInt(kLevelFailAds, v); }

// The tables decide first, and the rotation takes over for levels they do not list. Level 51 is in
// no table: (51 - 1) % 4 = 2, which is City, following on from Snow at 50. This relies on the
// numeric values of Theme being in rotation order. Levels below 1 are turned away before the
// remainder, which would be negative for some of them.
StaticVariables::Theme StaticVariables::themeOf(int level) {
  auto in = [level](const auto& table) { return std::find(table.begin(), table.end(), level) != table.end(); };
  if (in(_iForestLevels)) return Theme::Forest;
  if (in(_iSnowLevels)) return Theme::Snow;
  if (in(_iCityLevels)) return Theme::City;
  if (in(_iDesertLevels)) return Theme::Desert;
  // A level added after the tables' fifty takes its place in the rotation.
  return level < 1 ? Theme::None : static_cast<Theme>((level - 1) % 4);
}

const std::string StaticVariables::_sUnlockedCarRef = "1111111111111";

const std::array<int, 13> StaticVariables::_iForestLevels = {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49};
const std::array<int, 13> StaticVariables::_iSnowLevels = {2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50};
const std::array<int, 12> StaticVariables::_iCityLevels = {3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47};
const std::array<int, 12> StaticVariables::_iDesertLevels = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48};

// Measured on the default, not on the stored string, so the count stays the same whatever the
// store holds.
int carCount() { return static_cast<int>(std::string(kDefaultUnlockedCars).size()); }

// Walks the string one sequence at a time: the lead byte sets the length, then the bytes after it
// are checked. An empty string counts as text.
bool isText(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The length of the sequence and the smallest second byte it may take
    // (no overlong forms, no surrogates, nothing above U+10FFFF).
    std::size_t n = 0;
    // These bounds apply to the second byte alone; later bytes of a sequence take the full 0x80 to
    // 0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xED must be tested before the 0xE1 to 0xEF range that contains it, or surrogates would
    // pass. Stray continuation bytes, 0xC0, 0xC1 and anything above 0xF4 fall through to the final
    // return.
    if (c < 0x80) n = 1;
    else if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return false;
    // A sequence cut short by the end of the string is refused here, before the loop below could
    // read past it.
    if (i + n > s.size()) return false;
    // For example E2 82 AC passes with n = 3, while ED A0 80 fails at k = 1, because A0 is above
    // the narrowed limit 9F.
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    i += n;
  }
  return true;
}

bool isUnlockedCarsText(const std::string& text) {
  // The length is compared first, so text[0] is reached only when the string has its full 13
  // characters.
  return static_cast<int>(text.size()) == carCount() && text[0] == '1' &&
         text.find_first_not_of("01") == std::string::npos;
}

namespace {
// Built on the first call and shared by reference from then on.
const std::vector<PrefKey>& fixedPrefKeys() {
  using T = PrefKey::Type;
  // Counts the game adds to stop at the top of the int range (saturatingAdd).
  constexpr double top = INT_MAX;
  // Rows marked with this carry 0 as their maximum, which is a filler and not a limit: the real
  // one is the number of levels.
  const auto levels = PrefKey::Max::LevelCount;
  static const std::vector<PrefKey> keys = {
      {kSelectedLevel, T::Int, 1, "level the gameplay scene builds", 1, 0, levels},
      {kUnlockedLevels, T::Int, 1, "highest level reached", 1, 0, levels},
      {kHighestLevel, T::Int, 1, "highest level ever unlocked (open in the level select)", 1, 0, levels},
      {kTotalCoins, T::Int, 0, "coin balance", 0, top},
      {kTotalKeys, T::Int, 0, "keys picked up", 0, top},
      {kSelectedCar, T::Int, 1, "car number driven", 1, static_cast<double>(carCount())},
      {kUnlockedCars, T::String, std::string(kDefaultUnlockedCars), "unlocked cars, one character each"},
      {kSoundStatus, T::Float, 1.0f, "sound level", 0, 1},
      {kMusicStatus, T::Float, 1.0f, "music level", 0, 1},
      {kVibrationStatus, T::Float, 1.0f, "vibration level", 0, 1},
      {kCollectedCoins, T::Int, 0, "declared, unused", 0, top},
      // Grows past 100 until the chest room opens and drops what is above.
      {kFillVal, T::Float, 0.0f, "level-complete fill bar, percent", 0, StaticVariables::kMostFill},
      {kOpentimes, T::Int, StaticVariables::kChestOpenings, "chest openings left", 0, StaticVariables::kChestOpenings},
      {kLevelCoins, T::Int, 0, "start of the level's coin counter", 0, top},
      {kLevelCounter, T::Int, 1, "in-game next-button counter", 1, top},
      {kRewardCallback, T::Int, 0, "a level skip waits for its video", 0, 1},
      {kSessionCount, T::Int, 0, "app runs", 0, top},
      {kRateClick, T::Int, 0, "store page opened for rating", 0, 1},
      {kRewardUnits, T::Int, 0, "rewarded-ad reward units", 0, top},
      {kAdsFirstCall, T::DeleteOnly, 0, "deleted by the ad controller, never written"},
      {kPlaySeconds, T::Int, 0, "seconds of play on this install (paces full-screen ads)", 0, top},
      {kOnce, T::Int, 0, "simple menu's tap-to-play used", 0, 1},
      // Runs 1, 2, 0, 1, 2, 0: a 3 is put back to 0 at once.
      {kLevelFailAds, T::Int, 0, "simple menu's failure counter", 0, 2},
  };
  return keys;
}

PrefKey bestStarsPrefKey(int level) {
  return {bestStarsKey(level), PrefKey::Type::Int, 0, "best stars on level " + std::to_string(level), 0, 3};
}
}  // namespace

std::vector<PrefKey> allPrefKeys(int levels) {
  // A copy, so that the level rows never pile up in the shared table from one call to the next.
  std::vector<PrefKey> all = fixedPrefKeys();
  // Levels count from 1, and a `levels` of 0 or less adds no rows. With 50 levels the 23 fixed
  // keys grow to 73.
  for (int level = 1; level <= levels; ++level) all.push_back(bestStarsPrefKey(level));
  return all;
}
