#pragma once
// The player's persistent progress. Every property reads the preference store
// (with its default when the key is absent) and writes it at once: there is no
// copy here and no clamping of what is written. A value the game could not
// have stored (a float that is not finite, a string that is not text) reads
// as the default, as a value of another type does; counts that the game adds
// to are added with saturatingAdd (progress/saturating.hpp).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prefs/prefs.hpp"

class StaticVariables {
 public:
  StaticVariables() = delete;

  static int _iSelectedLevel();
  static void _iSelectedLevel(int v);
  static int _iUnlockedLevels();
  static void _iUnlockedLevels(int v);
  // The highest level ever unlocked: the unlocked level starts again at 1
  // after the last level, but every level played stays open to the level select.
  static int _iHighestLevel();
  static int _iTotalCoins();
  static void _iTotalCoins(int v);
  static int _iTotalKeys();
  static void _iTotalKeys(int v);
  static int _iSelectedCar();
  static void _iSelectedCar(int v);
  static std::string _sUnlockedCars();
  static void _sUnlockedCars(const std::string& v);
  static float _fSoundStatus();
  static void _fSoundStatus(float v);
  static float _fMusicStatus();
  static void _fMusicStatus(float v);
  static float _fVibrationStatus();
  static void _fVibrationStatus(float v);
  static int _iCollectedCoins();
  static void _iCollectedCoins(int v);

  // Best star count (0 to 3) reached on a level, under "BestStars - N"; 0 for
  // a level never completed.
  static int _iBestStars(int level);
  static void _iBestStars(int level, int stars);

  // The other keys of the game, each behind its own accessor.
  static float _fFillVal();  // the level-complete fill bar, in percent
  static void _fFillVal(float v);
  // Where the fill stops growing: far past the 100 that opens the chest room,
  // which a player who always leaves before the room opens could pass.
  static constexpr float kMostFill = 1e6f;
  static int _iOpentimes();  // chest openings left in this visit of the room
  static void _iOpentimes(int v);
  static constexpr int kChestOpenings = 3;
  static int _iLevelCoinsStart();  // where the level's coin counter starts; never written
  static int _iLevelCounter();     // the in-game next button's counter
  static void _iLevelCounter(int v);
  // The counter as the menu's next reads it: `absent` when it was never written.
  static int _iLevelCounterOr(int absent);
  // 1 while a level skip waits for the rewarded video it asked for.
  static bool _bSkipWaiting();
  static void _bSkipWaiting(bool v);
  static int _iSessionCount();
  static void _iSessionCount(int v);
  static bool _bRateClicked();
  static void _bRateClicked(bool v);
  static int _iRewardUnits();  // rewarded-ad reward units so far
  static void _iRewardUnits(int v);
  static void forgetAdsFirstCall();  // the ad controller's start-up key, only ever deleted
  // Whole seconds this install has been played with the ad controller up: the
  // ads network holds interstitials back from a new install's first minutes.
  static int _iPlaySeconds();
  static void _iPlaySeconds(int v);
  static bool _bTapToPlayUsed();
  static void _bTapToPlayUsed(bool v);
  static int _iLevelFailAds();  // the simple menu's failure counter
  static void _iLevelFailAds(int v);

  // The theme of a level, by the theme tables; a level past them goes on in
  // their rotation, so the level list alone decides how many levels have one.
  enum class Theme { None = -1, Forest = 0, Snow = 1, City = 2, Desert = 3 };
  static Theme themeOf(int level);

  // Every car unlocked; kept for reference, no game operation reads it.
  static const std::string _sUnlockedCarRef;

  // Level numbers of each theme; the themes rotate Forest, Snow, City, Desert.
  static const std::array<int, 13> _iForestLevels;
  static const std::array<int, 13> _iSnowLevels;
  static const std::array<int, 12> _iCityLevels;
  static const std::array<int, 12> _iDesertLevels;
};

// One key of the game's preference store, with its type and default.
struct PrefKey {
  enum class Type { Int, Float, String, DeleteOnly };
  // Where the largest value the game stores comes from.
  enum class Max { Fixed, LevelCount };
  std::string key;
  Type type;
  bl::PrefValue defaultValue;
  std::string use;
  // The numbers the game itself can store, for tools that write the store
  // (the game's own accessors store whatever they are given). An int key's
  // range lies within the int range; the counts the game adds to end at its
  // top, where their sums stop.
  double min = 0;
  double max = 2147483647;
  Max maxFrom = Max::Fixed;  // LevelCount: the number of levels in the data
};

// Whether `s` is text: well-formed UTF-8. The store can hold any bytes in a
// string; what is not text the game reads as the default.
bool isText(std::string_view s);

// Number of cars in the garage: the length of the unlocked-cars string.
int carCount();
// An unlocked-cars string the game can have stored: one '0' or '1' for each
// car, the first car unlocked (the game only ever writes '1' over a '0').
bool isUnlockedCarsText(const std::string& text);

// Every key the game keeps, progress first, in the order of the tables, with
// a best-stars key for each of `levels` levels.
std::vector<PrefKey> allPrefKeys(int levels);
