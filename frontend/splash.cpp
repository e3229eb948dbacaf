/*
 * Times the move from the current scene to scene 1 in a coroutine begun by start(), while a
 * separate component fills a bar by elapsed game time. The two share no state: the bar's `seconds`
 * merely defaults to the first-scene wait, so a value set in scene data changes the bar and not
 * the moment of the load.
 */
#include "frontend/splash.hpp"

#include <algorithm>

#include "ads/ad_controller.hpp"

const bl::TypeInfo& XMLMenu::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<XMLMenu>("XMLMenu")
                                       .field("splashimage", &XMLMenu::splashimage)
                                       .field("loadingimage", &XMLMenu::loadingimage)
                                       .build();
  return info;
}

void XMLMenu::start() { startRoutine(CloseSplashscreen()); }

bl::Routine XMLMenu::CloseSplashscreen() {
  // Both branches end in scene 1; scene index 0 waits longer and also asks for the ad just before
  // it loads.
  if (bl::SceneManager::activeSceneIndex() == 0) {
    co_await bl::WaitForSeconds{kFirstSceneWait};
    // A fresh app-open ad shows over the game; the game does not wait for it.
    if (AdController_Single* ads = AdController_Single::live()) ads->ShowAppOpenAd();
    bl::SceneManager::loadScene(1);
  } else {
    co_await bl::WaitForSeconds{kOtherSceneWait};
    bl::SceneManager::loadScene(1);
  }
}

const bl::TypeInfo& DontDestroyOnLoad::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<DontDestroyOnLoad>("DontDestroyOnLoad").build();
  return info;
}

void DontDestroyOnLoad::awake() { bl::dontDestroyOnLoad(gameObject()); }

const bl::TypeInfo& LoadingBar::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<LoadingBar>("LoadingBar")
                                       .field("fill", &LoadingBar::fill).required()
                                       .field("seconds", &LoadingBar::seconds).range(0.01, 3600)
                                       .build();
  return info;
}

void LoadingBar::onEnable() {
  // Each enable restarts the count, and the direct update() replaces the old fill at once.
  startedAt_ = bl::Time::time();
  update();
}

void LoadingBar::update() {
  if (!fill) return;
  fill->filled = true;
  // With 12 seconds set, 3 seconds in gives 0.25; from 12 on it stays at 1. The division needs
  // `seconds` above zero, hence the range declared in typeInfo().
  fill->fillAmount = static_cast<float>(std::min(1.0, (bl::Time::time() - startedAt_) / seconds));
}
