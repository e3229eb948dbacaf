#include "platform/ui/text.hpp"

BL_ENUM(bl::TextAlign, "Left", "Center", "Right")

namespace bl {
const TypeInfo& Text::typeInfo() {
  static const TypeInfo info = TypeBuilder<Text>("Text")
                                   .field("text", &Text::text)
                                   .field("color", &Text::color)
                                   .field("fontSize", &Text::fontSize)
                                   .field("alignment", &Text::alignment)
                                   .field("wrap", &Text::wrap)
                                   .field("outlineColor", &Text::outlineColor)
                                   .field("outlineWidth", &Text::outlineWidth)
                                   .build();
  return info;
}
}  // namespace bl
