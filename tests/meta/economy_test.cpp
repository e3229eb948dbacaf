// The garage's prices against what the fifty levels pay. The prices come from
// the garage page and the rewards from the rules the screens pay by, so that
// a change to either that breaks the schedule fails here: the first car comes
// within the first five levels, and the whole garage takes about all fifty.
#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

#include "hud/ingame_ui.hpp"
#include "hud/level_complete.hpp"
#include "meta/chest_page_handler.hpp"
#include "meta/upgrade_manager.hpp"
#include "tests/support/game.hpp"

namespace {

int coinsIn(const bl::GameObject& go) {
  int n = go.compareTag("Coin") ? 1 : 0;
  for (const auto& child : go.children()) n += coinsIn(*child);
  return n;
}

// What the game offers, read from its data: the price of every car by index,
// and the road coins of every level (index 0 is level 1).
struct Offer {
  std::vector<int> prices;
  std::vector<int> roadCoins;
};

const Offer& offer() {
  static const Offer o = [] {
    Offer out;
    test::Game g(1);
    std::vector<bl::LoadError> errors;
    const bl::GameObject* page = g.engine.assets().prefab("prefabs/pages/garage", errors);
    EXPECT_TRUE(page && errors.empty());
    if (page)
      if (const auto* garage = page->getComponent<UpgradeManager>()) out.prices = garage->mlist_CarPrice;
    for (const auto& level : g.gm().mlist_Levels) out.roadCoins.push_back(level ? coinsIn(*level) : 0);
    return out;
  }();
  return o;
}

// A player who plays every level once, in order, and claims what it pays:
// the level reward at its mean, the timer reward of `seconds` a level, the
// road coins (`bonusTimes` 1: the plain claim; the video's times for a player
// who watches it), and the chest room's openings when the bar fills. The new
// car offers and the chest room's video for more openings are declined.
struct Player {
  const char* name;
  float seconds;
  int bonusTimes;
};
void PrintTo(const Player& p, std::ostream* os) { *os << p.name; }

// The coins in hand after each level (index 0 is level 1).
std::vector<double> earnings(const Player& p, const std::vector<int>& roadCoins) {
  using LC = LevelComplete;
  const double meanFactor = (LC::kLevelRewardLow + LC::kLevelRewardHigh) / 2.0;
  const double meanFill = (LC::kFillStepLow + LC::kFillStepHigh) / 2.0;
  const double meanPrize = (ChestPageHandler::kPrizeMin + ChestPageHandler::kPrizeMax) / 2.0;
  std::vector<double> out;
  double total = 0, fill = 0;
  for (int level = 1; level <= static_cast<int>(roadCoins.size()); ++level) {
    total += meanFactor * level + LC::awardFor(p.seconds).timerReward +
             static_cast<double>(p.bonusTimes) * roadCoins[static_cast<std::size_t>(level - 1)];
    fill += level < LC::kEarlyFillLevels ? LC::kEarlyFillStep : meanFill;
    if (fill >= 100) {
      total += StaticVariables::kChestOpenings * meanPrize;
      fill = 0;
    }
    out.push_back(total);
  }
  return out;
}

// The level after which each car (by index, from the second) is in reach
// when every car before it was bought as soon as it was; 0 when never.
std::vector<int> schedule(const std::vector<double>& inHand, const std::vector<int>& prices) {
  std::vector<int> out;
  double spent = 0;
  for (std::size_t car = 1; car < prices.size(); ++car) {
    spent += prices[car];
    int when = 0;
    for (std::size_t i = 0; i < inHand.size() && !when; ++i)
      if (inHand[i] >= spent) when = static_cast<int>(i) + 1;
    out.push_back(when);
  }
  return out;
}

class Economy : public ::testing::TestWithParam<Player> {};

TEST_P(Economy, TheFirstCarComesEarlyAndTheWholeGarageTakesTheFiftyLevels) {
  const Offer& o = offer();
  ASSERT_EQ(o.roadCoins.size(), 50u) << "the garage is priced for fifty levels";
  ASSERT_EQ(o.prices.size(), 13u);
  ASSERT_GT(std::accumulate(o.roadCoins.begin(), o.roadCoins.end(), 0), 0) << "the levels' road coins are found";
  const std::vector<int> when = schedule(earnings(GetParam(), o.roadCoins), o.prices);
  std::ostringstream table;
  for (std::size_t k = 0; k < when.size(); ++k) table << "car " << k + 2 << ": " << o.prices[k + 1] << " at level " << when[k] << "\n";
  SCOPED_TRACE(table.str());
  ASSERT_FALSE(when.empty());
  EXPECT_GE(when.front(), 1) << "the first car within the fifty levels";
  EXPECT_LE(when.front(), 5) << "the first purchase comes within the first levels";
  EXPECT_GE(when.back(), 40) << "not every car before level 40";  // 0, never, fails here too
  EXPECT_LE(when.back(), 50) << "every car within the fifty levels";
}
INSTANTIATE_TEST_SUITE_P(Players, Economy,
                         ::testing::Values(Player{"SlowWithoutVideos", 30, 1}, Player{"QuickWithoutVideos", 10, 1},
                                           Player{"QuickWithTheRoadCoinsVideo", 10, IngameUi::kVideoBonusTimes}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
