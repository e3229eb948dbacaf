// The rules that move the player from level to level.
#include <gtest/gtest.h>

#include "level/level_flow.hpp"

namespace {

// One row of the table: the progress before, the length of the level list, the step taken and the
// level it is taken on, then the progress expected after.
struct Case {
  const char* name;
  PlayerProgress before;
  int levels;
  ProgressStep step;
  int level;
  PlayerProgress after;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
class Progression : public ::testing::TestWithParam<Case> {};

TEST_P(Progression, MovesSelectedUnlockedAndHighest) {
  const Case& c = GetParam();
  const PlayerProgress p = advance(c.before, c.levels, c.step, c.level);
  EXPECT_EQ(p.selected, c.after.selected);
  EXPECT_EQ(p.unlocked, c.after.unlocked);
  EXPECT_EQ(p.highest, c.after.highest);
}

using S = ProgressStep;
// A win leaves the selection alone and Next moves it: {3, 3, 3} becomes {3, 4, 4} on the win, then
// {4, 4, 4}. Wrapping after the last level puts selected and unlocked back to 1 but keeps highest
// at 50, which is why level 30 can still be replayed from {9, 1, 50}.
INSTANTIATE_TEST_SUITE_P(
    Table, Progression,
    ::testing::Values(
        // {selected, unlocked, highest}
        Case{"WinOpensTheNext", {3, 3, 3}, 50, S::Win, 3, {3, 4, 4}},
        Case{"WinOfAReplayOpensNothing", {2, 7, 7}, 50, S::Win, 2, {2, 7, 7}},
        Case{"WinOfTheLastOpensNothing", {50, 50, 50}, 50, S::Win, 50, {50, 50, 50}},
        Case{"NextGoesToTheUnlocked", {3, 4, 4}, 50, S::Next, 3, {4, 4, 4}},
        Case{"NextFromAReplayGoesBackToTheUnlocked", {2, 7, 7}, 50, S::Next, 2, {7, 7, 7}},
        Case{"NextAfterTheLastWrapsToOne", {50, 50, 50}, 50, S::Next, 50, {1, 1, 50}},
        Case{"NextInAShortListWraps", {5, 5, 5}, 5, S::Next, 5, {1, 1, 5}},
        Case{"SkipMovesOnAndOpens", {8, 8, 8}, 50, S::Skip, 8, {9, 9, 9}},
        Case{"SkipOfTheLastWrapsToOne", {50, 50, 50}, 50, S::Skip, 50, {1, 1, 50}},
        Case{"SkipOfAReplayDoesNothing", {2, 7, 9}, 50, S::Skip, 2, {2, 7, 9}},
        Case{"ReplayOfAnOpenLevel", {9, 1, 50}, 50, S::Replay, 30, {30, 1, 50}},
        Case{"ReplayOfALockedLevelDoesNothing", {3, 3, 3}, 50, S::Replay, 4, {3, 3, 3}},
        Case{"ReplayOutsideTheListDoesNothing", {3, 3, 50}, 50, S::Replay, 51, {3, 3, 50}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
