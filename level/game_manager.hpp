#pragma once
// Runs one level: builds it from its template, dresses it in its theme, counts
// the bays to fill, spins the coins, and declares the level complete once
// every car is parked.
#include <memory>
#include <string>
#include <vector>

#include "level/level_flow.hpp"
#include "platform/core/engine.hpp"
#include "platform/render/material.hpp"
#include "platform/render/renderers.hpp"

class GameManager : public bl::Component {
  BL_COMPONENT(GameManager)
 public:
  using e_GameState = LevelState;

  static bl::Ref<GameManager> _instance;
  // The level's flow of the registered game manager; none outside a level.
  static LevelFlow* flowOf();

  // This attempt's outcome; the names below are views of it.
  LevelFlow flow;
  e_GameState& m_GameState = flow.state;
  int& count = flow.parked;     // parked cars
  int& totalcars = flow.bays;   // bays in the scene
  bool& stop = flow.settled;
  int coins = 0;      // coin-on-coin trigger contacts of flying coins
  std::vector<bl::Ref<bl::GameObject>> ggg;  // the coins found at level start

  // Designer-set.
  std::vector<bl::Ref<bl::GameObject>> mlist_Levels;
  bl::Ref<bl::GameObject> Winparticals;
  bl::Ref<bl::GameObject> _gCar1, _gCar2, _gCar3;
  bl::Ref<bl::GameObject> _gCam;
  bl::Ref<bl::GameObject> _gInsParticle;
  bl::Ref<bl::LineRenderer> LineRenderer1, LineRenderer2, LineRenderer3;
  bl::Ref<bl::GameObject> _gForestTheme, _gSnowTheme, _gCityTheme, _gDesertTheme;
  std::vector<bl::Color> clr_Ouline1, clr_Ouline2, clr_Ouline3;
  std::shared_ptr<bl::Material> mat_ParkingOutline1, mat_ParkingOutline2, mat_ParkingOutline3;

  void awake() override;
  void start() override;
  void lateUpdate() override;

  void Set_GamePlay();
  void Set_Theme();

  // The level this attempt plays: the selected one, or level 1 when the
  // stored number names no level of the list. Everything of the attempt (the
  // theme, the level text, the new-car offer, the unlock) follows it; the
  // store is left as it is.
  int level() const;
  // For the pages over a level: the level of this attempt (the stored
  // selection when the scene has no game manager) and the length of the list.
  static int playedLevel();
  static int levelCount();

  // Whether completing `level` opens the new-car offer before the results.
  static bool offersNewCar(int level);
};
