// The three small menu controllers, on objects made for them in a running scene.
#include <gtest/gtest.h>

#include "frontend/menus.hpp"
#include "tests/support/game.hpp"

namespace {

// Only 40 itself wraps to 1; 41 simply goes on to 42. A name has to be digits throughout, so "7a"
// and "-3" give the empty string, which stands for no next level.
TEST(Menus, TheNextLevelSceneIsNamedByNumberAndWrapsAfterForty) {
  const std::pair<const char*, const char*> cases[] = {
      {"7", "8"}, {"39", "40"}, {"40", "1"}, {"0", "1"}, {"41", "42"}, {"gameplay", ""}, {"", ""}, {"7a", ""}, {"-3", ""},
  };
  for (auto [active, next] : cases) EXPECT_EQ(nextLevelSceneName(active), next) << "after '" << active << "'";
}

// The pages of one controller, in the state of a fresh start: the menu showing, the rest shut. The
// members are references to objects that belong to the engine, so a Pages must not be used after
// its engine or scene is gone.
struct Pages {
  explicit Pages(bl::Engine& e)
      : menu(e.createObject("menu")), ingame(e.createObject("ingame")), fail(e.createObject("fail")),
        complete(e.createObject("complete")), next(e.createObject("next")) {
    ingame.setActive(false);
    fail.setActive(false);
    complete.setActive(false);
    next.setActive(false);
  }
  bl::GameObject &menu, &ingame, &fail, &complete, &next;
};

// Builds either controller with the same steps. Each class has one page field that the other
// lacks, and `if constexpr` discards the line for the wrong class, which would not compile
// otherwise.
template <class C>
C* controller(bl::Engine& e, Pages& p) {
  bl::GameObject& go = e.createObject("controller");
  go.setActive(false);  // its fields are set before it wakes, as a scene file would
  C* c = go.addComponent<C>();
  c->menu = &p.menu;
  c->ingame = &p.ingame;
  c->levelcomplete = &p.complete;
  if constexpr (std::is_same_v<C, GameUI>) c->levelfail = &p.fail;
  if constexpr (std::is_same_v<C, uimanager>) c->NEXT = &p.next;
  go.setActive(true);
  return c;
}

TEST(Menus, AfterTheFirstTapToPlayEveryStartSkipsTheMenu) {
  test::Game game(1);
  Pages first(game.engine);
  GameUI* ui = controller<GameUI>(game.engine, first);
  game.run(0.1);
  EXPECT_TRUE(first.menu.activeSelf()) << "a first run shows the start menu";
  EXPECT_EQ(GameUI::instance.get(), ui);
  // The tap stores "once" as 1, and controllers created afterwards find it there: they shut the
  // menu and open the game page by themselves.
  ui->TapToPlay();
  EXPECT_EQ(bl::Prefs::getInt("once", 0), 1);
  // Both controllers share the key.
  Pages later(game.engine), other(game.engine);
  controller<GameUI>(game.engine, later);
  uimanager* um = controller<uimanager>(game.engine, other);
  game.run(0.1);
  EXPECT_FALSE(later.menu.activeSelf());
  EXPECT_TRUE(later.ingame.activeSelf());
  EXPECT_FALSE(other.menu.activeSelf());
  EXPECT_TRUE(other.ingame.activeSelf());
  EXPECT_EQ(uimanager::instance.get(), um) << "the newest one is the instance";
}

TEST(Menus, ResultPagesSwitchAsEachControllerSays) {
  test::Game game(1);
  Pages a(game.engine), b(game.engine);
  GameUI* ui = controller<GameUI>(game.engine, a);
  uimanager* um = controller<uimanager>(game.engine, b);
  // The page starts inactive, so it has to be opened first; otherwise the check that the failure
  // closes it would pass without anything happening. The same goes for `b` below.
  a.ingame.setActive(true);
  ui->LevelFailed();
  EXPECT_TRUE(a.fail.activeSelf());
  EXPECT_FALSE(a.ingame.activeSelf());
  ui->LevelCompleted();
  EXPECT_TRUE(a.complete.activeSelf());
  EXPECT_FALSE(a.fail.activeSelf());
  b.ingame.setActive(true);
  um->LevelCompleted();
  EXPECT_TRUE(b.complete.activeSelf());
  EXPECT_TRUE(b.next.activeSelf());
  EXPECT_FALSE(b.ingame.activeSelf());
  um->LevelFailed();
  EXPECT_FALSE(b.complete.activeSelf());
}

// The counter lives in the preferences and runs in a cycle of three. The default of -1 keeps a key
// that was not written from passing as the expected 0.
TEST(Menus, RestartsCountOneTwoZero) {
  test::Game game(1);
  Pages p(game.engine);
  uimanager* um = controller<uimanager>(game.engine, p);
  const int want[] = {1, 2, 0, 1, 2, 0};
  for (int expected : want) {
    um->levelfail_ads();
    EXPECT_EQ(bl::Prefs::getInt("Levelfailads", -1), expected);
  }
}

// The running scene is called 'gameplay', for which there is no next name. The load count is
// compared before and after, and the short run gives a load requested by mistake time to happen.
TEST(Menus, NextFromASceneThatIsNoNumberSaysSoAndStays) {
  test::Game game(1);
  Pages p(game.engine);
  GameUI* ui = controller<GameUI>(game.engine, p);
  const int loads = game.engine.sceneLoads();
  ui->Next();
  game.run(0.1);
  EXPECT_EQ(game.engine.sceneLoads(), loads);
  EXPECT_EQ(game.logged("no next level after the scene 'gameplay': level scenes are named by their number"), 1);
}

}  // namespace
