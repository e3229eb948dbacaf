/*
 * Polls the save status once a frame and raises a notice when saving starts failing, stops again,
 * or is seen saved straight after failing. awake() must run first: it records the designed colours
 * and strip height, and show() and fade() work from those rather than from the current values.
 * show() fills the strip and stamps shownAt_; lateUpdate() then fades and hides the strip by its
 * age against that stamp.
 */
#include "hud/save_notice.hpp"

#include <algorithm>
#include <cctype>

#include "platform/prefs/prefs.hpp"

bl::Ref<SaveNotice> SaveNotice::_instance;

namespace {
// Seconds over which a notice fades out at the end of its time.
constexpr double kFadeSeconds = 0.4;

// Cuts a long reason to fit kDetailChars with its dots: 120 characters become 87 plus "...", 90 in
// all, or fewer when spaces before the dots are dropped. An empty reason stays empty, which show()
// takes as having nothing to explain.
std::string sentence(std::string s) {
  if (s.size() > SaveNotice::kDetailChars) {
    s.resize(SaveNotice::kDetailChars - 3);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s += "...";
  }
  // The cast matters because toupper is undefined for negative char values.
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// Scales the designed alpha instead of replacing it, so a strip designed at 0.8 stands at 0.8 and
// is at 0.4 halfway through the fade.
bl::Color withAlpha(bl::Color c, float a) {
  c.a *= a;
  return c;
}
}  // namespace

const bl::TypeInfo& SaveNotice::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<SaveNotice>("SaveNotice")
                                       .field("strip", &SaveNotice::strip).required()
                                       .field("title", &SaveNotice::title).required()
                                       .field("detail", &SaveNotice::detail)
                                       .field("accent", &SaveNotice::accent)
                                       .field("seconds", &SaveNotice::seconds).range(0.5, 60)
                                       .field("failingColour", &SaveNotice::failingColour)
                                       .field("savedColour", &SaveNotice::savedColour)
                                       .check([](SaveNotice& n, bl::Validation& v) {
                                         if (!n.getComponent<bl::Canvas>())
                                           v.fail("", "a SaveNotice needs a Canvas on its object, to stand over every page");
                                       })
                                       .build();
  return info;
}

void SaveNotice::awake() {
  // A later copy leaves before it records or hides anything.
  if (!bl::keepOnlyInstance(_instance, this)) return;
  if (title) titleColour_ = title->color;
  if (detail) detailColour_ = detail->color;
  if (auto* image = strip ? strip->getComponent<bl::Image>() : nullptr) stripColour_ = image->color;
  if (auto* layout = strip ? strip->getComponent<bl::RectLayout>() : nullptr) height_ = layout->sizeDelta.y;
  if (strip) strip->setActive(false);
}

void SaveNotice::lateUpdate() {
  if (_instance.get() != this) return;  // a later copy, on its way out
  const bl::PrefsStatus status = bl::Prefs::status();
  const bool failing = status.saving == bl::PrefsStatus::Saving::Failing;
  // A new stop is news even when the last one was never seen to end.
  if (failing && (!failing_ || status.stops != stops_))
    show(kFailingTitle, sentence(status.reason), failingColour);
  else if (!failing && failing_ && status.saving == bl::PrefsStatus::Saving::Saved)
    show(kSavedTitle, "", savedColour);
  // Stored only after both tests above, which need the values of the previous frame to see a
  // change.
  failing_ = failing;
  stops_ = status.stops;

  if (shownAt_ < 0) return;
  // Real time, so a notice still runs out while the game's time scale is 0.
  const double age = bl::Time::realtimeSinceStartup() - shownAt_;
  if (age >= seconds) {
    shownAt_ = -1;
    if (strip) strip->setActive(false);
    return;
  }
  // Stays at 1 until the last 0.4 seconds: with seconds at 5, age 4 gives 1 after the cap, and age
  // 4.8 gives 0.2 / 0.4 = 0.5.
  fade(static_cast<float>(std::min(1.0, (seconds - age) / kFadeSeconds)));
}

std::string SaveNotice::showing() const {
  return shownAt_ >= 0 && strip && strip->activeSelf() && title ? title->text : std::string();
}

void SaveNotice::show(const std::string& heading, const std::string& why, const bl::Color& colour) {
  if (!strip) return;
  if (title) title->text = heading;
  if (detail) {
    detail->text = why;
    detail->gameObject().setActive(!why.empty());
    // With nothing to explain, the strip is one line high.
    auto* line = detail->getComponent<bl::RectLayout>();
    // Worked out from the designed height, so repeated one-line notices don't shrink the strip
    // further. A strip of 96 with a reason line of 30 becomes 96 - 30 + 4 = 70, and the next
    // notice with a reason restores 96.
    if (auto* layout = strip->getComponent<bl::RectLayout>(); layout && line)
      layout->sizeDelta.y = why.empty() ? height_ - line->sizeDelta.y + 4 : height_;
  }
  if (accent) accent->color = colour;
  strip->setActive(true);
  // Restarts the clock, so news arriving while a notice stands replaces it and gets its full time.
  shownAt_ = bl::Time::realtimeSinceStartup();
  // Undoes the transparency left by the previous notice's fade.
  fade(1);
}

void SaveNotice::fade(float opacity) {
  if (title) title->color = withAlpha(titleColour_, opacity);
  if (detail) detail->color = withAlpha(detailColour_, opacity);
  if (auto* image = strip ? strip->getComponent<bl::Image>() : nullptr) image->color = withAlpha(stripColour_, opacity);
  // Set outright, since show() has already replaced the accent's designed colour with that of the
  // news.
  if (accent) accent->color.a = opacity;
}
