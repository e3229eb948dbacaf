// The level-select page, opened from the heads-up display and played through
// the real gameplay scene with taps, as a player would.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "hud/level_select.hpp"
#include "hud/timer_handler.hpp"
#include "platform/audio/audio.hpp"
#include "platform/ui/ui.hpp"
#include "tests/support/game.hpp"

namespace {

// Reads the level-select page back through its scene objects after scripted taps and touches, and
// compares them with the stored progress. The tests write that progress through StaticVariables
// before the page opens, run the clock past the tap, then look tiles up by name. A hidden tile
// counts as absent, so a null lookup means the page does not show that level. A choice is judged
// by the scene load counter, the level then built and a before-and-after copy of the store.
bl::GameObject* tile(int level) {
  bl::GameObject* t = bl::find("Level" + std::to_string(level));
  return t && t->activeInHierarchy() ? t : nullptr;
}

// The search starts at the given tile, not at the whole scene, because the tiles share child names
// such as Lock. A missing child and a hidden one both give false.
bool child(bl::GameObject& tile, const char* name) {
  bl::Transform* t = tile.transform().find(name);
  return t && t->gameObject().activeInHierarchy();
}

// Returns -1 when the star group is missing or hidden, which keeps a locked tile apart from an
// unlocked one without stars, which gives 0. A star is lit when its image colour equals the page's
// clr_StarOn.
int starsLit(bl::GameObject& tile, const LevelSelect& page) {
  int lit = 0;
  bl::Transform* stars = tile.transform().find("Stars");
  if (!stars || !stars->gameObject().activeInHierarchy()) return -1;
  for (const char* name : {"Star1", "Star2", "Star3"})
    lit += stars->find(name)->gameObject().getComponent<bl::Image>()->color == page.clr_StarOn;
  return lit;
}

// Counts over the audio system's running list, so callers expect totals: 1 after the page opens, 2
// after one more click.
int buttonSounds(const test::Game& g) {
  int n = 0;
  for (const bl::StartedClip& c : g.engine.system<bl::AudioSystem>()->started()) n += c.clip == "audio/button";
  return n;
}

// Copies keys and values into a sorted map, so two snapshots compare equal whatever order keys()
// lists them in.
std::map<std::string, bl::PrefValue> storeContents(bl::MemoryPrefs& store) {
  std::map<std::string, bl::PrefValue> out;
  for (const std::string& key : store.keys()) out[key] = *store.get(key);
  return out;
}

const std::string kOpen = R"([{"at": 0.3, "tap": "LevelSelectButton"}])";

TEST(LevelSelect, ShowsEveryLevelInItsThemeWithLocksAndBestStarsWhileTheTimerWaits) {
  test::Game g(3, kOpen);
  StaticVariables::_iUnlockedLevels(4);
  StaticVariables::_iBestStars(1, 3);
  StaticVariables::_iBestStars(2, 1);
  g.run(1.2);
  ASSERT_TRUE(g.ui().Obj_LevelSelect && g.ui().Obj_LevelSelect->activeInHierarchy()) << "the HUD button opens the page";
  EXPECT_EQ(buttonSounds(g), 1);
  const LevelSelect& page = *g.ui().Obj_LevelSelect->getComponent<LevelSelect>();
  ASSERT_EQ(page.clr_Themes.size(), 4u);

  const int levels = GameManager::levelCount();
  ASSERT_EQ(levels, test::levelCount());
  // The first page ends at tile 20 or at the last level, whichever comes first. The page count
  // rounds up: 40 levels give 59 / 20 = 2 pages, 41 give 60 / 20 = 3.
  const int onPage = std::min(levels, 20);
  const int pages = (levels + 19) / 20;
  for (int level = 1; level <= onPage; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    bl::GameObject* t = tile(level);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->transform().find("Number")->gameObject().getComponent<bl::Text>()->text, std::to_string(level));
    const bool locked = level > 4;
    EXPECT_EQ(child(*t, "Lock"), locked);
    // Forest, snow, city, desert in turn; a locked level is greyed.
    const bl::Color theme = page.clr_Themes[static_cast<std::size_t>((level - 1) % 4)];
    // Comparing the match with !locked tests both ways: an unlocked tile must have its theme
    // colour and a locked one must differ from it.
    EXPECT_EQ(t->getComponent<bl::Image>()->color == theme, !locked);
    // With 4 levels unlocked, tile 1 shows 3 stars, tile 2 shows 1, tiles 3 and 4 show 0, and from
    // 5 on the group is hidden, hence -1.
    EXPECT_EQ(starsLit(*t, page), locked ? -1 : level == 1 ? 3 : level == 2 ? 1 : 0);
  }
  EXPECT_FALSE(tile(onPage + 1)) << "no tile past the page";
  EXPECT_EQ(page.Text_Page->text, "1 / " + std::to_string(pages));
  EXPECT_FALSE(page.Btn_Prev->activeSelf());
  EXPECT_EQ(page.Btn_Next->activeSelf(), pages > 1) << "a page holds twenty levels";

