/*
 * Shows the levels as pages of tiles and starts the one that is tapped. buildTiles makes one page
 * of tiles once; Show_Page then rewrites those same tiles for whichever page is open, so what it
 * sets for one page has to be set back for another. A tile knows only its slot, and Select_Level
 * joins that with _iPage to find the level. A choice is saved as a replay and the scene loaded
 * again.
 */
#include "hud/level_select.hpp"

#include <algorithm>

#include "audio/sound_manager.hpp"
#include "level/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/ui/ui.hpp"
#include "progress/static_variables.hpp"

// buildTiles uses _gTile and _tGrid unchecked and divides by _iColumns, which is why they are
// required or at least 1. The name Select_Level must match the string in buildTiles, or the tiles'
// clicks find nothing to call.
const bl::TypeInfo& LevelSelect::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<LevelSelect>("LevelSelect")
                                       .field("_gTile", &LevelSelect::_gTile).required()
                                       .field("_tGrid", &LevelSelect::_tGrid).required()
                                       .field("_iColumns", &LevelSelect::_iColumns).range(1, 10)
                                       .field("_iRows", &LevelSelect::_iRows).range(1, 10)
                                       .field("mv_Cell", &LevelSelect::mv_Cell).range(1, 2000)
                                       .field("Text_Page", &LevelSelect::Text_Page)
                                       .field("Btn_Prev", &LevelSelect::Btn_Prev)
                                       .field("Btn_Next", &LevelSelect::Btn_Next)
                                       .field("clr_Themes", &LevelSelect::clr_Themes)
                                       .field("clr_NoTheme", &LevelSelect::clr_NoTheme)
                                       .field("clr_Locked", &LevelSelect::clr_Locked)
                                       .field("clr_StarOn", &LevelSelect::clr_StarOn)
                                       .field("clr_StarOff", &LevelSelect::clr_StarOff)
                                       .op("Show_Page", &LevelSelect::Show_Page)
                                       .op("NextPage", &LevelSelect::NextPage)
                                       .op("PrevPage", &LevelSelect::PrevPage)
                                       .op("Select_Level", &LevelSelect::Select_Level)
                                       .build();
  return info;
}

namespace {
void buttonSound() { SoundManager::play(&SoundManager::Sound_Button); }

bl::Color mix(const bl::Color& a, const bl::Color& b, float t) {
  return bl::Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
}

template <class T>
T* childComponent(bl::GameObject& go, std::string_view path) {
  bl::Transform* t = go.transform().find(path);
  return t ? t->gameObject().getComponent<T>() : nullptr;
}
}  // namespace

int LevelSelect::themeOf(int level) { return static_cast<int>(StaticVariables::themeOf(level)); }

int LevelSelect::pageCount() const {
  const int levels = GameManager::levelCount();
  // Rounds up: 30 levels at 12 a page give 41 / 12 = 3 pages. With no levels it is still 1, which
  // keeps the upper bound in Show_Page from going below 0.
  return std::max(1, (levels + perPage() - 1) / perPage());
}

void LevelSelect::awake() { buildTiles(); }

void LevelSelect::buildTiles() {
  // A template holding a level-select page would copy pages without end.
  if (_gTile->getComponentInChildren<LevelSelect>(true)) {
    bl::Log::error("LevelSelect '" + name() + "': the tile template holds a level-select page; no tiles are made");
    return;
  }
  // The template stays hidden; the copies are laid out row by row from the
  // grid's top-left corner and each calls back with its slot.
  _gTile->setActive(false);
  for (int slot = 0; slot < perPage(); ++slot) {
    bl::GameObject& tile = bl::instantiate(*_gTile, _tGrid.get());
    if (auto* rect = tile.getComponent<bl::RectLayout>()) {
      rect->anchorMin = rect->anchorMax = {0, 1};
      const int col = slot % _iColumns, row = slot / _iColumns;
      // With 5 columns and cells of 100 by 100, slot 7 is column 2, row 1 and lands at 250, -150,
      // the middle of its cell; y is negative because rows go down from the top.
      rect->anchoredPosition = {mv_Cell.x * (static_cast<float>(col) + 0.5f), -mv_Cell.y * (static_cast<float>(row) + 0.5f)};
    }
    // Replaces whatever calls the template had. The slot is passed, not the level, because the
    // level behind a tile changes with the page.
    if (auto* button = tile.getComponent<bl::Button>())
      button->onClick.calls = {bl::EventCall{bl::Ref<bl::GameObject>(&gameObject()), "LevelSelect", "Select_Level", bl::Arg{slot}}};
    // Show_Page takes the index in this list as the slot, so the order must stay.
    tiles.emplace_back(&tile);
  }
}

