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
};

}  // namespace bl