  TimerHandler& timer = *TimerHandler::_instance;
  const float held = timer.TimeInSec;
  g.run(1);
  EXPECT_EQ(timer.TimeInSec, held) << "the level's clock waits while the page is open";

  g.follow(R"([{"at": 0, "tap": "CloseButton"}])");
  g.run(0.5);
  EXPECT_FALSE(g.ui().Obj_LevelSelect->activeInHierarchy());
  EXPECT_EQ(buttonSounds(g), 2);
  EXPECT_GT(timer.TimeInSec, held) << "and goes on once it closes";
  EXPECT_EQ(g.state(), GameManager::e_GameState::GamePlay);
}

struct Choice {
  const char* name;
  int playing, unlocked, tapped;
  int plays;  // the level the next scene builds; 0: nothing happens
};
void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }
class ChoosingALevel : public ::testing::TestWithParam<Choice> {};

TEST_P(ChoosingALevel, PlaysAnUnlockedOneAndChangesNothingElse) {
  const Choice& c = GetParam();
  test::Game g(c.playing, test::actions({R"({"at": 0.3, "tap": "LevelSelectButton"})",
                                         R"({"at": 1.0, "tap": "Level)" + std::to_string(c.tapped) + "\"}"}));
  StaticVariables::_iUnlockedLevels(c.unlocked);
  StaticVariables::_iBestStars(1, 2);
  StaticVariables::_iTotalCoins(340);
  // 0.9 s lies between the opening tap at 0.3 and the choice at 1.0, so the snapshot and the load
  // count hold the state with the page open and nothing chosen yet.
  g.run(0.9);
  const auto before = storeContents(g.store);
  const int loads = g.engine.sceneLoads();
  g.run(0.4);
  EXPECT_EQ(buttonSounds(g), 2) << "the choice clicks, locked or not";
  auto after = storeContents(g.store);
  if (c.plays) {
    EXPECT_EQ(g.engine.sceneLoads(), loads + 1);
    EXPECT_EQ(g.gm().level(), c.plays) << "the next scene builds the chosen level";
    EXPECT_EQ(g.ui().LevelText->text, "LEVEL " + std::to_string(c.plays));
    EXPECT_EQ(StaticVariables::_iSelectedLevel(), c.plays);
    // The key is erased from both copies so that the rest must match exactly. Erasing a key that
    // is not there does nothing, so it need not have been stored before the choice.
    after.erase("SelectedLevel");
    auto expected = before;
    expected.erase("SelectedLevel");
    EXPECT_EQ(after, expected) << "only the selected level changes";
  } else {
    EXPECT_EQ(g.engine.sceneLoads(), loads);
    EXPECT_TRUE(g.ui().Obj_LevelSelect->activeInHierarchy()) << "the page stays open";
    EXPECT_EQ(after, before);
  }
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), c.unlocked);
}

INSTANTIATE_TEST_SUITE_P(Table, ChoosingALevel,
                         ::testing::Values(Choice{"AnEarlierLevel", 5, 5, 2, 2},
                                           Choice{"TheLevelBeingPlayed", 3, 5, 3, 3},
                                           Choice{"TheHighestUnlocked", 2, 6, 6, 6},
                                           Choice{"TheFirstLockedOne", 5, 5, 6, 0},
                                           Choice{"TheLastTileOfThePageLocked", 1, 1, std::min(test::levelCount(), 20), 0}),
                         [](const auto& p) { return std::string(p.param.name); });

bl::Vec2 centreOf(const std::string& name) {
  bl::GameObject* go = bl::find(name);
  EXPECT_NE(go, nullptr) << name;
  return go ? go->getComponent<bl::RectLayout>()->screenRect().centre() : bl::Vec2{};
}

