/*
 * Keeps each progress property under one key of the preference store: a getter reads it with a
 * default, a setter passes the value straight on. The level tables and the key table below are
 * fixed data. The accessors and the key table share the key constants, but each spells out its own
 * numeric defaults, so a changed default has to be changed in both places.
 */
#include "progress/static_variables.hpp"

#include <algorithm>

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
// Its length is also the number of cars: carCount(), the check of an unlocked-cars string and the
// top of the SelectedCar range follow from it. With another character here, strings stored at the
// old length no longer pass isUnlockedCarsText().
constexpr const char* kDefaultUnlockedCars = "1000000000000";
}  // namespace

int StaticVariables::_iSelectedLevel() { return Prefs::getInt(kSelectedLevel, 1); }
void StaticVariables::_iSelectedLevel(int v) { Prefs::setInt(kSelectedLevel, v); }
int StaticVariables::_iUnlockedLevels() { return Prefs::getInt(kUnlockedLevels, 1); }
void StaticVariables::_iUnlockedLevels(int v) {
  Prefs::setInt(kUnlockedLevels, v);
  // Only ever raised here: with 12 stored, setting the unlocked level back to 1 leaves 12.
  if (v > Prefs::getInt(kHighestLevel, 1)) Prefs::setInt(kHighestLevel, v);
}
// The larger of the two, so a store that has UnlockedLevels 7 but no HighestLevel still gives 7.
// Nothing is written back.
int StaticVariables::_iHighestLevel() { return std::max(Prefs::getInt(kHighestLevel, 1), _iUnlockedLevels()); }
int StaticVariables::_iTotalCoins() { return Prefs::getInt(kTotalCoins, 0); }
void StaticVariables::_iTotalCoins(int v) { Prefs::setInt(kTotalCoins, v); }
int StaticVariables::_iTotalKeys() { return Prefs::getInt(kTotalKeys, 0); }
void StaticVariables::_iTotalKeys(int v) { Prefs::setInt(kTotalKeys, v); }
int StaticVariables::_iSelectedCar() { return Prefs::getInt(kSelectedCar, 1); }
void StaticVariables::_iSelectedCar(int v) { Prefs::setInt(kSelectedCar, v); }
std::string StaticVariables::_sUnlockedCars() { return Prefs::getString(kUnlockedCars, kDefaultUnlockedCars); }
void StaticVariables::_sUnlockedCars(const std::string& v) { Prefs::setString(kUnlockedCars, v); }
float StaticVariables::_fSoundStatus() { return Prefs::getFloat(kSoundStatus, 1); }
void StaticVariables::_fSoundStatus(float v) { Prefs::setFloat(kSoundStatus, v); }
float StaticVariables::_fMusicStatus() { return Prefs::getFloat(kMusicStatus, 1); }
void StaticVariables::_fMusicStatus(float v) { Prefs::setFloat(kMusicStatus, v); }
float StaticVariables::_fVibrationStatus() { return Prefs::getFloat(kVibrationStatus, 1); }
void StaticVariables::_fVibrationStatus(float v) { Prefs::setFloat(kVibrationStatus, v); }
int StaticVariables::_iCollectedCoins() { return Prefs::getInt(kCollectedCoins, 0); }
void StaticVariables::_iCollectedCoins(int v) { Prefs::setInt(kCollectedCoins, v); }

namespace {
// The blanks around the dash are part of the key: level 7 gives "BestStars - 7".
std::string bestStarsKey(int level) { return "BestStars - " + std::to_string(level); }
}  // namespace

int StaticVariables::_iBestStars(int level) { return Prefs::getInt(bestStarsKey(level), 0); }
// Replaces the stored count even with a lower one; a caller that wants to keep the best compares
// first.
void StaticVariables::_iBestStars(int level, int stars) { Prefs::setInt(bestStarsKey(level), stars); }

const std::string StaticVariables::_sUnlockedCarRef = "1111111111111";

