// The device services: which addresses reach the system's opener and how,
// and what the game's vibrations turn into.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/device/device.hpp"
#include "tests/support/game.hpp"
#include "tests/support/probe.hpp"

namespace fs = std::filesystem;

namespace {

// One row of the address table. `why` is looked for inside the single error line of a refused
// address; rows that open leave it empty, because the test returns before reading it.
struct UrlCase {
  const char* name;
  std::string url;
  bool opened;
  const char* why;  // part of the reason when refused
};
// gtest finds this overload through the argument's type and prints the row's name in a failure,
// where it could otherwise only dump the struct's bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class UrlRule : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlRule, OpensOnlyPlainWebAndStoreAddresses) {
  const UrlCase& c = GetParam();
  // The log outlives a single test, so lines left by an earlier one would upset the exact counts
  // below.
  bl::Log::clear();
  bl::Log::setCapture(true);
  bl::RecordingDevice device;
  EXPECT_EQ(device.openUrl(c.url), c.opened);
  if (c.opened) {
    EXPECT_EQ(device.openedUrls(), std::vector<std::string>{c.url});
    EXPECT_TRUE(bl::Log::entries().empty());
    return;
  }
  EXPECT_TRUE(device.openedUrls().empty());
  // This one has to stop the test, because reading entry 0 of an empty log would be out of bounds.
  ASSERT_EQ(bl::Log::entries().size(), 1u) << "one error line for a refused address";
  const bl::LogEntry& line = bl::Log::entries()[0];
  EXPECT_EQ(line.level, bl::LogLevel::Error);
  EXPECT_NE(line.text.find(c.why), std::string::npos) << line.text;
  EXPECT_EQ(line.text.find('\n'), std::string::npos) << "the line stays one line";
  // Printable ASCII runs from 0x20 to 0x7e. A byte such as 0xc3 fails either way: it is negative
  // where char is signed and above 0x7e where it is not. For the empty address all_of is true, so
  // that row also expects '' in its line.
  const bool plain = std::all_of(c.url.begin(), c.url.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; });
  // Rows with control or non-ASCII bytes need not be quoted word for word, and neither does
  // TooLong, whose address is 20 + 3000 = 3020 characters.
  if (plain && c.url.size() < 100) {
    EXPECT_NE(line.text.find("'" + c.url + "'"), std::string::npos) << "names the address: " << line.text;
  }
}

// The accepted rows guard against refusing too much: '&', '(', ')', '*' and '#' mean something to
// a shell, yet must pass in HttpWithQueryAndFragment. The lambda at the end turns each row's name
// into the test's name, so the names must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlRule,
    ::testing::Values(
        UrlCase{"Https", "https://example.org/apps/details?id=org.bayline.game", true, ""},
        UrlCase{"HttpWithQueryAndFragment", "http://example.org/a?b=1&c=(2)*3#top", true, ""},
        UrlCase{"Market", "market://details?id=org.bayline.game", true, ""},
        UrlCase{"UpperCaseScheme", "HTTPS://example.org/", true, ""},
        UrlCase{"PercentEscapes", "https://example.org/a%20b", true, ""},
        UrlCase{"File", "file:///etc/passwd", false, "only http, https and market"},
        UrlCase{"Javascript", "javascript:alert(1)", false, "only http, https and market"},
        UrlCase{"NoScheme", "example.org/page", false, "no scheme"},
        UrlCase{"OptionLike", "--help", false, "no scheme"},
        UrlCase{"Empty", "", false, "empty"},
        UrlCase{"CommandSubstitution", "https://example.org/$(touch /tmp/owned)", false, "'$'"},
        UrlCase{"Backticks", "https://example.org/`id`", false, "'`'"},
        UrlCase{"Semicolon", "https://example.org/;rm -rf ~", false, "';'"},
        UrlCase{"Pipe", "https://example.org/|sh", false, "'|'"},
        UrlCase{"Quote", "https://example.org/'x'", false, "'''"},
        UrlCase{"Blank", "https://example.org/a b", false, "' '"},
        UrlCase{"Newline", "https://example.org/\nxdg-open file:///", false, "control character"},
        UrlCase{"Escape", "https://example.org/\x1b[2J", false, "control character"},
        UrlCase{"NonAscii", "https://exa\xc3\xa9mple.org/", false, "outside ASCII"},
        UrlCase{"BadPercent", "https://example.org/%zz", false, "two hex digits"},
        UrlCase{"NoHost", "https:///etc/passwd", false, "https://HOST"},
        UrlCase{"NoSlashes", "https:example.org", false, "https://HOST"},
        UrlCase{"SchemeOnly", "market://", false, "market://HOST"},
        UrlCase{"TooLong", "https://example.org/" + std::string(3000, 'a'), false, "longer than 2048"}),
    [](const auto& p) { return std::string(p.param.name); });

