// The resolution scale as frames of given durations choose it: under the
// pixel cap of the screen, down while frames run over, up again when they have
// room, and settled (not pulsing between two sizes) when the frame's time
// follows the drawn area. The durations are made up: no clock is read.
#include "platform/render/resolution_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using bl::ResolutionScaleControl;

TEST(ResolutionScale, TheCapKeepsAFrameUnderItsPixelsAndNoSmallerThanNeeded) {
  struct Case {
    int w, h;
    float cap;
  };
  for (const Case& c : std::vector<Case>{{540, 960, 1}, {1080, 1920, 0.8125f}, {1170, 2532, 0.6875f}, {2160, 3840, 0.375f}, {100000, 100000, 0.0625f}}) {
    const float cap = ResolutionScaleControl::cap(c.w, c.h, 1.5e6);
    EXPECT_FLOAT_EQ(cap, c.cap) << c.w << "x" << c.h;
    if (cap < 1 && cap > ResolutionScaleControl::kStep) {
      EXPECT_LE(c.w * cap * c.h * cap, 1.5e6) << c.w << "x" << c.h;
      const float next = cap + ResolutionScaleControl::kStep;
      EXPECT_GT(c.w * next * c.h * next, 1.5e6) << "one step more is over: " << c.w << "x" << c.h;
    }
  }
}

// A phone at pixel ratio 3 whose frames take `seconds(scale, frame)`.
struct Trace {
  const char* name;
  int frames;
  std::function<double(float, int)> seconds;
  float expectedEnd;
  bool neverUp;  // the scale only falls
};
void PrintTo(const Trace& t, std::ostream* os) { *os << t.name; }

class ResolutionScaleTrace : public testing::TestWithParam<Trace> {};

TEST_P(ResolutionScaleTrace, EndsWhereTheFramesFit) {
  const Trace& t = GetParam();
  ResolutionScaleControl control;
  control.setScreen(1170, 2532);
  const float cap = control.scale();
  float last = cap;
  for (int i = 0; i < t.frames; ++i) {
    const float s = control.frame(t.seconds(control.scale(), i));
    ASSERT_LE(s, cap) << "frame " << i;
    ASSERT_GE(s, 0.5f) << "frame " << i;
    if (t.neverUp) {
      ASSERT_LE(s, last) << "frame " << i;
    }
    last = s;
  }
  EXPECT_FLOAT_EQ(control.scale(), t.expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(Frames, ResolutionScaleTrace,
                         testing::Values(Trace{"WithinBudgetStaysAtTheCap", 2000, [](float, int) { return 1.0 / 60; }, 0.6875f, true},
                                         Trace{"AlwaysSlowFallsToTheLowest", 2000, [](float, int) { return 0.2; }, 0.5f, true},
                                         // A tab in the background: stalls are not frames.
                                         Trace{"StallsAreNotCounted", 2000, [](float, int) { return 2.0; }, 0.6875f, true},
                                         // One slow frame in ten is smoothed away.
                                         Trace{"ASlowFrameNowAndThenMovesNothing", 2000,
                                               [](float, int i) { return i % 10 == 0 ? 0.05 : 1.0 / 60; }, 0.6875f, true},
                                         Trace{"ASlowSpellThenRoomClimbsBackToTheCap", 4000,
                                               [](float, int i) { return i < 300 ? 0.1 : 1.0 / 60; }, 0.6875f, false}),
                         [](const testing::TestParamInfo<Trace>& p) { return std::string(p.param.name); });

TEST(ResolutionScale, FramesThatFollowTheAreaSettleRatherThanPulse) {
  // A screen that shows a frame every 1/60 s: a frame's work (4 ms and the
  // fill, which goes with the area) that misses one showing waits for the
  // next. The work fits in 1/60 s at 0.5625 a side and not at 0.625, so each
  // step up doubles the frame's time.
  const auto seconds = [](float s) { return 0.004 + 0.036 * s * s <= 1.0 / 60 ? 1.0 / 60 : 2.0 / 60; };
  ResolutionScaleControl control;
  control.setScreen(1170, 2532);
  std::vector<float> scales;
  for (int i = 0; i < 20000; ++i) scales.push_back(control.frame(seconds(control.scale())));
  int changes = 0;
  for (std::size_t i = 10000; i < scales.size(); ++i) {
    changes += scales[i] != scales[i - 1];
    EXPECT_GE(scales[i], 0.5625f) << i;
    EXPECT_LE(scales[i], 0.625f) << i;
  }
  // Each try of the larger size is taken back, and the tries grow rarer:
  // at most one every 1920 frames, two changes each.
  EXPECT_LE(changes, 2 * (10000 / 1920 + 1));
  EXPECT_FLOAT_EQ(scales.back(), 0.5625f);
}

TEST(ResolutionScale, ALargerScreenLowersTheScaleAtOnceASmallerOneLetsItRise) {
  ResolutionScaleControl control;
  control.setScreen(540, 960);
  EXPECT_FLOAT_EQ(control.scale(), 1);
  control.setScreen(1170, 2532);
  EXPECT_FLOAT_EQ(control.scale(), 0.6875f);
  control.setScreen(540, 960);
  for (int i = 0; i < 2000; ++i) control.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(control.scale(), 1);
}

}  // namespace