// Levels count from 1 and pages from 0: at 12 a page, level 12 is on page 0 and level 13 on page
// 1.
void LevelSelect::onEnable() {
  // Opens on the page of the level being played.
  Show_Page((GameManager::playedLevel() - 1) / perPage());
}

void LevelSelect::Show_Page(int page) {
  // The clamp lets NextPage and PrevPage step without looking at the ends.
  _iPage = std::clamp(page, 0, pageCount() - 1);
  const int levels = GameManager::levelCount();
  const int open = StaticVariables::_iHighestLevel();  // every level ever unlocked
  for (int slot = 0; slot < static_cast<int>(tiles.size()); ++slot) {
    bl::GameObject* tile = tiles[static_cast<std::size_t>(slot)].get();
    if (!tile) continue;
    const int level = _iPage * perPage() + slot + 1;
    // On the last page the tiles past the final level are hidden; they come back when a fuller
    // page is shown.
    tile->setActive(level <= levels);
    if (level > levels) continue;
    // Named by its level, so a script can tap "Level7".
    tile->setName("Level" + std::to_string(level));
    const bool locked = level > open;
    const int theme = themeOf(level);
    const bl::Color colour = theme >= 0 && theme < static_cast<int>(clr_Themes.size())
                                 ? clr_Themes[static_cast<std::size_t>(theme)]
                                 : clr_NoTheme;
    // A locked level keeps a hint of its theme under the grey.
    if (auto* image = tile->getComponent<bl::Image>()) image->color = locked ? mix(colour, clr_Locked, 0.7f) : colour;
    if (auto* number = childComponent<bl::Text>(*tile, "Number")) {
      number->text = std::to_string(level);
      number->color.a = locked ? 0.75f : 1;
    }
    if (bl::Transform* lock = tile->transform().find("Lock")) lock->gameObject().setActive(locked);
    if (bl::Transform* stars = tile->transform().find("Stars")) {
      stars->gameObject().setActive(!locked);
      const int best = StaticVariables::_iBestStars(level);
      for (int s = 0; s < 3; ++s)
        if (auto* star = childComponent<bl::Image>(stars->gameObject(), "Star" + std::to_string(s + 1)))
          star->color = s < best ? clr_StarOn : clr_StarOff;
    }
  }
  if (Text_Page) Text_Page->text = std::to_string(_iPage + 1) + " / " + std::to_string(pageCount());
  if (Btn_Prev) Btn_Prev->setActive(_iPage > 0);
  if (Btn_Next) Btn_Next->setActive(_iPage + 1 < pageCount());
}

void LevelSelect::NextPage() {
  buttonSound();
  Show_Page(_iPage + 1);
}

void LevelSelect::PrevPage() {
  buttonSound();
  Show_Page(_iPage - 1);
}

void LevelSelect::Select_Level(int slot) {
  buttonSound();
  const int level = _iPage * perPage() + slot + 1;
  // The slot is checked as well as the level: a slot past the page would otherwise name a level of
  // a later page.
  if (slot < 0 || slot >= perPage() || level > GameManager::levelCount()) return;
  if (level > StaticVariables::_iHighestLevel()) return;  // locked: the click is all
  applyProgress(GameManager::levelCount(), ProgressStep::Replay, level);
  bl::Log::info("---- Level Select :::: " + std::to_string(level));
  // The scene loaded again takes up the level set by applyProgress, so that must come first.
  bl::SceneManager::loadScene(bl::SceneManager::activeSceneName());
}
