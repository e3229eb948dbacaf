// The player's progress on the preference store.
#include <gtest/gtest.h>

#include <algorithm>

#include "progress/static_variables.hpp"

namespace {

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
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1000000000000");
  EXPECT_EQ(StaticVariables::_fSoundStatus(), 1.0f);
  EXPECT_EQ(StaticVariables::_fMusicStatus(), 1.0f);
  EXPECT_EQ(StaticVariables::_fVibrationStatus(), 1.0f);
  EXPECT_TRUE(store.keys().empty()) << "reading writes nothing";
}

TEST_F(Progress, AWriteIsReadBackAsWrittenWithNoClamping) {
  StaticVariables::_iTotalCoins(7);
  EXPECT_EQ(StaticVariables::_iTotalCoins(), 7);
  EXPECT_EQ(std::get<int>(*store.get("TotalCoins")), 7) << "stored at once under its key";
  StaticVariables::_iSelectedLevel(-3);
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), -3);
  StaticVariables::_fSoundStatus(2.5f);
  EXPECT_EQ(StaticVariables::_fSoundStatus(), 2.5f);
}

TEST_F(Progress, UnlockingCarThreeChangesOnlyItsCharacter) {
  std::string cars = StaticVariables::_sUnlockedCars();
  cars[3 - 1] = '1';
  StaticVariables::_sUnlockedCars(cars);
  EXPECT_EQ(StaticVariables::_sUnlockedCars(), "1010000000000");
  EXPECT_EQ(StaticVariables::_sUnlockedCarRef, "1111111111111");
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
  EXPECT_EQ(names.size(), 22u + 7) << "the game's keys and one best-stars key for each level of the list";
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
}

}  // namespace
