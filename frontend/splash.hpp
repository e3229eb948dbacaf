#pragma once
// The splash scene: it stays on screen while the ads network starts and loads
// an app-open advertisement, shows that advertisement, and goes on to the
// gameplay scene.
#include "platform/core/engine.hpp"
#include "platform/core/routine.hpp"
#include "platform/ui/ui.hpp"

class XMLMenu : public bl::Component {
  BL_COMPONENT(XMLMenu)
 public:
  // Designer-set; the scene shows them, no operation reads them.
  bl::Ref<bl::GameObject> splashimage;
  bl::Ref<bl::GameObject> loadingimage;

  // How long the app's first scene waits, in game seconds; elsewhere the wait is shorter.
  static constexpr float kFirstSceneWait = 12;
  static constexpr float kOtherSceneWait = 3;

  void start() override;

 private:
  bl::Routine CloseSplashscreen();
};

// Marks its whole object to survive scene loads.
class DontDestroyOnLoad : public bl::Component {
  BL_COMPONENT(DontDestroyOnLoad)
 public:
  void awake() override;
};

// The splash's progress bar: fills its image over the splash's wait, on game
// time, so the player sees that the game is on its way.
class LoadingBar : public bl::Component {
  BL_COMPONENT(LoadingBar)
 public:
  bl::Ref<bl::Image> fill;
  float seconds = XMLMenu::kFirstSceneWait;

  void onEnable() override;
  void update() override;

 private:
  double startedAt_ = 0;
};
