// The app's first scene: it waits, then goes on to the gameplay scene.
#include <gtest/gtest.h>

#include "ads/ad_controller.hpp"
#include "frontend/menus.hpp"
#include "frontend/splash.hpp"
#include "platform/ads/simulated.hpp"
#include "tests/support/game.hpp"

namespace {

// The two runs add up to 11.9 s and 12.1 s, so the wait of 12 s is caught between them. The first
// load counted is that of the splash scene itself.
TEST(Splash, WaitsTwelveSecondsThenPlaysTheSelectedLevel) {
  test::Game game(3, "[]", "splash");
  game.run(11.9);
  EXPECT_EQ(game.engine.activeSceneName(), "splash");
  EXPECT_EQ(game.engine.sceneLoads(), 1);
  game.run(0.2);
  EXPECT_EQ(game.engine.activeSceneName(), "gameplay");
  ASSERT_TRUE(GameManager::_instance);
  EXPECT_EQ(GameManager::playedLevel(), 3);
}

TEST(Splash, WithoutAnAdControllerItStillGoesOnAfterTheWait) {
  test::Game game(3, "[]", "splash");
  // The scene's controller goes before its first frame, with a network that
  // would have an app-open ad to show.
  ASSERT_NE(AdController_Single::live(), nullptr);
  bl::destroy(AdController_Single::live()->gameObject());
  // Destruction takes effect with the frame, so one is run before the controller is expected to be
  // gone. That frame is part of the wait and is taken off the next run, which keeps the total at
  // 11.9 s.
  game.run(1.0 / 60);
  ASSERT_EQ(AdController_Single::live(), nullptr);
  game.run(11.9 - 1.0 / 60);
  EXPECT_EQ(game.engine.activeSceneName(), "splash");
  game.run(0.2);
  EXPECT_EQ(game.engine.activeSceneName(), "gameplay");
  EXPECT_EQ(game.engine.sceneLoads(), 2);
  ASSERT_TRUE(GameManager::_instance);
  EXPECT_EQ(GameManager::playedLevel(), 3);
  EXPECT_FALSE(game.engine.system<bl::ads::AdsServices>()->simulated()->showing()) << "no ad over the level";
  EXPECT_EQ(game.loggedAny("App open ad opened."), 0);
}

TEST(Splash, TheBarFillsOverTheWaitAndStopsWithTheClock) {
  test::Game game(1, "[]", "splash");
  auto* bar = bl::findObjectOfType<LoadingBar>();
  ASSERT_NE(bar, nullptr);
  game.run(6);
  // After 6 of 12 s the bar is half full; the tolerance of 0.02 amounts to 0.24 s of the wait.
  EXPECT_NEAR(bar->fill->fillAmount, 0.5f, 0.02f);
  bl::Time::setTimeScale(0);
  game.run(30);
  EXPECT_EQ(game.engine.activeSceneName(), "splash") << "the wait is on game time";
  EXPECT_NEAR(bar->fill->fillAmount, 0.5f, 0.02f);
  bl::Time::setTimeScale(1);
  // The 30 s spent at time scale 0 do not count, so 6 + 6.1 s passes the 12 s mark only now.
  game.run(6.1);
  EXPECT_EQ(game.engine.activeSceneName(), "gameplay");
}

TEST(Splash, PlacedInAnotherSceneItWaitsThreeSeconds) {
  test::Game game(1);
  // The gameplay scene is not the app's first: a splash placed there moves on sooner.
  game.engine.createObject("late splash").addComponent<XMLMenu>();
  // The splash leads to the scene that is already running, so the name alone could not show that
  // it moved on. The rise in the load count does, between 2.9 s and 3.1 s.
  const int loads = game.engine.sceneLoads();
  game.run(2.9);
  EXPECT_EQ(game.engine.sceneLoads(), loads);
  game.run(0.2);
  EXPECT_EQ(game.engine.sceneLoads(), loads + 1);
  EXPECT_EQ(game.engine.activeSceneName(), "gameplay");
}

TEST(Splash, AMarkedObjectOutlivesTheSceneLoad) {
  test::Game game(1, "[]", "splash");
  bl::GameObject& keep = game.engine.createObject("kept");
  keep.addComponent<DontDestroyOnLoad>();
  bl::Ref<bl::GameObject> kept = &keep;
  game.run(12.1);
  // Asserting the new scene first matters: without a load the object would still be there and the
  // last check would prove nothing.
  ASSERT_EQ(game.engine.activeSceneName(), "gameplay");
  EXPECT_TRUE(kept);
}

}  // namespace
