/*
 * Builds the text widget's field table once, on the first call for it, so that its five properties
 * can be reached by name, and names the three alignments.
 */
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
                                   .build();
  return info;
}
}  // namespace bl