// After the wrap the unlocked level is back at 1 while the highest level keeps its value, and the
// locks must follow the second. Going by the unlocked level alone would lock tiles 2 to 20 here.
TEST(LevelSelect, KeepsEveryLevelOpenAfterTheGameStartsAgainAtLevelOne) {
  test::Game g(test::levelCount());
  StaticVariables::_iUnlockedLevels(test::levelCount());
  g.run(0.3);
  g.ui().Levelcomplete();
  g.run(1.2);
  g.touch(centreOf("Btn_NextLevel"), true);
  g.run(0.3);
  ASSERT_EQ(g.gm().level(), 1) << "NEXT after the last level starts again at level 1";
  ASSERT_EQ(StaticVariables::_iUnlockedLevels(), 1);
  EXPECT_EQ(StaticVariables::_iHighestLevel(), test::levelCount());

  g.touch(centreOf("LevelSelectButton"), true);
  g.run(0.7);
  for (int level = 1; level <= 20; ++level) {
    ASSERT_TRUE(tile(level));
    EXPECT_FALSE(child(*tile(level), "Lock")) << "level " << level << " was played";
  }
  g.touch(centreOf("Level20"), true);
  g.run(0.3);
  EXPECT_EQ(g.gm().level(), 20) << "a level played before can be played again";
  EXPECT_EQ(StaticVariables::_iUnlockedLevels(), 1) << "the game goes on from level 1";
}

// Fifty levels, as the full game will have: pages of twenty, arrows between them.
TEST(LevelSelect, PagesThroughFiftyLevels) {
  test::Game g(1);
  g.run(0.2);
  // The list is the scene's own, taken by reference, so the padding changes what the page counts.
  // The filler index is the current size modulo 10: at size 40 it adds entry 0 again, at 41 entry
  // 1. The list must start with at least ten entries for that index to exist.
  std::vector<bl::Ref<bl::GameObject>>& list = g.gm().mlist_Levels;
  while (list.size() < 50) list.push_back(list[list.size() % 10]);
  StaticVariables::_iUnlockedLevels(50);
  StaticVariables::_iBestStars(47, 2);
  // With pages counted from 0, (27 - 1) / 20 = 1, so the page opens as 2 of 3 with tiles 21 to 40.
  StaticVariables::_iSelectedLevel(27);  // opens on the page of the level being played
  g.ui().call("Call_LevelSelect", bl::Arg{true});
  g.run(0.5);
  const LevelSelect& page = *g.ui().Obj_LevelSelect->getComponent<LevelSelect>();
  EXPECT_EQ(page.Text_Page->text, "2 / 3");
  // Probes up to 60, ten past the last level, so that a surplus tile would show up in the
  // comparison.
  auto shown = [] {
    std::vector<int> levels;
    for (int level = 1; level <= 60; ++level)
      if (tile(level)) levels.push_back(level);
    return levels;
  };
  auto range = [](int from, int to) {
    std::vector<int> v;
    for (int l = from; l <= to; ++l) v.push_back(l);
    return v;
  };
  EXPECT_EQ(shown(), range(21, 40));
  auto tap = [&](const char* name) {
    g.follow(std::string(R"([{"at": 0, "tap": ")") + name + "\"}]");
    g.run(0.3);
  };
  tap("NextPage");
  EXPECT_EQ(page.Text_Page->text, "3 / 3");
  EXPECT_EQ(shown(), range(41, 50)) << "the last page holds only the levels there are";
  EXPECT_FALSE(page.Btn_Next->activeSelf());
  // The theme index is (level - 1) % 4: 48 % 4 = 0 for level 49 and 49 % 4 = 1 for level 50.
  EXPECT_EQ(tile(49)->getComponent<bl::Image>()->color, page.clr_Themes[0]) << "49 is a forest level";
  EXPECT_EQ(tile(50)->getComponent<bl::Image>()->color, page.clr_Themes[1]) << "50 a snow one";
  EXPECT_EQ(starsLit(*tile(47), page), 2);
  tap("PrevPage");
  tap("PrevPage");
  EXPECT_EQ(page.Text_Page->text, "1 / 3");
  EXPECT_EQ(shown(), range(1, 20));
  EXPECT_FALSE(page.Btn_Prev->activeSelf());
  // Slots are reused across pages: the tile in the first slot plays its own level.
  tap("Level3");
  EXPECT_EQ(StaticVariables::_iSelectedLevel(), 3);
  EXPECT_EQ(g.gm().level(), 3);
}

}  // namespace
