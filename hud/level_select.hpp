#pragma once
// The level-select page: a grid of every level of the game manager's list, a
// page of tiles at a time. Each tile shows the level's number in its theme's
// colour, a lock above the highest unlocked level, and the best stars reached
// on it. Choosing an unlocked tile plays that level; nothing else of the
// progress changes.
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"

class LevelSelect : public bl::Component {
  BL_COMPONENT(LevelSelect)
 public:
  // Designer-set.
  bl::Ref<bl::GameObject> _gTile;   // the tile template (kept inactive); copied once per slot
  bl::Ref<bl::Transform> _tGrid;    // the copies go here, laid out from its top-left corner
  int _iColumns = 4;
  int _iRows = 5;
  bl::Vec2 mv_Cell{210, 232};       // distance between tile centres, canvas units
  bl::Ref<bl::Text> Text_Page;      // "1 / 3"
  bl::Ref<bl::GameObject> Btn_Prev, Btn_Next;
  std::vector<bl::Color> clr_Themes;  // forest, snow, city, desert
  bl::Color clr_NoTheme{0.55f, 0.58f, 0.66f, 1};
  bl::Color clr_Locked{0.60f, 0.62f, 0.68f, 1};
  bl::Color clr_StarOn{1.0f, 0.80f, 0.15f, 1};
  bl::Color clr_StarOff{1, 1, 1, 0.28f};

  // Run-time.
  int _iPage = 0;
  std::vector<bl::Ref<bl::GameObject>> tiles;  // one per slot of a page

  void awake() override;
  void onEnable() override;

  int perPage() const { return _iColumns * _iRows; }
  int pageCount() const;
  void Show_Page(int page);
  void NextPage();
  void PrevPage();
  // A tile of the page shown (0 is the first slot): plays its level when it is
  // unlocked; a locked one only clicks.
  void Select_Level(int slot);

  // 0 forest, 1 snow, 2 city, 3 desert; -1 for a level of no theme.
  static int themeOf(int level);

 private:
  void buildTiles();
};
