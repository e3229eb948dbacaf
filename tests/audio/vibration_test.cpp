// The vibration bridge: each operation reaches the device backend as it was
// called, and it keeps nothing of an engine between calls.
#include <gtest/gtest.h>

#include "audio/vibration.hpp"
#include "platform/device/device.hpp"
#include "tests/support/probe.hpp"

namespace {

struct Call {
  const char* name;
  void (*act)();
  const char* recorded;
};
void PrintTo(const Call& c, std::ostream* os) { *os << c.name; }

class Bridge : public ::testing::TestWithParam<Call> {};

bl::RecordingDevice& recorder(bl::Engine& e) {
  return dynamic_cast<bl::RecordingDevice&>(e.system<bl::DeviceServices>()->backend());
}

TEST_P(Bridge, ReachesTheDeviceOfTheRunningEngine) {
  for (int round = 0; round < 2; ++round) {  // a fresh engine: the call goes to its own device
    test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
    GetParam().act();
    EXPECT_EQ(recorder(engine).calls(), (std::vector<std::string>{GetParam().recorded})) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bridge,
    ::testing::Values(
        Call{"NoTime", [] { Vibration::Vibrate(); }, "vibrate"},
        Call{"ForATime", [] { Vibration::Vibrate(200); }, "vibrate 200"},
        Call{"LongerThan32Bits", [] { Vibration::Vibrate(5000000000LL); }, "vibrate 5000000000"},
        Call{"PatternOnce", [] { Vibration::Vibrate({0, 100, 50, 100}, -1); }, "vibrate [0, 100, 50, 100] repeat -1"},
        Call{"PatternRepeatingFromOne", [] { Vibration::Vibrate({0, 100, 50}, 1); }, "vibrate [0, 100, 50] repeat 1"},
        Call{"Cancel", [] { Vibration::Cancel(); }, "cancel"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Vibration, HasAVibratorAndDoesNothingWithoutDeviceServices) {
  EXPECT_TRUE(Vibration::HasVibrator());
  bl::Engine bare{BAYLINE_TEST_DATA "/assets"};  // no systems at all
  Vibration::Vibrate(100);
  Vibration::Vibrate({0, 10}, 0);
  Vibration::Cancel();
  EXPECT_TRUE(Vibration::HasVibrator());
}

}  // namespace
