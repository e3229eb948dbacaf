/*
 * Builds the level of one attempt and then drives its flow each frame. start() calls
 * Set_GamePlay(), which instantiates the template chosen by level(), applies the theme, and only
 * then counts bays and gathers coins, because those searches look at what is in the scene. After
 * that lateUpdate() asks the flow whether the level is complete and hands out its queued events.
 * The static functions answer for the registered manager and have a fallback for when there is
 * none.
 */
#include "level/game_manager.hpp"

#include <algorithm>

#include "level/finish_point.hpp"
#include "platform/audio/listener.hpp"
#include "platform/core/log.hpp"
#include "platform/render/camera.hpp"
#include "platform/tween/transform_tweens.hpp"
#include "progress/static_variables.hpp"

BL_ENUM(GameManager::e_GameState, "GamePlay", "Pause", "LC", "LF")

bl::Ref<GameManager> GameManager::_instance;

const bl::TypeInfo& GameManager::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<GameManager>("GameManager")
                                       .field("mlist_Levels", &GameManager::mlist_Levels).required().needs("LevelData")
                                       .field("Winparticals", &GameManager::Winparticals).required()
                                       .field("_gCar1", &GameManager::_gCar1).required().needs("Car1")
                                       .field("_gCar2", &GameManager::_gCar2).required().needs("Car2")
                                       .field("_gCar3", &GameManager::_gCar3).required().needs("Car3")
                                       .field("_gCam", &GameManager::_gCam).required().needs<bl::Camera>()
                                       .field("_gInsParticle", &GameManager::_gInsParticle).required()
                                       .field("LineRenderer1", &GameManager::LineRenderer1).required()
                                       .field("LineRenderer2", &GameManager::LineRenderer2).required()
                                       .field("LineRenderer3", &GameManager::LineRenderer3).required()
                                       .field("_gForestTheme", &GameManager::_gForestTheme).required()
                                       .field("_gSnowTheme", &GameManager::_gSnowTheme).required()
                                       .field("_gCityTheme", &GameManager::_gCityTheme).required()
                                       .field("_gDesertTheme", &GameManager::_gDesertTheme).required()
                                       .field("clr_Ouline1", &GameManager::clr_Ouline1).required()
                                       .field("clr_Ouline2", &GameManager::clr_Ouline2).required()
                                       .field("clr_Ouline3", &GameManager::clr_Ouline3).required()
                                       .field("mat_ParkingOutline1", &GameManager::mat_ParkingOutline1).required()
                                       .field("mat_ParkingOutline2", &GameManager::mat_ParkingOutline2).required()
                                       .field("mat_ParkingOutline3", &GameManager::mat_ParkingOutline3).required()
                                       .op("Set_GamePlay", &GameManager::Set_GamePlay)
                                       .op("Set_Theme", &GameManager::Set_Theme)
                                       .build();
  return info;
}

void GameManager::awake() {
  bl::keepFirstInstance(_instance, this);
  bl::AudioListener::setVolume(StaticVariables::_fSoundStatus());
}

void GameManager::start() {
  // The level starts at normal speed whatever time scale was set before it.
  bl::Time::setTimeScale(1);
  Set_GamePlay();
}

// With 60 levels, a stored 0, -3 or 61 gives 1, and so does a number whose entry is null. Testing
// for at least 1 first keeps a negative number from wrapping to a huge one in the unsigned cast.
// Level 1 itself is not tested, so the first entry of the list must exist.
int GameManager::level() const {
  const int selected = StaticVariables::_iSelectedLevel();
  const bool listed = selected >= 1 && static_cast<std::size_t>(selected) <= mlist_Levels.size() &&
                      mlist_Levels[static_cast<std::size_t>(selected - 1)];
  return listed ? selected : 1;
}