// A stand-in opener, first on PATH, that writes the arguments it was given.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("bayline-opener-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    argvFile_ = dir_ / "argv";
    // The tests take this file's existence as proof that the opener ran, so a leftover one must go
    // first.
    fs::remove(argvFile_);
    const fs::path script = dir_ / "xdg-open";
    // The script writes its own path, the number of arguments and then each argument on its own
    // line, since printf repeats its format until the arguments run out. The temporary stream
    // closes at the end of the statement, so the script is complete on disk before it is made
    // executable.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" \"$@\" > '" << argvFile_.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    oldPath_ = path ? path : "";
    ::setenv("PATH", (dir_.string() + ":" + oldPath_).c_str(), 1);
    bl::Log::clear();
    bl::Log::setCapture(true);
  }
  // PATH belongs to the whole process; left changed, it would point later tests at a directory
  // that is removed here.
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Returns the path, the count and the arguments in that order. If the opener never ran, the
  // stream fails to open and the list is empty.
  std::vector<std::string> argvSeen() const {
    std::vector<std::string> lines;
    std::ifstream in(argvFile_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_, argvFile_;
  std::string oldPath_;
};

TEST_F(FakeOpener, GetsTheAddressAsItsOneArgumentWithNoShellBetween) {
  // A shell would run the part after '&' on its own and choke on the brackets.
  const std::string url = "https://example.org/a?b=1&c=(2)*3#top";
  bl::DesktopDevice device;
  ASSERT_TRUE(device.openUrl(url));
  // The opener is a process of its own, so without this wait the file could be read before it is
  // written.
  device.waitForOpeners();
  EXPECT_EQ(argvSeen(), (std::vector<std::string>{(dir_ / "xdg-open").string(), "1", url}));
  EXPECT_TRUE(bl::Log::entries().empty());
}

TEST_F(FakeOpener, IsNotStartedForARefusedAddress) {
  bl::DesktopDevice device;
  for (const char* url : {"file:///etc/passwd", "https://example.org/$(id)", "javascript:alert(1)"})
    EXPECT_FALSE(device.openUrl(url)) << url;
  // Waiting matters for a negative check too: an opener started by mistake gets the time to leave
  // its file.
  device.waitForOpeners();
  EXPECT_FALSE(fs::exists(argvFile_)) << "the opener ran";
  EXPECT_EQ(bl::Log::entries().size(), 3u);
}

TEST_F(FakeOpener, AMissingOpenerIsOneErrorLine) {
  // The address below is one the table accepts, so the missing command is the only thing left that
  // can make the call fail.
  bl::DesktopDevice device("bayline-no-such-opener");
  EXPECT_FALSE(device.openUrl("https://example.org/"));
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_NE(bl::Log::entries()[0].text.find("cannot start bayline-no-such-opener"), std::string::npos)
      << bl::Log::entries()[0].text;
}

TEST(Device, EveryFormOfVibrationReachesTheEnginesBackendInOrder) {
  test::StandardEngine engine{BAYLINE_TEST_DATA "/assets"};
  bl::Device::vibrate();
  bl::Device::vibrate(250);
  bl::Device::vibrate({0, 100, 50, 100}, 1);
  bl::Device::cancelVibration();
  EXPECT_TRUE(bl::Device::openUrl("market://details?id=org.bayline.game"));
  // Casting to a reference throws std::bad_cast if the engine has another kind of backend, so the
  // test cannot go on with a null pointer.
  auto& rec = dynamic_cast<bl::RecordingDevice&>(engine.system<bl::DeviceServices>()->backend());
  EXPECT_EQ(rec.calls(), (std::vector<std::string>{"vibrate", "vibrate 250", "vibrate [0, 100, 50, 100] repeat 1",
                                                   "cancel", "open market://details?id=org.bayline.game"}));
  // Five calls were recorded, but cancelling and opening an address do not count as vibrations.
  EXPECT_EQ(rec.vibrations(), 3);
  rec.setReachability(bl::Reachability::None);
  EXPECT_EQ(bl::Device::reachability(), bl::Reachability::None);
}

// The static calls take no engine, so they must cope with one that lacks the service: openUrl
// answers false even for an address the rules accept, and reachability reads None.
TEST(Device, AnEngineWithoutDeviceServicesIgnoresTheCalls) {
  bl::Engine engine{BAYLINE_TEST_DATA "/assets"};
  bl::Device::vibrate();
  EXPECT_FALSE(bl::Device::openUrl("https://example.org/"));
  EXPECT_EQ(bl::Device::reachability(), bl::Reachability::None);
}

TEST(Device, AParkedCarVibratesOnlyWithVibrationOn) {
  for (const float setting : {1.0f, 0.0f}) {
    test::Game g(1, test::solution(1));
    StaticVariables::_fVibrationStatus(setting);
    g.runUntil([&] { return g.state() == GameManager::e_GameState::LC; });
    ASSERT_EQ(g.state(), GameManager::e_GameState::LC);
    const std::vector<std::string>& calls = g.device().calls();
    // Only the exact text "vibrate" is counted, which is how a call without a duration is
    // recorded; "vibrate 250" would not match.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "vibrate"), setting > 0 ? 1 : 0) << "setting " << setting;
  }
}

}  // namespace
