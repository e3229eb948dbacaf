// The player's progress on the preference store.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "progress/saturating.hpp"
#include "progress/static_variables.hpp"

namespace {

// Each test runs on its own empty store. The member exists before the constructor's body passes
// its address on, and the destructor's body takes that address back before the member goes, so the
// preferences never point at a dead store.
struct Progress : ::testing::Test {
  Progress() { bl::Prefs::use(&store); }
  ~Progress() override { bl::Prefs::use(nullptr); }
  bl::MemoryPrefs store;
};

TEST_F(Progress, AFreshInstallationReadsTheDefaults) {
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), 1);
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 1);
  EXPECT_EQ(StaticVariables::_iSelectedCar(), 1);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 0);
  EXPECT_EQ(StaticVariables::_iTotalKeys(), 0);
  EXPECT_EQ(StaticVariables::_iCollectedCoins(), 0);
  // One character a car, thirteen in all: '1' for a car the player has, '0' for one still locked.
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1000000000000");
  EXPECT_EQ(StaticVariables::_fSoundStatus(), 1.0f);
  EXPECT_EQ(StaticVariables::_fMusicStatus(), 1.0f);
  EXPECT_EQ(StaticVariables::_fVibrationStatus(), 1.0f);
  // Checked last, so it covers the getters above: each answers a missing key with its default and
  // leaves the store empty.
  EXPECT_TRUE(store.keys().empty()) << "reading writes nothing";
}

TEST_F(Progress, AWriteIsReadBackAsWrittenWithNoClamping) {
  StaticVariables::_iTotalCoins(7);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 7);
  // std::get throws when the value has another type, so this pins the stored type as well as the
  // number.
  EXPECT_EQ(std::get<int>(*store.get("TotalCoins")), 7) << "stored at once under its key";
  StaticVariables::_iSelectedLevel(-3);
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), -3);
  StaticVariables::_fSoundStatus(2.5f);
  EXPECT_EQ(StaticVariables::_fSoundStatus(), 2.5f);
}

TEST_F(Progress, UnlockingCarThreeChangesOnlyItsCharacter) {
  std::string cars = StaticVariables::_sUnlockedCars();
  // Cars count from 1 and characters from 0, so car 3 is index 2.
  cars[3 - 1] = '1';
  StaticVariables::_sUnlockedCars(cars);
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1010000000000");
  // This string is separate from the stored one: the write above must leave it all ones.
  EXPECT_EQ(StaticVariables::_sUnlockedCarRef, "1111111111111");
}

// What the game reads is what it could have stored: a float that is not
// finite, or a string that is not text, reads as the default, as a value of
// another type does. Whole numbers are read as they are, whatever they are.
TEST_F(Progress, AValueTheGameCouldNotHaveStoredReadsAsTheDefault) {
  const float inf = std::numeric_limits<float>::infinity();
  store.set("FillVal", inf);
  store.set("SoundStatus", -inf);
  store.set("MusicStatus", std::numeric_limits<float>::quiet_NaN());
  store.set("VibrationStatus", 0.25f);
  store.set("UnlockedCars", std::string(13, '\xff'));
  store.set("SelectedCar", INT_MIN);
  EXPECT_EQ(StaticVariables::_fFillVal(), 0.0f);
  EXPECT_EQ(StaticVariables::_fSoundStatus(), 1.0f);
  EXPECT_EQ(StaticVariables::_fMusicStatus(), 1.0f);
  EXPECT_EQ(StaticVariables::_fVibrationStatus(), 0.25f);
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1000000000000");
  EXPECT_EQ(StaticVariables::_iSelectedCar(), INT_MIN);
  store.set("UnlockedCars", std::string("1\xc3\xa9" "00000000000"));  // text, if not a car string
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1\xc3\xa9" "00000000000");
}

TEST(Text, IsWellFormedUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true}, {"1000000000000", true}, {"caf\xc3\xa9", true}, {"\xe2\x82\xac", true},
      {"\xf0\x9f\x9a\x97", true}, {std::string("a\0b", 3), true},
      {std::string(13, '\xff'), false}, {"\x80", false},         // a lone continuation byte
      {"\xc3", false}, {"\xe2\x82", false},                        // cut short
      {"\xc0\xaf", false}, {"\xe0\x80\xaf", false},              // overlong forms
      {"\xed\xa0\x80", false},                                   // a surrogate
      {"\xf4\x90\x80\x80", false}, {"\xf5\x80\x80\x80", false},  // past U+10FFFF
      {"\xc3(", false}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(isText(bytes), text) << ::testing::PrintToString(bytes);
}

