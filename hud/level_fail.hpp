#pragma once
// The level-fail page's own look: a caption picture and a smiley picture
// picked at random once per scene load, so that failing twice does not look
// the same.
#include <memory>
#include <vector>

#include "platform/core/engine.hpp"
#include "platform/ui/ui.hpp"

class LevelFail : public bl::Component {
  BL_COMPONENT(LevelFail)
 public:
  // The newest page: each scene's replaces the last one's.
  static bl::Ref<LevelFail> instance;

  // Designer-set.
  bl::Ref<bl::Image> mytag;
  std::vector<std::shared_ptr<bl::Sprite>> tags;
  bl::Ref<bl::Image> mysmileytag;
  std::vector<std::shared_ptr<bl::Sprite>> smileytags;

  void awake() override;
  void start() override;
};
