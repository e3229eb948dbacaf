#pragma once
// The notice that tells the player when progress is not reaching the store,
// and again when it does: a small strip over every scene and page, for a few
// seconds each time, that never takes a press. It lives for the whole run.
#include <string>

#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui.hpp"

class SaveNotice : public bl::Component {
  BL_COMPONENT(SaveNotice)
 public:
  // The first one of a run stays; later copies go at once.
  static bl::Ref<SaveNotice> _instance;

  // Designer-set.
  bl::Ref<bl::GameObject> strip;  // shown while there is something to say
  bl::Ref<bl::Text> title;
  bl::Ref<bl::Text> detail;        // why, when saving stopped
  bl::Ref<bl::Image> accent;       // takes the colour of the news
  float seconds = 5;               // how long each notice stands, in real time
  bl::Color failingColour{0.93f, 0.36f, 0.22f, 1};
  bl::Color savedColour{0.26f, 0.74f, 0.38f, 1};

  // The longest reason shown, in characters; a longer one is cut.
  static constexpr std::size_t kDetailChars = 90;
  static constexpr const char* kFailingTitle = "Progress is not being saved";
  static constexpr const char* kSavedTitle = "Progress saved again";

  void awake() override;
  void lateUpdate() override;

  // What the strip says now (its title), or nothing while it is hidden.
  std::string showing() const;

 private:
  void show(const std::string& heading, const std::string& why, const bl::Color& colour);
  void fade(float opacity);

  bool failing_ = false;
  unsigned stops_ = 0;
  double shownAt_ = -1;  // real time; -1 while hidden
  float height_ = 0;      // the strip's, as designed, with its reason
  bl::Color titleColour_, detailColour_, stripColour_;
};
