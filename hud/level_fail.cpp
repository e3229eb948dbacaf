/*
 * Gives the fail page a random caption and a random smiley, drawn separately in start() from two
 * lists.
 */
#include "hud/level_fail.hpp"

bl::Ref<LevelFail> LevelFail::instance;

const bl::TypeInfo& LevelFail::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<LevelFail>("LevelFail")
                                       .field("mytag", &LevelFail::mytag).required()
                                       .field("tags", &LevelFail::tags).required()
                                       .field("mysmileytag", &LevelFail::mysmileytag).required()
                                       .field("smileytags", &LevelFail::smileytags).required()
                                       .build();
  return info;
}

void LevelFail::awake() { bl::keepNewestInstance(instance, this); }

namespace {
void pick(bl::Image& image, const std::vector<std::shared_ptr<bl::Sprite>>& from) {
  auto& rnd = bl::Engine::current().random();
  // The upper bound is the list's size and has to be exclusive: three sprites give 0 to 2. The
  // list must hold at least one sprite.
  image.sprite = from[static_cast<std::size_t>(rnd.range(0, static_cast<int>(from.size())))];
  // Follows the assignment, so that the size is the new sprite's.
  image.setNativeSize();
}
}  // namespace

void LevelFail::start() {
  pick(*mytag, tags);
  pick(*mysmileytag, smileytags);
}