// The remainder of (level - 1) / 4 picks the theme: 0 Forest, 1 Snow, 2 City, 3 Desert. Level 50
// leaves 1, so it is Snow, and the first two tables are one longer.
const std::array<int, 13> StaticVariables::_iForestLevels = {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49};
const std::array<int, 13> StaticVariables::_iSnowLevels = {2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50};
const std::array<int, 12> StaticVariables::_iCityLevels = {3, 7, 11, 15, 19, 23, 27, 31, 35, 39, 43, 47};
const std::array<int, 12> StaticVariables::_iDesertLevels = {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48};

int carCount() { return static_cast<int>(std::string(kDefaultUnlockedCars).size()); }

bool isUnlockedCarsText(const std::string& text) {
  // The length is compared first, so an empty text fails before its first character is read.
  return static_cast<int>(text.size()) == carCount() && text[0] == '1' &&
         text.find_first_not_of("01") == std::string::npos;
}

const std::vector<PrefKey>& allPrefKeys() {
  using T = PrefKey::Type;
  constexpr double any = 1e300;
  // In rows with this mark the 0 before it is only a filler for max, not a limit.
  const auto levels = PrefKey::Max::LevelCount;
  // Each default has to hold the row's own type: 1.0f makes a float value, where a plain 1 would
  // make an int.
  static const std::vector<PrefKey> keys = {
      {kSelectedLevel, T::Int, 1, "level the gameplay scene builds", 1, 0, levels},
      {kUnlockedLevels, T::Int, 1, "highest level reached", 1, 0, levels},
      {kHighestLevel, T::Int, 1, "highest level ever unlocked (open in the level select)", 1, 0, levels},
      {kTotalCoins, T::Int, 0, "coin balance", 0, any},
      {kTotalKeys, T::Int, 0, "keys picked up", 0, any},
      {kSelectedCar, T::Int, 1, "car number driven", 1, static_cast<double>(carCount())},
      {kUnlockedCars, T::String, std::string(kDefaultUnlockedCars), "unlocked cars, one character each"},
      {kSoundStatus, T::Float, 1.0f, "sound level", 0, 1},
      {kMusicStatus, T::Float, 1.0f, "music level", 0, 1},
      {kVibrationStatus, T::Float, 1.0f, "vibration level", 0, 1},
      {kCollectedCoins, T::Int, 0, "declared, unused", 0, any},
      // Grows past 100 until the chest room opens and drops what is above.
      {"FillVal", T::Float, 0.0f, "level-complete fill bar, percent", 0, any},
      {"Opentimes", T::Int, 3, "chest openings left", 0, 3},
      {"Coins - ", T::Int, 0, "start of the level's coin counter", 0, any},
      {"LEVEL - ", T::Int, 1, "in-game next-button counter", 1, any},
      {"RewardCallback", T::Int, 0, "a level skip waits for its video", 0, 1},
      {"sessioncount", T::Int, 0, "app runs", 0, any},
      {"Rateclick", T::Int, 0, "store page opened for rating", 0, 1},
      {"CC", T::Int, 0, "rewarded-ad reward units", 0, any},
      {"ADSFirstCall", T::DeleteOnly, 0, "deleted by the ad controller, never written"},
      {"once", T::Int, 0, "simple menu's tap-to-play used", 0, 1},
      // Runs 1, 2, 0, 1, 2, 0: a 3 is put back to 0 at once.
      {"Levelfailads", T::Int, 0, "simple menu's failure counter", 0, 2},
  };
  // Built once, at the first call, from a copy of the rows above plus the star rows, "BestStars -
  // 1" to "BestStars - 50".
  static const std::vector<PrefKey> withStars = [] {
    std::vector<PrefKey> all = keys;
    for (int level = 1; level <= StaticVariables::kStarLevels; ++level)
      all.push_back({bestStarsKey(level), T::Int, 0, "best stars on level " + std::to_string(level), 0, 3});
    return all;
  }();
  return withStars;
}

// Matches the whole key, so "Coins - " is found only with its trailing blank, and "BestStars - 51"
// gives nullptr. The pointer leads into the static table and stays valid between calls.
const PrefKey* findPrefKey(const std::string& key) {
  for (const PrefKey& k : allPrefKeys())
    if (k.key == key) return &k;
  return nullptr;
}
