// The level timer: seconds rounded up into minutes, seconds and the last two
// digits of the milliseconds, in five formats, counting up or down to 0.
#include <gtest/gtest.h>

#include "hud/timer_handler.hpp"
#include "tests/support/game.hpp"
#include "tests/support/probe.hpp"

namespace {

using Format = TimerHandler::e_TimeFormat;

// One row of the table. The name becomes part of the test's name, so googletest needs it to be
// unique and made of letters and digits.
struct Shown {
  const char* name;
  float seconds;
  Format format;
  std::string text;
};
void PrintTo(const Shown& s, std::ostream* os) { *os << s.name; }

class TimerText : public ::testing::TestWithParam<Shown> {};

TEST_P(TimerText, RoundsUpAndPadsAsTheFormatSays) {
  EXPECT_EQ(TimerHandler::format(GetParam().seconds, GetParam().format), GetParam().text);
}

// 65.2 s rounds up to 66, which is 1 minute and 6 seconds, so SS shows the 06 left after the
// minute and not 66. The milliseconds are not padded: 200 ms end in 00 and show as 0s. Auto goes
// by the rounded seconds, so 59.5 counts as 60 and gets a minutes part.
INSTANTIATE_TEST_SUITE_P(
    Table, TimerText,
    ::testing::Values(Shown{"MinutesAndSeconds", 65.2f, Format::MM_SS, "01:06"},
                      Shown{"SecondsAndMillis", 65.2f, Format::SS_MS, "06:0s"},
                      Shown{"AllParts", 65.2f, Format::MM_SS_MS, "01:06:0s"},
                      Shown{"SecondsOnly", 65.2f, Format::SS, "06"},
                      Shown{"BeforeTheFirstSecond", 0.4f, Format::SS, "01"},
                      Shown{"LastTwoDigitsOfTheMillis", 2.345f, Format::SS_MS, "03:45s"},
                      Shown{"AutoBelowAMinute", 59.0f, Format::Auto, "59:0s"},
                      Shown{"AutoAtAMinute", 59.5f, Format::Auto, "01:00:0s"},
                      Shown{"Zero", 0.0f, Format::MM_SS, "00:00"}),
    [](const auto& p) { return std::string(p.param.name); });

// A timer with its text, in a bare scene, advanced by frames of 1/60 s.
struct Clock {
  test::StandardEngine engine{bayline::assetDir()};
  TimerHandler* timer = nullptr;
  bl::Text* text = nullptr;
  Clock(TimerHandler::e_TimeType type, float start) {
    bayline::registerAllTypes();
    bl::GameObject& go = engine.createObject("Timer");
    text = go.addComponent<bl::Text>();
    // No format gives this text, so digits read later must come from the timer.
    text->text = "--";
    timer = go.addComponent<TimerHandler>();
    timer->Text_Timer = text;
    timer->m_TimeType = type;
    timer->m_TimeFormat = Format::SS;
    timer->TimeInSec = start;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(1.0f / 60);
  }
};

TEST(Timer, CountsDownToZeroThenStopsOnTheNextFrame) {
  Clock c(TimerHandler::e_TimeType::Decrement, 3);
  // 179 of the 180 frames in 3 s leave about 1/60 s, which still rounds up to 01.
  c.frames(179);
  EXPECT_TRUE(c.timer->TimerCanRun);
  EXPECT_EQ(c.text->text, "01");
  // Summing 1/60 in floats is inexact, so the count may pass 0 a frame later than 180; the flag
  // must survive frame 181 and fall in frame 182.
  c.frames(2);  // reaches 0 (or a hair below) ...
  EXPECT_EQ(c.text->text, "00");
  EXPECT_TRUE(c.timer->TimerCanRun) << "it stops only on the frame after reaching 0";
  c.frames(1);
  EXPECT_FALSE(c.timer->TimerCanRun);
  const float left = c.timer->TimeInSec;
  c.frames(30);
  EXPECT_EQ(c.timer->TimeInSec, left);
  EXPECT_EQ(c.text->text, "00");
}

TEST(Timer, AStoppedTimerKeepsItsTextAndSeconds) {
  Clock c(TimerHandler::e_TimeType::Increment, 0);
  // Half a second rounds up to 01. If the timer ran on, the 120 frames below would take it to 2.5
  // s and the text to 03.
  c.frames(30);
  EXPECT_EQ(c.text->text, "01");
  c.timer->TimerCanRun = false;
  const float at = c.timer->TimeInSec;
  c.frames(120);
  EXPECT_EQ(c.timer->TimeInSec, at);
  EXPECT_EQ(c.text->text, "01");
}

TEST(Timer, TheLevelTimerCountsUpFromTheFirstFrameAndIsTheNewest) {
  test::Game g(1);
  g.run(2.5);
  ASSERT_TRUE(TimerHandler::_instance);
  // Two frames of slack allow about 2.47 to 2.53 s, which rounds up to 3 throughout.
  EXPECT_NEAR(TimerHandler::_instance->TimeInSec, 2.5f, 2.0f / 60);
  EXPECT_EQ(TimerHandler::_instance->Text_Timer->text, "00:03");
}

}  // namespace
