// Every level played through the real scene and level files with its stored
// winning drags (tests/data/solutions.json), as a scripted finger draws them.
#include <gtest/gtest.h>

#include "hud/level_complete.hpp"
#include "hud/timer_handler.hpp"
#include "tests/support/game.hpp"

using namespace test;
using State = GameManager::e_GameState;

namespace {

struct Win {
  int level;
  int coins;
  int keys;
};
void PrintTo(const Win& w, std::ostream* os) { *os << "level " << w.level; }

class Solution : public ::testing::TestWithParam<Win> {};

TEST_P(Solution, WinsItsLevel) {
  Game g(GetParam().level, solution(GetParam().level));
  // The wide levels' three drags end after six seconds; three stars allow fifteen.
  g.run(10);
  EXPECT_EQ(g.state(), State::LC);
  EXPECT_EQ(g.gm().count, g.gm().totalcars);
  EXPECT_EQ(g.logged("Levelcomplete", bl::LogLevel::Info), 1) << "the interface is called once";
  EXPECT_EQ(g.engine.sceneLoads(), 1) << "nothing restarted the level";
  EXPECT_EQ(g.ui().coins, GetParam().coins);
  EXPECT_EQ(StaticVariables::_iTotalKeys(), GetParam().keys);
  for (FinishPoint* bay : bl::findObjectsOfType<FinishPoint>()) EXPECT_TRUE(bay->checklevelComplete) << bay->tag();
  // Three stars: the panel reads the timer at most two seconds after the win.
  ASSERT_TRUE(TimerHandler::_instance);
  EXPECT_EQ(LevelComplete::awardFor(TimerHandler::_instance->TimeInSec + 2).stars, 3) << TimerHandler::_instance->TimeInSec;
}

// Level 8 parks a fourth car of its own in the lane, and so do others later. A
// key can count twice when a car brushes it twice before it is gone (level 31).
INSTANTIATE_TEST_SUITE_P(EveryLevel, Solution,
                         ::testing::Values(Win{1, 0, 0}, Win{2, 0, 0}, Win{3, 0, 0}, Win{4, 0, 0}, Win{5, 0, 0},
                                           Win{6, 3, 1}, Win{7, 0, 0}, Win{8, 0, 0}, Win{9, 1, 0}, Win{10, 0, 0},
                                           Win{11, 0, 0}, Win{12, 1, 0}, Win{13, 0, 0}, Win{14, 1, 1}, Win{15, 0, 0},
                                           Win{16, 0, 0}, Win{17, 0, 0}, Win{18, 3, 1}, Win{19, 0, 0}, Win{20, 0, 1},
                                           Win{21, 0, 0}, Win{22, 0, 0}, Win{23, 0, 0}, Win{24, 3, 1}, Win{25, 0, 0},
                                           Win{26, 0, 0}, Win{27, 0, 0}, Win{28, 0, 0}, Win{29, 0, 0}, Win{30, 0, 0},
                                           Win{31, 0, 3}, Win{32, 0, 0}, Win{33, 3, 0}, Win{34, 0, 0}, Win{35, 0, 0},
                                           Win{36, 1, 0}, Win{37, 0, 0}, Win{38, 0, 0},
                                           Win{39, 0, 3}, Win{40, 6, 0}, Win{41, 0, 0}, Win{42, 0, 0}, Win{43, 0, 0},
                                           Win{44, 0, 0}, Win{45, 0, 1}, Win{46, 0, 0}, Win{47, 0, 0}, Win{48, 0, 0},
                                           Win{49, 0, 0}, Win{50, 2, 2}),
                         [](const auto& c) { return "Level" + std::to_string(c.param.level); });

}  // namespace
