#pragma once
// The level timer: counts the seconds of a level (up, or down to 0) and shows
// them in one of five formats. The level-complete screen stops it and reads
// the seconds for the stars and the timer reward.
#include <string>

#include "platform/core/engine.hpp"
#include "platform/ui/text.hpp"

class TimerHandler : public bl::Component {
  BL_COMPONENT(TimerHandler)
 public:
  enum class e_TimeType { Increment = 0, Decrement = 1 };
  enum class e_TimeFormat { SS = 0, SS_MS = 1, MM_SS = 2, MM_SS_MS = 3, Auto = 4 };

  // The newest timer: each scene's replaces the last one's.
  static bl::Ref<TimerHandler> _instance;

  // Designer-set.
  bl::Ref<bl::Text> Text_Timer;
  float TimeInSec = 0;
  e_TimeType m_TimeType = e_TimeType::Increment;
  e_TimeFormat m_TimeFormat = e_TimeFormat::MM_SS;
  bool TimerCanRun = true;

  // The displayed parts, recomputed on every advance.
  int min = 0, Sec = 0, MilliSec = 0;

  void awake() override;
  void update() override;

  void TimerInc();
  void TimerDec();

  // The text of `seconds` in `format`; empty for a format outside the table.
  static std::string format(float seconds, e_TimeFormat format);

 private:
  void show();
};
