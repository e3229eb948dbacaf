/*
 * Registers the game's component types, asset recipes and copy rules with the platform, all
 * through one call to registerAllTypes. The platform's own types go first, then the rules for
 * types that copy objects, then the art and sound recipes, and last the components one by one. The
 * includes above exist for that list, since each registration names a concrete type.
 */
#include "ads/ad_controller.hpp"
#include "ads/ad_manager.hpp"
#include "ads/ad_overlay.hpp"
#include "ads/ad_preview.hpp"
#include "anim/button_feedback.hpp"
#include "anim/fade_in_out.hpp"
#include "anim/page_anim_handler.hpp"
#include "anim/tween_handler.hpp"
#include "app/commands.hpp"
#include "art/art.hpp"
#include "audio/sound_manager.hpp"
#include "audio/settings_page.hpp"
#include "audio/sound_players.hpp"
#include "cars/aux_behaviours.hpp"
#include "cars/cars.hpp"
#include "frontend/menus.hpp"
#include "frontend/splash.hpp"
#include "hud/hint_path.hpp"
#include "hud/help_hand.hpp"
#include "hud/ingame_ui.hpp"
#include "hud/level_complete.hpp"
#include "hud/level_fail.hpp"
#include "hud/level_select.hpp"
#include "hud/save_notice.hpp"
#include "hud/timer_handler.hpp"
#include "level/finish_point.hpp"
#include "level/game_manager.hpp"
#include "cars/roster.hpp"
#include "level/pickups.hpp"
#include "meta/chest_page_handler.hpp"
#include "meta/new_skin_page.hpp"
#include "meta/upgrade_manager.hpp"
#include "platform/register.hpp"
#include "terrain/crumb.hpp"
#include "terrain/mesh_generator.hpp"
#include "terrain/regions.hpp"

namespace bayline {

// A new component needs its header above and a line of its own here. One that copies objects held
// in its fields as it comes to life also needs a copy rule.
void registerAllTypes() {
  bl::registerPlatformTypes();
  // What these copy as they come to life: the loader refuses copies that would make copies without end.
  bl::addCopyMaker("GameManager", bl::copiesOfFields({"mlist_Levels"}));
  // LevelData supplies a function of its own to work out its copies, where its neighbours just
  // list the fields that hold them. Type and field names are plain strings here, so the compiler
  // won't notice when a rename leaves one behind.
  bl::addCopyMaker("LevelData", &LevelData::copiesMade);
  bl::addCopyMaker("SoundPlayers", bl::copiesOfFields({"_gSoundManager", "_gAudioManager"}));
  registerArt();  // the recipes of the art and sound assets
  bl::registerType<GameManager>();
  bl::registerType<LevelData>();
  bl::registerType<CarID>();
  bl::registerType<OtherCarLook>();
  // readLayout in the solver finds the bays by looking for this type.
  bl::registerType<FinishPoint>();
  bl::registerType<COINS>();
  bl::registerType<Obstacle>();
  bl::registerType<Car1>();
  bl::registerType<Car2>();
  bl::registerType<Car3>();
  bl::registerType<Car4>();
  bl::registerType<IngameUi>();
  bl::registerType<HelpHand>();
  bl::registerType<HintPath>();
  // Goes through a plain function instead of the template, so what it registers is decided where
  // that function is defined.
  registerHintKind();
  bl::registerType<TimerHandler>();
  bl::registerType<LevelFail>();
  bl::registerType<LevelComplete>();
  bl::registerType<LevelSelect>();
  bl::registerType<SaveNotice>();
  bl::registerType<SoundManager>();
  bl::registerType<AudioManager>();
  bl::registerType<SoundPlayers>();
  bl::registerType<SettingPageHandler>();
  bl::registerType<TweenHandler>();
  bl::registerType<PageAnimHandler>();
  bl::registerType<UIButtonClickAnimation>();
  bl::registerType<ControlBtnAnim>();
  bl::registerType<ButtonHighLightScript>();
  bl::registerType<FadeInOut>();
  bl::registerType<AdManager>();
  bl::registerType<AdController_Single>();
  bl::registerType<AdOverlay>();
  bl::registerType<AdBannerStrip>();
  bl::registerType<AdPreview>();
  bl::registerType<UpgradeManager>();
  bl::registerType<NewSkinPage>();
  bl::registerType<ChestPageHandler>();
  bl::registerType<XMLMenu>();
  bl::registerType<DontDestroyOnLoad>();
  bl::registerType<LoadingBar>();
  bl::registerType<Menu>();
  bl::registerType<GameUI>();
  bl::registerType<uimanager>();
  // Terrain cutting and the behaviours beside the cars.
  bl::registerType<MeshGenerator>();
  bl::registerType<RegionGenerator>();
  bl::registerType<Stamp>();
  bl::registerType<Cutter>();
  bl::registerType<LevelManager>();
  bl::registerType<StopOnTerrain>();
  bl::registerType<Crumb>();
  bl::registerType<RotateAround>();
  bl::registerType<BayCoin>();
  bl::registerType<Dummy>();
  bl::registerType<PositionMarker>();
  bl::registerType<palyer>();
  bl::registerType<CameraController>();
}

}  // namespace bayline