// Every count the game adds to stops at its range's ends: the sum never wraps.
TEST(Saturating, SumsStopAtTheEndsOfTheRange) {
  struct Sum {
    int value, delta, lo, hi, want;
  };
  const Sum sums[] = {
      {5, 7, INT_MIN, INT_MAX, 12},
      {INT_MAX, 1, INT_MIN, INT_MAX, INT_MAX},
      {INT_MAX - 100, 224, 0, INT_MAX, INT_MAX},        // the level-complete reward on a full balance
      {INT_MIN, -1, INT_MIN, INT_MAX, INT_MIN},
      {INT_MIN, 224, 0, INT_MAX, 0},                    // a balance below the range comes back into it
      {INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MAX},
      {INT_MIN, INT_MIN, INT_MIN, INT_MAX, INT_MIN},
      {1000, -6000, 0, INT_MAX, 0},                     // a price above the balance
      {2, 1, 0, 2, 2},
      {INT_MAX, 1, 1, INT_MAX, INT_MAX},
  };
  for (const Sum& s : sums)
    EXPECT_EQ(saturatingAdd(s.value, s.delta, s.lo, s.hi), s.want) << s.value << " + " << s.delta;
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(saturatingAdd(12.0f, 29.0f, 0.0f, 1e6f), 41.0f);
  EXPECT_EQ(saturatingAdd(1e6f - 1, 29.0f, 0.0f, 1e6f), 1e6f);
  EXPECT_EQ(saturatingAdd(std::numeric_limits<float>::max(), 29.0f, 0.0f, 1e6f), 1e6f);
  EXPECT_EQ(saturatingAdd(-std::numeric_limits<float>::max(), 12.0f, 0.0f, 1e6f), 0.0f);
  EXPECT_EQ(saturatingAdd(inf, 12.0f, 0.0f, 1e6f), 12.0f) << "an infinity counts as the bottom";
  EXPECT_EQ(saturatingAdd(std::numeric_limits<float>::quiet_NaN(), 12.0f, 0.0f, 1e6f), 12.0f);
}

const char* themeOf(int level) {
  static const char* names[] = {"Forest", "Snow", "City", "Desert"};
  const auto theme = StaticVariables::themeOf(level);
  return theme == StaticVariables::Theme::None ? "none" : names[static_cast<int>(theme)];
}

TEST(Themes, RotateForestSnowCityDesertAndCoverOneToFiftyOnce) {
  const std::pair<int, const char*> cases[] = {{1, "Forest"}, {2, "Snow"}, {3, "City"}, {4, "Desert"},
                                               {49, "Forest"}, {50, "Snow"}, {0, "none"},
                                               // past the tables, a level added to the list
                                               {51, "City"}, {56, "Desert"}};
  for (auto [level, theme] : cases) EXPECT_STREQ(themeOf(level), theme) << "level " << level;
  static const char* rotation[] = {"Forest", "Snow", "City", "Desert"};
  for (int level = 1; level <= 50; ++level) EXPECT_STREQ(themeOf(level), rotation[(level - 1) % 4]);
  EXPECT_EQ(std::count(StaticVariables::_iForestLevels.begin(), StaticVariables::_iForestLevels.end(), 51), 0);
  EXPECT_EQ(StaticVariables::_iForestLevels.size() + StaticVariables::_iSnowLevels.size() +
                StaticVariables::_iCityLevels.size() + StaticVariables::_iDesertLevels.size(),
            50u);
}

TEST(PrefKeys, EveryKeyIsListedOnceWithItsDefault) {
  const std::vector<PrefKey> keys = allPrefKeys(7);
  std::vector<std::string> names;
  for (auto& k : keys) names.push_back(k.key);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(names.size(), 23u + 7) << "the game's keys and one best-stars key for each level of the list";
  auto find = [&](const std::string& name) -> const PrefKey* {
    for (auto& k : keys)
      if (k.key == name) return &k;
    return nullptr;
  };
  ASSERT_NE(find("BestStars - 7"), nullptr);
  EXPECT_EQ(find("BestStars - 8"), nullptr);
  ASSERT_NE(find("LEVEL - "), nullptr);
  EXPECT_EQ(std::get<int>(find("LEVEL - ")->defaultValue), 1);
  EXPECT_EQ(std::get<int>(find("Opentimes")->defaultValue), 3);
  ASSERT_NE(find("HighestLevel"), nullptr);
  EXPECT_EQ(std::get<int>(find("HighestLevel")->defaultValue), 1);
  EXPECT_EQ(find("LEVEL -"), nullptr);
  // What tools may write: within the int range for whole numbers, and up to
  // its top for the counts the game adds to, where their sums stop.
  for (auto& k : keys)
    if (k.type == PrefKey::Type::Int) {
      EXPECT_GE(k.min, INT_MIN) << k.key;
      EXPECT_LE(k.max, INT_MAX) << k.key;
    }
  for (const char* count : {"TotalCoins", "TotalKeys", "sessioncount", "CC", "LEVEL - ", "PlaySeconds"})
    EXPECT_EQ(find(count)->max, INT_MAX) << count;
  EXPECT_EQ(find("FillVal")->max, StaticVariables::kMostFill);
}

}  // namespace
