#include "platform/ui/text.hpp"

namespace bl {
const TypeInfo& Text::typeInfo() {
  static const TypeInfo info = TypeBuilder<Text>("Text")
                                   .field("text", &Text::text)
                                   .field("color", &Text::color)
                                   .field("fontSize", &Text::fontSize)
                                   .build();
  return info;
}
}  // namespace bl