void GameManager::Set_GamePlay() {
  const int selected = StaticVariables::_iSelectedLevel();
  bl::Log::info("----- Actiave Level :::: " + std::to_string(selected));
  const int built = level();
  // Only a damaged or hand-edited store gets here; the stored value is left alone.
  if (built != selected) bl::Log::error("there is no level " + std::to_string(selected) + "; building level 1");
  const bl::GameObject& layout = *mlist_Levels[static_cast<std::size_t>(built - 1)];
  // The copy takes the template's own position and rotation, so a level stands where it was
  // designed.
  bl::instantiate(layout, layout.transform().position(), layout.transform().rotation());
  Set_Theme();
  // totalcars is a reference to flow.bays, so this sets the number that checkCompletion() compares
  // with the parked cars. It has to follow the instantiation, or the new level's bays would be
  // missed. With no bays the level can't complete, as the flow also asks for at least one parked
  // car.
  totalcars = static_cast<int>(bl::findObjectsOfType<FinishPoint>().size());
  // Set_GamePlay is also registered as an op; clearing keeps a repeated call from listing the same
  // coins twice.
  ggg.clear();
  for (bl::GameObject* coin : bl::findAllWithTag("Coin")) {
    ggg.emplace_back(coin);
    // Linear easing keeps the turning speed even through each one-second loop.
    bl::transformTweens()
        .rotate(coin->transform(), {0, -90, 0}, 1)
        .setEase(bl::Ease::Linear)
        .setLoops(-1, bl::LoopMode::Restart);
  }
}

// Switches one theme on and none off, so the four theme objects are expected to start inactive. It
// goes by level(), not the stored number, so a fallback to level 1 also gets the theme of level 1.
void GameManager::Set_Theme() {
  using Theme = StaticVariables::Theme;
  switch (StaticVariables::themeOf(level())) {
    case Theme::Forest: _gForestTheme->setActive(true); break;
    case Theme::Snow: _gSnowTheme->setActive(true); break;
    case Theme::City: _gCityTheme->setActive(true); break;
    case Theme::Desert: _gDesertTheme->setActive(true); break;
    case Theme::None: break;
  }
  // The designed colours go in first and the loop below overrides them where a car has its own;
  // otherwise a material could keep a colour painted on it earlier. at(0) throws on an empty list,
  // so each list needs at least one colour.
  mat_ParkingOutline1->color = clr_Ouline1.at(0);
  mat_ParkingOutline2->color = clr_Ouline2.at(0);
  mat_ParkingOutline3->color = clr_Ouline3.at(0);
  // A car whose look is not its tag's colour (the car the player chose in the
  // garage, or a stand-in beside it) brings its bay and its path with it, so
  // that each bay and path shows the colour of the car that belongs there.
  const std::pair<const char*, std::pair<bl::Material*, bl::LineRenderer*>> cars[] = {
      {"car1", {mat_ParkingOutline1.get(), LineRenderer1.get()}},
      {"car2", {mat_ParkingOutline2.get(), LineRenderer2.get()}},
      {"car3", {mat_ParkingOutline3.get(), LineRenderer3.get()}}};
  for (const auto& [tag, paint] : cars) {
    const bl::Color* colour = flow.colourOf(tag);
    // With no colour recorded for the tag, the bay keeps the designed colour set above and the
    // path's material is left untouched.
    if (!colour) continue;
    paint.first->color = *colour;
    // The path is optional here, unlike the bay: without a line renderer or its material only the
    // bay is painted.
    if (paint.second && paint.second->material) paint.second->material->color = *colour;
  }
}

void GameManager::lateUpdate() {
  // True at most once per attempt, since the flow marks itself settled. The Won event it queues
  // goes out in the deliver() below, in the same frame. Events that listeners publish during that
  // delivery wait for the next frame.
  if (flow.checkCompletion()) {
    Winparticals->setActive(true);
    bl::Log::info("Levelcomplete");
  }
  // The one moment of the frame at which the level's events are heard.
  flow.deliver();
}

// Level 10, then multiples of 7 above it: 14, 21, 28 and so on. Level 7 offers nothing.
bool GameManager::offersNewCar(int level) { return level == 10 || (level > 10 && level % 7 == 0); }

// The pointer leads into the manager itself, so it is valid only while that manager lives; fetch
// it anew instead of keeping it.
LevelFlow* GameManager::flowOf() {
  GameManager* gm = _instance.get();
  return gm ? &gm->flow : nullptr;
}

// With a manager the number is checked against the list; without one the stored number comes back
// as it is, possibly out of range.
int GameManager::playedLevel() {
  const GameManager* gm = _instance.get();
  return gm ? gm->level() : StaticVariables::_iSelectedLevel();
}

// Null entries count too, because a level's number is its position in the list. A result of 0 can
// also mean that there is no manager.
int GameManager::levelCount() {
  const GameManager* gm = _instance.get();
  return gm ? static_cast<int>(gm->mlist_Levels.size()) : 0;
}
