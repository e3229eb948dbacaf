#pragma once
// A text widget of the interface.
#include <string>

#include "platform/core/engine.hpp"

namespace bl {

class Text : public Component {
  BL_COMPONENT(Text)
 public:
  std::string text;
  Color color = Color::white();
  float fontSize = 48;
};

}  // namespace bl
