#pragma once
// What the headless runner sees of the interface and how a script taps it:
// the elements a player can see, and the lookup of an element by name.
#include <string>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/ui/ui.hpp"

namespace bayline {

struct ShownElement {
  std::string name;   // of its object
  bool hasText = false;
  std::string text;   // when it shows a text
  bl::Rect rect;      // screen pixels from the bottom left
  bool takesPresses = false;  // a press on it is the interface's, not the game's
};

// Every element a player can see now, in drawing order (parents before their
// children, later siblings over earlier ones, the scene before what survives
// loads, a canvas of a higher sorting order over lower ones): active in the hierarchy, with an enabled rectangle under an enabled
// canvas, of non-zero size, at least partly on screen, and showing an image
// (colour alpha times displayed opacity above what the renderer skips, and a
// fill above 0) or a non-empty text whose colour is not transparent.
std::vector<ShownElement> shownElements();

// The centre of the active element named `name` (the topmost one that takes
// presses, else the topmost of that name); false with the names of every
// active element. "Active": active in the hierarchy with an enabled rectangle
// under an enabled canvas, seen or not. For InputScript::setResolver.
bool findElement(const std::string& name, bl::Vec2& centre, std::vector<std::string>& names);

}  // namespace bayline
