#pragma once
// Three small menu controllers for level scenes named by number: a start menu
// shown until the player has tapped to play once ("once"), the in-game page
// and the result pages. The gameplay scene does not use them; they serve
// scenes that bind their buttons to them.
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"

class Menu : public bl::Component {
  BL_COMPONENT(Menu)
 public:
  static bl::Ref<Menu> instance;  // never assigned
  bl::Ref<bl::Image> title;
  bl::Ref<bl::Image> tapToStart;

  void loadnextlevel();
  void PrivacyPolicy() {}
};

class GameUI : public bl::Component {
  BL_COMPONENT(GameUI)
 public:
  static bl::Ref<GameUI> instance;
  bl::Ref<bl::GameObject> menu;
  bl::Ref<bl::GameObject> ingame;
  bl::Ref<bl::GameObject> levelfail;
  bl::Ref<bl::GameObject> levelcomplete;
  bl::Ref<bl::GameObject> coinspos;
  bl::Ref<bl::Text> coinscount;

  void awake() override;
  void start() override;
  void TapToPlay();
  void Restart();
  void Retry();
  void Next();
  void LevelCompleted();
  void LevelFailed();
  void ParticleEffect() {}
  void PrivacyPolicy() {}
};

class uimanager : public bl::Component {
  BL_COMPONENT(uimanager)
 public:
  static bl::Ref<uimanager> instance;
  std::vector<bl::Color> col;
  bl::Ref<bl::GameObject> menu;
  bl::Ref<bl::GameObject> ingame;
  bl::Ref<bl::GameObject> levelcomplete;
  bl::Ref<bl::GameObject> NEXT;
  bl::Ref<bl::GameObject> finishparticle;

  void awake() override;
  void start() override;
  void TapToPlay();
  void LevelCompleted();
  void LevelFailed();
  void Restart();
  void levelfail_ads();
  void Next();
  void NEXTLEVEL();
  void finishparticleeffect();
  void PrivacyPolicy() {}
};

// The scene after a level scene named by number: "1" after "40"; a name that
// is no number leads nowhere (empty).
std::string nextLevelSceneName(const std::string& active);
