#pragma once
// A text widget of the interface.
#include <string>

#include "platform/core/engine.hpp"

namespace bl {

enum class TextAlign { Left, Center, Right };

// With a RectLayout, the text is set inside its rectangle (wrapped when asked,
// lines from the top); without one, centred on its position in 540 x 960 units.
class Text : public Component {
  BL_COMPONENT(Text)
 public:
  std::string text;
  Color color = Color::white();
  float fontSize = 48;  // canvas units
  TextAlign alignment = TextAlign::Center;
  bool wrap = false;
  // A ring of this colour around the letters, this wide in canvas units (0:
  // none), for a text over the 3D world that must read on bright ground as on
  // dark. The renderer draws at most fontSize * 0.07 canvas units of it.
  Color outlineColor{0.05f, 0.08f, 0.15f, 0.9f};
  float outlineWidth = 0;
};

}  // namespace bl
