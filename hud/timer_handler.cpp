/*
 * Runs the level's clock. Each update() takes one step in the direction of m_TimeType, which
 * changes TimeInSec and then calls show() to refresh the parts and the text. TimeInSec is the
 * value that counts; min, Sec and MilliSec are derived from it and change only in show(). With
 * TimerCanRun false the time stands still and is kept.
 */
#include "hud/timer_handler.hpp"

#include <cmath>
#include <cstdio>

#include "ads/ad_controller.hpp"

BL_ENUM(TimerHandler::e_TimeType, "Increment", "Decrement")
BL_ENUM(TimerHandler::e_TimeFormat, "SS", "SS_MS", "MM_SS", "MM_SS_MS", "Auto")

bl::Ref<TimerHandler> TimerHandler::_instance;

const bl::TypeInfo& TimerHandler::typeInfo() {
  static const bl::TypeInfo info = bl::TypeBuilder<TimerHandler>("TimerHandler")
                                       .field("Text_Timer", &TimerHandler::Text_Timer)
                                       .field("TimeInSec", &TimerHandler::TimeInSec)
                                       .field("m_TimeType", &TimerHandler::m_TimeType)
                                       .field("m_TimeFormat", &TimerHandler::m_TimeFormat)
                                       .field("TimerCanRun", &TimerHandler::TimerCanRun)
                                       .op("TimerInc", &TimerHandler::TimerInc)
                                       .op("TimerDec", &TimerHandler::TimerDec)
                                       .build();
  return info;
}

namespace {
struct Parts {
  int min, sec, milli;
};

// Minutes and seconds of the whole seconds rounded up, and the last two digits
// of the whole milliseconds (rounded up too); C++'s division and remainder
// truncate toward zero as the displayed parts must.
Parts partsOf(float seconds) {
  // In float, as the seconds are kept: 2.345 s is 2345 ms, not 2346.
  const auto whole = static_cast<long long>(std::ceil(seconds));
  const auto millis = static_cast<long long>(std::ceil(seconds * 1000.0f));
  // 61.25 s has whole 62 and millis 61250, which gives 1 minute, 2 seconds and 50.
  return {static_cast<int>(whole / 60), static_cast<int>(whole % 60), static_cast<int>(millis % 100)};
}

std::string twoDigits(int v) {
  char buf[16];
  // Two digits is the least width, not a limit: 5 becomes "05" and 120 stays "120".
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}
}  // namespace

std::string TimerHandler::format(float seconds, e_TimeFormat f) {
  const Parts p = partsOf(seconds);
  const std::string ss = twoDigits(p.sec), ms = std::to_string(p.milli);
  switch (f) {
    case e_TimeFormat::SS: return ss;
    case e_TimeFormat::SS_MS: return ss + ":" + ms + "s";
    case e_TimeFormat::MM_SS: return twoDigits(p.min) + ":" + ss;
    case e_TimeFormat::MM_SS_MS: return twoDigits(p.min) + ":" + ss + ":" + ms + "s";
    case e_TimeFormat::Auto:
      // The choice rests on the rounded-up minute, so 59.5 s already counts as 1 minute and shows
      // as "01:00:0s".
      return p.min > 0 ? format(seconds, e_TimeFormat::MM_SS_MS) : format(seconds, e_TimeFormat::SS_MS);
  }
  // Reached by a value outside the enum; show() then leaves the text on screen as it is.
  return {};
}

void TimerHandler::awake() { bl::keepNewestInstance(_instance, this); }

void TimerHandler::update() {
  if (m_TimeType == e_TimeType::Decrement) TimerDec();
  else if (m_TimeType == e_TimeType::Increment) TimerInc();
}

void TimerHandler::TimerInc() {
  // An advertisement over the level costs the player no time.
  if (!TimerCanRun || AdController_Single::fullScreenAdOnScreen()) return;
  TimeInSec += bl::Time::deltaTime();
  show();
}

void TimerHandler::TimerDec() {
  if (TimeInSec <= 0) {
    // Having run out, the timer needs this flag set again as well as new seconds before it counts
    // on.
    TimerCanRun = false;
    return;
  }
  if (!TimerCanRun) return;
  TimeInSec -= bl::Time::deltaTime();
  show();
}

// The parts are updated even when there is no Text_Timer to write to.
void TimerHandler::show() {
  const Parts p = partsOf(TimeInSec);
  min = p.min;
  Sec = p.sec;
  MilliSec = p.milli;
  const std::string text = format(TimeInSec, m_TimeFormat);
  if (Text_Timer && !text.empty()) Text_Timer->text = text;
}
