// The ads layer over the simulated network, as the ad controller will use it:
// answers by mode and their timing in frames, events held until the
// main-thread option is on, rewards, paid values, readiness, banners, the
// inspector, repeatability under a seed, and ads that go away mid-flight.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/ads.hpp"
#include "platform/ads/simulated.hpp"
#include "platform/core/log.hpp"
#include "platform/device/device.hpp"
#include "tests/support/probe.hpp"

namespace ads = bl::ads;

namespace {

// One answer as the game saw it.
struct Answer {
  // Engine frame count when the callback ran. Timing tests compare it with latency times 60, so a
  // 0.5 s answer to a load made before the first frame reads 30.
  std::uint64_t frame = 0;
  bool filled = false;
  // Stays -1 when the answer carries no error, which is what the table of modes expects for a
  // filled load.
  int code = -1;
  std::string message;
  // Compares frame, result, code and message together, so two whole runs can be checked for
  // equality as vectors in the seed test.
  bool operator==(const Answer&) const = default;
};

// Gives each test its own engine with a simulated network, seeded with 0 and with pacing switched
// off. Tests make ad calls, step frames by hand and look at what came back. Most of them first
// turn on main-thread delivery, because a fresh network holds its events until that is done.
class AdsTest : public ::testing::Test {
 protected:
  void SetUp() override { restart(0); }
  void TearDown() override {
    // The ads mode is kept outside the engine and outlives it, so it is put back to Fill here.
    // Otherwise a test that chose NoFill or Off would pass its mode on to the next one.
    engine_.reset();
    ads::setMode(ads::Mode::Fill);
  }
  // A fresh engine with the standard systems, seeded.
  void restart(std::uint64_t seed) {
    // Frees the old engine before the new one is built. Assigning the result of make_unique
    // directly would construct the second engine while the first still existed.
    engine_.reset();
    engine_ = std::make_unique<test::StandardEngine>(BAYLINE_TEST_DATA "/assets");
    // Seeded before any ad call, since the flaky mode's results depend on this generator and a
    // draw made earlier would shift the ones after it.
    engine_->random().setSeed(seed);
    // Every show here goes through; the pacing of full-screen ads has its own table below.
    net().setPacing({0, 0});
  }
  bl::Engine& engine() { return *engine_; }
  // Looks the network up afresh on each call, so it follows a restart. A reference kept by a
  // caller is good until the next restart, and the engine must exist when this is called.
  ads::SimulatedNetwork& net() { return *engine_->system<ads::AdsServices>()->simulated(); }
  void frames(int n) { test::frames(*engine_, n); }
  // Runs frames until `done` holds; returns how many it took (limit + 1 when it never did).
  template <class F>
  int framesUntil(F done, int limit = 2000) {
    // The condition is tested before each frame, so one that already holds returns 0. `n <= limit`
    // allows one frame past the limit: with 2000, a condition that stays false ends the loop at
    // 2001, which callers can tell from a result within the limit.
    int n = 0;
    while (!done() && n <= limit) {
      engine_->frame(test::kFrame);
      ++n;
    }
    return n;
  }
  std::uint64_t frame() const { return engine_->frameCount(); }

  std::unique_ptr<test::StandardEngine> engine_;
};

// A load of any format, answered into `out`.
void loadFormat(ads::Format f, const std::string& unit, std::optional<Answer>& out, bl::Engine& e,
                std::shared_ptr<ads::BannerView>* banner = nullptr) {
  // Holds references to `out` and to the engine, and each callback keeps its own copy of this
  // lambda. The caller's slot must therefore stay at the same address until the answer has come or
  // the engine is gone.
  auto record = [&out, &e](bool filled, const std::optional<ads::LoadFailure>& error) {
    Answer a;
    a.frame = e.frameCount();
    a.filled = filled;
    if (error) {
      a.code = error->code;
      a.message = error->message;
    }
    out = a;
  };
  // The three other full-screen formats share one call shape, while app-open also takes an
  // orientation. The loaded ad is dropped when its callback returns, because these tests look at
  // the answer and not at the ad.
  const ads::AdRequest request;
  switch (f) {
    case ads::Format::Interstitial:
      ads::InterstitialAd::load(unit, request, [record](auto ad, const auto& err) { record(ad != nullptr, err); });
      break;
    case ads::Format::Rewarded:
      ads::RewardedAd::load(unit, request, [record](auto ad, const auto& err) { record(ad != nullptr, err); });
      break;
    case ads::Format::RewardedInterstitial:
      ads::RewardedInterstitialAd::load(unit, request,
                                        [record](auto ad, const auto& err) { record(ad != nullptr, err); });
      break;
    case ads::Format::AppOpen:
      ads::AppOpenAd::load(unit, ads::Orientation::Portrait, request,
                           [record](auto ad, const auto& err) { record(ad != nullptr, err); });
      break;
    // A banner answers through events on its view instead of a load callback, so `banner` must not
    // be null here and the caller must keep the view alive: a view that is released mid-load
    // delivers nothing. The handlers are attached before loadAd so that no answer can be missed.
    case ads::Format::Banner: {
      *banner = ads::BannerView::create(unit, ads::AdSize::banner(), ads::BannerPosition::Bottom);
      (*banner)->onLoaded += [record] { record(true, std::nullopt); };
      (*banner)->onFailedToLoad += [record](const ads::LoadFailure& err) { record(false, err); };
      (*banner)->loadAd(request);
      break;
    }
  }
}

// One row per mode: what the device must report as soon as the mode is set, and the result and
// frame that each of the five formats must then share.
struct ModeCase {
  const char* mode;
  bool reachable;
  bool filled;
  int code;            // of the load error, -1 when filled
  std::uint64_t frame;  // of the answer, for a load made before the first frame (1/60 s frames)
};
// GoogleTest finds this by argument-dependent lookup and prints the mode's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.mode; }

// Adds the parameter through WithParamInterface because AdsTest already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class EveryMode : public AdsTest, public ::testing::WithParamInterface<ModeCase> {};

// Pins the answer to an exact frame from both sides. For "fill" it runs 29 frames and expects
// silence, then one more and expects all five answers at frame 30; for "off" the split is 5 and 1.
TEST_P(EveryMode, EveryFormatIsAnsweredAfterTheModesLatencyWithItsResult) {
  const ModeCase& c = GetParam();
  // The engine was already built by SetUp, so this also checks that a mode change reaches a
  // network that is running.
  ASSERT_TRUE(ads::setMode(c.mode));
  EXPECT_EQ(bl::Device::networkReachable(), c.reachable) << "the device backend reports what the network says";
  // Without this the answers would be held inside the network and the slots below would stay
  // empty.
  ads::AdsSdk::deliverEventsOnMainThread(true);
  const ads::Format formats[] = {ads::Format::Banner, ads::Format::Interstitial, ads::Format::Rewarded,
                                 ads::Format::RewardedInterstitial, ads::Format::AppOpen};
  std::optional<Answer> answers[5];
  std::shared_ptr<ads::BannerView> banner;
  // Slot i belongs to formats[i]. The unit ids are made non-empty on purpose, as an empty one is
  // refused with code 1 whatever the mode. The banner pointer goes to every call, but the Banner
  // case alone writes to it.
  for (int i = 0; i < 5; ++i) loadFormat(formats[i], "unit-" + std::to_string(i), answers[i], engine(), &banner);
  frames(static_cast<int>(c.frame) - 1);
  for (auto& a : answers) EXPECT_FALSE(a) << "answered a frame early";
  frames(1);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(ads::formatName(formats[i]));
    ASSERT_TRUE(answers[i]);
    EXPECT_EQ(answers[i]->frame, c.frame);
    EXPECT_EQ(answers[i]->filled, c.filled);
    EXPECT_EQ(answers[i]->code, c.code);
    // A message must come with each failure and with no fill, so emptiness has to equal the
    // expected result.
    EXPECT_EQ(answers[i]->message.empty(), c.filled);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryMode,
                         ::testing::Values(ModeCase{"fill", true, true, -1, 30},      // 0.5 s
                                           ModeCase{"nofill", true, false, 3, 30},    // no fill
                                           ModeCase{"slow", true, true, -1, 240},     // 4 s
                                           ModeCase{"off", false, false, 2, 6}),      // network error at once
                         [](const auto& p) { return std::string(p.param.mode); });

TEST_F(AdsTest, FlakyMixesFillsAndFailuresWithinItsLatencies) {
  ads::setMode(ads::Mode::Flaky);
  ads::AdsSdk::deliverEventsOnMainThread(true);
  // Sized once and not grown afterwards, since each pending load keeps a reference to its element.
  std::vector<std::optional<Answer>> answers(40);
  for (auto& a : answers) loadFormat(ads::Format::Interstitial, "unit", a, engine());
  // Runs the longest latency in frames plus one, so a load that drew the full latency is answered
  // even if its time rounds up to the next frame.
  frames(static_cast<int>(ads::kFlakyLongest * 60) + 1);
  int filled = 0;
  for (auto& a : answers) {
    ASSERT_TRUE(a) << "every flaky load is answered within " << ads::kFlakyLongest << " s";
    EXPECT_GE(a->frame, static_cast<std::uint64_t>(ads::kFlakyShortest * 60));
    filled += a->filled;
    if (!a->filled) {
      // Code 1, the invalid request of an empty unit id, is left out: these loads have a proper
      // id, so it would mean the failure came from somewhere else.
      EXPECT_TRUE(a->code == 0 || a->code == 2 || a->code == 3) << a->code;
    }
  }
  // Loose bounds of 11 to 34 fills out of 40 show a real mix without fixing the exact share. The
  // seed is 0 for every run, so the count does not vary from one run to the next.
  EXPECT_GT(filled, 10);
  EXPECT_LT(filled, 35);
}

// The mode is still Fill here, so the failure can come from the id check alone. Running the 30
// frames of the fill latency is enough for the refusal to arrive.
TEST_F(AdsTest, AnEmptyUnitIdIsAnInvalidRequest) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::optional<Answer> a;
  loadFormat(ads::Format::Rewarded, "", a, engine());
  frames(30);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->filled);
  EXPECT_EQ(a->code, 1);
  EXPECT_NE(a->message.find("unit id is empty"), std::string::npos) << a->message;
}

TEST_F(AdsTest, ANetworkTheDeviceCannotReachFailsLikeTheOffMode) {
  // The reference cast throws std::bad_cast if the engine's device backend is not the recording
  // one, so a changed test engine fails loudly instead of skipping the setup.
  auto& device = dynamic_cast<bl::RecordingDevice&>(engine().system<bl::DeviceServices>()->backend());
  device.setReachability(bl::Reachability::None);
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::optional<Answer> a;
  loadFormat(ads::Format::Interstitial, "unit", a, engine());
  // The mode is still Fill, whose answers take 30 frames. An answer within 6 shows that the load
  // took the quick network-error path of the off mode.
  frames(6);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, 2);
}

// No frame is run between the mode change and the checks, so reachability has to be read from the
// current mode and not refreshed by a later update.
TEST_F(AdsTest, SwitchingModesMidRunChangesReachabilityAtOnce) {
  ads::setMode(ads::Mode::Off);
  EXPECT_FALSE(bl::Device::networkReachable());
  EXPECT_EQ(bl::Device::reachability(), bl::Reachability::None);
  ads::setMode(ads::Mode::Fill);
  EXPECT_TRUE(bl::Device::networkReachable());
  EXPECT_EQ(ads::defaultMode(), ads::Mode::Fill);
}

// Runs without the fixture or an engine, which works because the mode is stored apart from both.
// Matching is exact: a capital letter, a hyphen or a trailing space is enough to be refused, and
// the refused text is quoted back in the message.
TEST(AdsMode, NamesAreCheckedAndTheErrorListsTheValidOnes) {
  for (const char* good : {"fill", "nofill", "slow", "flaky", "off"}) {
    std::string why;
    EXPECT_TRUE(ads::setMode(good, &why)) << good;
    EXPECT_EQ(ads::modeName(ads::defaultMode()), std::string(good));
  }
  for (const char* bad : {"", "Fill", "no-fill", "on", "fill "}) {
    std::string why;
    EXPECT_FALSE(ads::setMode(bad, &why)) << bad;
    EXPECT_EQ(why, "unknown ads mode '" + std::string(bad) + "': expected fill, nofill, slow, flaky or off");
  }
  // Off is expected because "off" is the last valid name in the first loop. Reordering that list
  // changes what this line must say.
  EXPECT_EQ(ads::defaultMode(), ads::Mode::Off) << "a refused name leaves the mode as it was";
  // There is no TearDown in a plain TEST, so the mode is put back by hand for the tests that
  // follow.
  ads::setMode(ads::Mode::Fill);
}

TEST_F(AdsTest, EventsWaitForTheMainThreadOptionAndComeOutInOrder) {
  std::vector<std::string> seen;
  // Handlers are registered in the order start, rewarded, interstitial, and the same order is
  // expected at the end. The ASSERT inside this lambda leaves only the lambda, so a wrong source
  // count shows up as a failure with "init" missing from the list.
  ads::AdsSdk::initialize([&](const ads::StartStatus& s) {
    ASSERT_EQ(s.sources.size(), 1u);
    EXPECT_TRUE(s.sources[0].ready);
    seen.push_back("init");
  });
  ads::RewardedAd::load("r", {}, [&](auto ad, const auto&) { seen.push_back(ad ? "rewarded" : "rewarded failed"); });
  ads::InterstitialAd::load("i", {}, [&](auto ad, const auto&) { seen.push_back(ad ? "inter" : "inter failed"); });
  // Two seconds, four times the fill latency, so the silence checked next is due to the option
  // being off and not to answers still under way.
  frames(120);
  EXPECT_TRUE(seen.empty()) << "an answer came out before the option was on";
  EXPECT_EQ(net().heldEvents(), 3u);
  // formatStates is indexed by the numeric value of the format. The state here moves when the
  // network answers, independent of whether the game has been told.
  EXPECT_EQ(net().formatStates()[static_cast<int>(ads::Format::Rewarded)].state, ads::AdState::Loaded)
      << "the network itself has answered";
  ads::AdsSdk::deliverEventsOnMainThread(true);
  EXPECT_TRUE(seen.empty()) << "held events come out at the services moment, not inside the call";
  // One frame is needed because switching the option on does not run handlers itself. A game can
  // therefore flip it in the middle of its own setup without being called back from inside that
  // call.
  frames(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"init", "rewarded", "inter"}));
  EXPECT_EQ(net().heldEvents(), 0u);
}

// The option is left off for the whole test, so nothing drains the queue. Ten answers more than
// kHeldLimit arrive: the count must stop at the limit, and the ten that do not fit must share one
// error line instead of writing ten.
TEST_F(AdsTest, HeldEventsAreBoundedWithOneErrorLine) {
  bl::Log::clear();
  // A null callback is accepted, and its answer still takes a place among the held events.
  for (std::size_t i = 0; i < ads::kHeldLimit + 10; ++i) ads::InterstitialAd::load("i", {}, nullptr);
  frames(31);
  EXPECT_EQ(net().heldEvents(), ads::kHeldLimit);
  int errors = 0;
  for (const bl::LogEntry& e : bl::Log::entries())
    if (e.level == bl::LogLevel::Error && e.text.find("main-thread option") != std::string::npos) ++errors;
  EXPECT_EQ(errors, 1);
}

// A loaded full-screen ad of type Ad with every event written into `log`.
template <class Ad>
std::shared_ptr<Ad> loaded(ads::SimulatedNetwork&, bl::Engine& e, std::vector<std::string>& log,
                           const std::string& unit = "unit") {
  // Returns the ad, or nullptr if none came within 60 frames. Callers turn main-thread delivery on
  // and stay in Fill mode first, so the answer comes after 30 frames, inside the loop below where
  // `keep` still has its target.
  std::shared_ptr<Ad> out;
  auto keep = [&out](std::shared_ptr<Ad> ad, const std::optional<ads::LoadFailure>&) { out = ad; };
  // AppOpenAd::load takes an orientation and the others do not. With `if constexpr` the branch
  // that does not fit the type is dropped at compile time instead of failing to compile.
  if constexpr (std::is_same_v<Ad, ads::AppOpenAd>)
    Ad::load(unit, ads::Orientation::Portrait, {}, keep);
  else
    Ad::load(unit, {}, keep);
  // Stops on the frame the ad arrives, so the handlers below are in place before a caller can show
  // it.
  for (int i = 0; i < 60 && !out; ++i) e.frame(test::kFrame);
  if (!out) return nullptr;
  // The handlers refer to the caller's log, which must outlive the events. Codes and amounts are
  // written into the text so that one comparison of the list checks order and values together.
  out->onOpened += [&log] { log.push_back("opened"); };
  out->onClosed += [&log] { log.push_back("closed"); };
  out->onImpression += [&log] { log.push_back("impression"); };
  out->onClicked += [&log] { log.push_back("clicked"); };
  out->onFailedToShow += [&log](const ads::AdError& err) { log.push_back("failed to show " + std::to_string(err.code)); };
  out->onPaid += [&log](const ads::PaidValue& v) {
    log.push_back("paid " + v.currency + " " + std::to_string(v.millionths));
  };
  return out;
}

// A rewarded ad lasts 10 s, or 600 frames. `closeAfter` is the time at which the policy closes it,
// and an empty value lets it play to its end.
struct RewardCase {
  const char* name;
  std::optional<double> closeAfter;
  int rewards;
  int closeFrame;  // frames after the show
};
void PrintTo(const RewardCase& c, std::ostream* os) { *os << c.name; }

class RewardedClose : public AdsTest, public ::testing::WithParamInterface<RewardCase> {};

// Counts frames from the show to the "closed" event and compares the whole event list. The reward
// has to sit between the paid event and the close, and be absent when the ad was closed early.
TEST_P(RewardedClose, GrantsTheRewardOnlyWhenWatchedToTheEnd) {
  const RewardCase& c = GetParam();
  ads::AdsSdk::deliverEventsOnMainThread(true);
  // The first value lets the policy close the ad without a player, the second says when. With
  // false, as in the overlay test, the ad stays up until closeShowing is called.
  net().setShowPolicy({true, c.closeAfter});
  std::vector<std::string> log;
  auto ad = loaded<ads::RewardedAd>(net(), engine(), log);
  ASSERT_TRUE(ad);
  EXPECT_TRUE(ad->canShowAd());
  ad->show([&](const ads::Reward& r) { log.push_back("reward " + r.type + " " + std::to_string(int(r.amount))); });
  // Checked before another frame runs: the ad is used up by the call to show, not by the events
  // that follow it.
  EXPECT_FALSE(ad->canShowAd()) << "an ad is shown once";
  const std::uint64_t shownAt = frame();
  const int took = framesUntil([&] { return !log.empty() && log.back() == "closed"; });
  EXPECT_EQ(took, c.closeFrame);
  EXPECT_EQ(frame() - shownAt, static_cast<std::uint64_t>(c.closeFrame));
  std::vector<std::string> expected = {"opened", "impression", "paid USD 40000"};
  for (int i = 0; i < c.rewards; ++i) expected.push_back("reward coins 10");
  expected.push_back("closed");
  EXPECT_EQ(log, expected);
  // Longer than the 600 frames of a full ad, so the second show is tried well after the first has
  // finished. Its refusal, code 10, is delivered on the next frame like any other event.
  frames(700);
  ad->show([&](const ads::Reward&) { log.push_back("reward again"); });
  frames(1);
  EXPECT_EQ(log.back(), "failed to show 10") << "a second show is refused and earns nothing";
  EXPECT_FALSE(net().showing());
}

// At 60 frames a second, 3 s is frame 180. 9.98 s falls at 598.8, so the close comes on frame 599,
// one short of the 600 that earn the reward: nearly the end still pays nothing.
INSTANTIATE_TEST_SUITE_P(Table, RewardedClose,
                         ::testing::Values(RewardCase{"WatchedToTheEnd", std::nullopt, 1, 600},
                                           RewardCase{"ClosedAfterThreeSeconds", 3.0, 0, 180},
                                           RewardCase{"ClosedAJiffyBeforeTheEnd", 9.98, 0, 599}),
                         [](const auto& p) { return std::string(p.param.name); });

// Plays the part of an on-screen card: it reads the countdown from the ad being shown and closes
// it by hand, once after its end and once 2 s in.
TEST_F(AdsTest, TheOverlayClosesAShownAdAndSeesItsCountdown) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  net().setShowPolicy({false, std::nullopt});
  std::vector<std::string> log;
  auto ad = loaded<ads::RewardedInterstitialAd>(net(), engine(), log);
  ASSERT_TRUE(ad);
  int rewards = 0;
  ad->show([&](const ads::Reward& r) {
    EXPECT_EQ(r.amount, 5);
    ++rewards;
  });
  // Thirty seconds, well past the ad's length, to show that the countdown stops at 0 instead of
  // going negative.
  frames(60 * 30);
  ASSERT_TRUE(net().showing()) << "with no auto-close the ad stays until the game closes it";
  EXPECT_EQ(net().showing()->format, ads::Format::RewardedInterstitial);
  EXPECT_DOUBLE_EQ(net().showing()->countdown(), 0);
  EXPECT_TRUE(net().showing()->watchedToEnd());
  net().clickShowing();
  net().closeShowing();
  net().closeShowing();  // a second press finds nothing to close
  // The ad leaves the screen inside closeShowing, while the reward and the "closed" event wait for
  // the next frame. That is why one frame is run before they are checked.
  EXPECT_FALSE(net().showing());
  frames(1);
  EXPECT_EQ(rewards, 1);
  // The reward is missing from this list because this show counts it in `rewards` instead of
  // logging it. The doubled close must leave one "closed".
  EXPECT_EQ(log, (std::vector<std::string>{"opened", "impression", "paid USD 30000", "clicked", "closed"}));

  log.clear();
  auto early = loaded<ads::RewardedAd>(net(), engine(), log);
  early->show([&](const ads::Reward&) { ++rewards; });
  frames(120);
  ASSERT_TRUE(net().showing());
  // 120 frames are 2 s, leaving 8 of the ad's 10. The tolerance allows for rounding in the summed
  // frame times.
  EXPECT_NEAR(net().showing()->secondsWatched, 2.0, 1e-4);
  EXPECT_NEAR(net().showing()->countdown(), 8.0, 1e-4);
  net().closeShowing();
  frames(1);
  EXPECT_EQ(rewards, 1) << "closed early: no reward";
  EXPECT_EQ(log.back(), "closed");
}

TEST_F(AdsTest, PaidEventsCarryTheFormatsValue) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<ads::PaidValue> paid;
  // Added next to the handler that `loaded` has already attached; an event can have several, so
  // the log and this list both receive the value.
  auto note = [&paid](const ads::PaidValue& v) { paid.push_back(v); };
  std::vector<std::string> log;
  auto inter = loaded<ads::InterstitialAd>(net(), engine(), log);
  auto open = loaded<ads::AppOpenAd>(net(), engine(), log);
  auto banner = ads::BannerView::create("b", ads::AdSize::banner(), ads::BannerPosition::Top);
  inter->onPaid += note;
  open->onPaid += note;
  banner->onPaid += note;
  banner->loadAd({});
  // Delivers the banner's load and its impression, so the banner's value is the first in the list.
  frames(30);
  inter->show();
  // Long enough for the interstitial to end and be closed by the default policy. Showing the
  // app-open ad while it was still up would be refused with code 12 and bring no paid event.
  frames(400);
  open->show();
  frames(400);
  ASSERT_EQ(paid.size(), 3u);
  // In the order paid: banner, interstitial, app-open. The unit is a millionth of the currency, so
  // 25000 is 0.025 USD.
  const std::int64_t micros[] = {1200, 25000, 15000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(paid[i].currency, "USD");
    EXPECT_EQ(paid[i].millionths, micros[i]);
    EXPECT_EQ(paid[i].certainty, ads::ValueCertainty::Estimated);
  }
}

TEST_F(AdsTest, AppOpenReadinessFollowsLoadShowAndDestroy) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> log;
  auto first = loaded<ads::AppOpenAd>(net(), engine(), log);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->canShowAd());
  EXPECT_EQ(first->answerInfo().origin, "Simulated network");
  EXPECT_FALSE(first->answerInfo().answerId.empty());
  first->destroy();
  EXPECT_FALSE(first->canShowAd()) << "a destroyed ad cannot be shown";
  // Showing a destroyed ad is reported to its handlers as code 11, not passed over in silence, so
  // destroy must leave the handlers attached.
  first->show();
  frames(1);
  EXPECT_EQ(log, std::vector<std::string>{"failed to show 11"});
  EXPECT_FALSE(net().showing());

  log.clear();
  auto second = loaded<ads::AppOpenAd>(net(), engine(), log);
  auto inter = loaded<ads::InterstitialAd>(net(), engine(), log);
  // The second ad takes the screen at once. The interstitial asked for in the same frame is
  // refused with code 12, and unlike the code 10 and 11 cases it remains ready for a later try.
  second->show();
  EXPECT_FALSE(second->canShowAd());
  inter->show();
  frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"opened", "impression", "paid USD 15000", "failed to show 12"}))
      << "one full-screen ad at a time";
  EXPECT_TRUE(inter->canShowAd()) << "the refused one stays ready";
}

TEST_F(AdsTest, BannersRecordTheirStateForTheRenderer) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> log;
  auto rect = ads::BannerView::create("rect", ads::AdSize::rectangle(), ads::BannerPosition::BottomLeft);
  // Hiding from inside the loaded handler is the delicate case: the impression must be decided
  // after the handler has run, or a banner that was not seen would be counted and paid for.
  rect->onLoaded += [&] {
    log.push_back("loaded");
    rect->hide();
  };
  rect->onImpression += [&] { log.push_back("impression"); };
  rect->onClicked += [&] { log.push_back("clicked"); };
  rect->onOpened += [&] { log.push_back("opened"); };
  rect->onClosed += [&] { log.push_back("closed"); };
  // A view is listed from its creation, before any load, so the renderer can see its size and
  // position early.
  ASSERT_EQ(net().banners().size(), 1u);
  // A copy of the state at this moment. It does not follow the view, which is why it is read again
  // after the load.
  ads::BannerState s = net().banners()[0];
  EXPECT_EQ(s.size, (ads::AdSize{300, 250}));
  EXPECT_EQ(s.position, ads::BannerPosition::BottomLeft);
  EXPECT_FALSE(s.loaded);
  EXPECT_FALSE(s.drawn());
  rect->loadAd({});
  EXPECT_TRUE(net().banners()[0].loading);
  frames(30);
  s = net().banners()[0];
  EXPECT_TRUE(s.loaded);
  EXPECT_FALSE(s.visible) << "hidden by its loaded handler";
  EXPECT_EQ(log, (std::vector<std::string>{"loaded"})) << "never on screen, so no impression";
  rect->show();
  frames(1);
  EXPECT_TRUE(net().banners()[0].drawn());
  EXPECT_EQ(log, (std::vector<std::string>{"loaded", "impression"})) << "on screen at last";
  // One click gives three events in this order, as the page behind the ad opens and closes again.
  net().clickBanner(rect->id());
  frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"loaded", "impression", "clicked", "opened", "closed"}));

  ads::setMode(ads::Mode::NoFill);
  auto left = ads::BannerView::create("left", ads::AdSize::banner(), ads::BannerPosition::TopLeft);
  left->loadAd({});
  frames(30);
  ASSERT_EQ(net().banners().size(), 2u);
  // The list follows creation order, so the new view is at index 1 behind `rect`.
  EXPECT_FALSE(net().banners()[1].loaded);
  EXPECT_NE(net().banners()[1].error.find("No fill"), std::string::npos);
  left->destroy();
  // destroy marks the entry but leaves it listed; releasing the view is what removes it. Code that
  // walks the list has to allow for destroyed entries.
  EXPECT_TRUE(net().banners()[1].destroyed);
  left.reset();
  EXPECT_EQ(net().banners().size(), 1u) << "a freed view leaves the list";
}

// What a banner reports, with the frame of each report, while it is shown,
// hidden and loaded in a given order: only an ad on screen is paid for.
struct ImpressionCase {
  const char* name;
  // Acts on the view (its handlers set, nothing loaded yet) and runs frames.
  std::function<void(ads::BannerView&, const std::function<void(int)>& frames)> act;
  std::vector<std::string> reports;  // "loaded@30", "impression@30", "paid@30", ...
};
void PrintTo(const ImpressionCase& c, std::ostream* os) { *os << c.name; }

class Impressions : public AdsTest, public ::testing::WithParamInterface<ImpressionCase> {};

// The test's own handlers are attached before the case acts. Each report carries the engine's
// frame number, and since SetUp starts a new engine, 30 means 0.5 s after a load made at the
// start.
TEST_P(Impressions, AreRecordedOnlyForALoadedBannerOnScreen) {
  const ImpressionCase& c = GetParam();
  ads::AdsSdk::deliverEventsOnMainThread(true);
  auto view = ads::BannerView::create("b", ads::AdSize::banner(), ads::BannerPosition::Bottom);
  std::vector<std::string> reports;
  auto report = [&](const char* what) { reports.push_back(what + ("@" + std::to_string(frame()))); };
  view->onLoaded += [&] { report("loaded"); };
  view->onImpression += [&] { report("impression"); };
  view->onPaid += [&](const ads::PaidValue&) { report("paid"); };
  c.act(*view, [&](int n) { frames(n); });
  EXPECT_EQ(reports, c.reports);
}

using V = ads::BannerView;
INSTANTIATE_TEST_SUITE_P(
    Table, Impressions,
    ::testing::Values(
        ImpressionCase{"ShownWhenItLoads",
                       [](V& v, auto frames) {
                         v.loadAd({});
                         frames(60);
                       },
                       {"loaded@30", "impression@30", "paid@30"}},
        ImpressionCase{"HiddenByItsLoadedHandlerThenShownTwice",
                       [](V& v, auto frames) {
                         // The load is answered at 30 and hidden there, then shown after frame 40,
                         // so the impression falls on 41. The second hide and show add nothing:
                         // one load earns at most one impression.
                         v.onLoaded += [&v] { v.hide(); };
                         v.loadAd({});
                         frames(40);
                         v.show();
                         frames(10);
                         v.hide();
                         frames(10);
                         v.show();
                         frames(10);
                       },
                       {"loaded@30", "impression@41", "paid@41"}},
        ImpressionCase{"HiddenBeforeItWasAskedFor",
                       [](V& v, auto frames) {
                         // Hiding does not stop the load or its event; it only withholds the
                         // impression and the payment.
                         v.hide();
                         v.loadAd({});
                         frames(60);
                       },
                       {"loaded@30"}},
        ImpressionCase{"ShownAgainWhileItLoads",
                       [](V& v, auto frames) {
                         // Visibility is judged when the ad arrives. The view is shown again at
                         // frame 10, before the answer at 30, so the impression comes together
                         // with the load.
                         v.hide();
                         v.loadAd({});
                         frames(10);
                         v.show();
                         frames(50);
                       },
                       {"loaded@30", "impression@30", "paid@30"}},
        ImpressionCase{"EveryLoadOnScreenCountsOnce",
                       [](V& v, auto frames) {
                         v.loadAd({});
                         frames(40);
                         // Asked for at frame 40 and answered 30 frames later at 70. A new load
                         // starts a new count, so it brings its own impression and payment.
                         v.loadAd({});
                         frames(40);
                       },
                       {"loaded@30", "impression@30", "paid@30", "loaded@70", "impression@70", "paid@70"}},
        ImpressionCase{"DestroyedBeforeTheGameHeardOfIt",
                       [](V& v, auto frames) {
                         // The network answers at frame 30, but the event is held. Destroying the
                         // view at 40 must discard it, so turning delivery back on brings nothing.
                         ads::AdsSdk::deliverEventsOnMainThread(false);
                         v.loadAd({});
                         frames(40);
                         v.destroy();
                         ads::AdsSdk::deliverEventsOnMainThread(true);
                         frames(10);
                       },
                       {}},
        // Held for the main thread: the hide in the handler still comes first.
        ImpressionCase{"HeldThenHiddenByItsLoadedHandler",
                       [](V& v, auto frames) {
                         // The answer of frame 30 is released on frame 41, after delivery is
                         // turned on. The impression has to wait for the handler even then:
                         // counting it when the network answered would report a banner that was
                         // hidden.
                         v.onLoaded += [&v] { v.hide(); };
                         ads::AdsSdk::deliverEventsOnMainThread(false);
                         v.loadAd({});
                         frames(40);
                         ads::AdsSdk::deliverEventsOnMainThread(true);
                         frames(10);
                       },
                       {"loaded@41"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AdsTest, TheInspectorListsEveryFormatAndTheLastEvents) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> log;
  auto inter = loaded<ads::InterstitialAd>(net(), engine(), log);
  auto open = loaded<ads::AppOpenAd>(net(), engine(), log);
  // Shown but not yet closed: the 30 frames below cover half a second of it, so its row still
  // reads Showing when the rows are taken.
  open->show();
  // Changed after the two loads above so that they are filled, and the rewarded load below fails.
  ads::setMode(ads::Mode::NoFill);
  ads::RewardedAd::load("rw", {}, nullptr);
  frames(30);
  auto banner = ads::BannerView::create("b", ads::AdSize::banner(), ads::BannerPosition::Bottom);
  // No frame follows this load, so the banner's row is caught while still Loading and its request
  // is the last event recorded.
  banner->loadAd({});
  const std::vector<ads::FormatState> rows = net().formatStates();
  ASSERT_EQ(rows.size(), 5u);
  auto row = [&](ads::Format f) { return rows[static_cast<int>(f)]; };
  EXPECT_EQ(row(ads::Format::Banner).state, ads::AdState::Loading);
  EXPECT_EQ(row(ads::Format::Interstitial).state, ads::AdState::Loaded);
  EXPECT_EQ(row(ads::Format::Rewarded).state, ads::AdState::Failed);
  EXPECT_NE(row(ads::Format::Rewarded).message.find("No fill"), std::string::npos);
  EXPECT_EQ(row(ads::Format::Rewarded).unitId, "rw");
  EXPECT_EQ(row(ads::Format::AppOpen).state, ads::AdState::Showing);
  EXPECT_EQ(row(ads::Format::RewardedInterstitial).state, ads::AdState::None);
  EXPECT_EQ(std::string(ads::stateName(row(ads::Format::Rewarded).state)), "failed");

  const auto& events = net().recentEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "load requested");
  EXPECT_EQ(events.back().format, ads::Format::Banner);
  bool sawFailure = false;
  // rfind with position 0 matches at the start of the text and nowhere else, so this is a prefix
  // test.
  for (const auto& e : events) sawFailure |= e.text.rfind("failed to load: No fill", 0) == 0;
  EXPECT_TRUE(sawFailure);
  // Each request writes at least one event, so 200 of them overrun the list and the oldest entries
  // must give way.
  for (int i = 0; i < 200; ++i) ads::InterstitialAd::load("many", {}, nullptr);
  EXPECT_EQ(net().recentEvents().size(), ads::kRecentEvents) << "only the last events are kept";
}

TEST_F(AdsTest, TheInspectorOpensOnceAndReportsHowItEnded) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> seen;
  auto handler = [&](const std::optional<ads::AdError>& err) { seen.push_back(err ? err->toString() : "ok"); };
  // Without auto-close the inspector stays open, which the refusal of a second opening depends on.
  net().setShowPolicy({false, std::nullopt});
  ads::AdsSdk::openInspector(handler);
  EXPECT_TRUE(net().inspectorOpen());
  // Refused with code 13 on the next frame, while the first inspector stays open and has reported
  // nothing yet. Its own handler is called when it closes, with no error.
  ads::AdsSdk::openInspector(handler);
  frames(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "code 13 (simulated network): The ad inspector is already open.");
  net().closeInspector();
  frames(1);
  EXPECT_EQ(seen.back(), "ok");

  // The default policy closes the inspector by itself. The third entry in `seen` arrives after 60
  // frames, which is one second.
  net().setShowPolicy({});
  ads::AdsSdk::openInspector(handler);
  EXPECT_EQ(framesUntil([&] { return seen.size() == 3; }), 60) << "headless, it closes after a second";
  EXPECT_EQ(seen.back(), "ok");

  // With the network off the inspector does not open at all, and the handler gets the same code 2
  // within the same 6 frames as a load.
  ads::setMode(ads::Mode::Off);
  ads::AdsSdk::openInspector(handler);
  EXPECT_FALSE(net().inspectorOpen());
  frames(6);
  ASSERT_EQ(seen.size(), 4u);
  // The space after the 2 keeps a code such as 20 from matching.
  EXPECT_NE(seen.back().find("code 2 "), std::string::npos) << seen.back();
}

// Forty flaky loads of mixed formats, with a show after each fill.
std::vector<Answer> flakyRun(bl::Engine& e, ads::SimulatedNetwork& net) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  // Set within the run because every restart brings a new network, which starts in the default
  // mode.
  net.setMode(ads::Mode::Flaky);
  // Both vectors get their full size up front: the pending loads refer to these elements, and the
  // banner views must be held or their answers would not be delivered.
  std::vector<std::optional<Answer>> answers(40);
  std::vector<std::shared_ptr<ads::BannerView>> banners(40);
  for (int i = 0; i < 40; ++i) {
    loadFormat(static_cast<ads::Format>(i % 5), "u" + std::to_string(i), answers[i], e, &banners[i]);
    // Seven frames between loads, so many are in flight at once and their draws and answers
    // interleave. That makes the comparison sensitive to order as well as to results.
    for (int f = 0; f < 7; ++f) e.frame(test::kFrame);
  }
  for (int f = 0; f < 200; ++f) e.frame(test::kFrame);
  std::vector<Answer> out;
  // A load without an answer becomes a default Answer, with frame 0 and code -1, so the positions
  // in both runs still line up.
  for (auto& a : answers) out.push_back(a.value_or(Answer{}));
  return out;
}

// Each run starts on a new engine at frame 0, so the recorded frames can be compared directly
// between runs.
TEST_F(AdsTest, TheSameSeedGivesTheSameFlakyRun) {
  restart(7);
  const auto a = flakyRun(engine(), net());
  restart(7);
  const auto b = flakyRun(engine(), net());
  restart(8);
  const auto c = flakyRun(engine(), net());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c) << "another seed, another run";
}

TEST_F(AdsTest, FillDrawsNothingFromTheSharedGenerator) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> log;
  auto ad = loaded<ads::RewardedAd>(net(), engine(), log);
  ad->show(nullptr);
  frames(700);
  // Seeded with 0 like the fixture's engine. If the load, show or close had taken even one number,
  // the next draws of the two generators would differ.
  bl::Random fresh(0);
  EXPECT_EQ(engine().random().next(), fresh.next()) << "the game's random draws stay as they were without ads";
}

TEST_F(AdsTest, AnAdGoneMidLoadDeliversNothing) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  int events = 0;
  auto count = [&events] { ++events; };
  auto destroyed = ads::BannerView::create("d", ads::AdSize::banner(), ads::BannerPosition::Top);
  auto dropped = ads::BannerView::create("x", ads::AdSize::banner(), ads::BannerPosition::Top);
  // Loops over pointers to the two views, so the same four handlers and the load go on both
  // without copying the shared pointers.
  for (auto* v : {&destroyed, &dropped}) {
    (*v)->onLoaded += count;
    (*v)->onImpression += count;
    (*v)->onFailedToLoad += [&events](const ads::LoadFailure&) { ++events; };
    (*v)->loadAd({});
  }
  // A third of the way through the 30-frame latency. One view is then destroyed but kept, the
  // other released, and both loads must come to nothing.
  frames(10);
  destroyed->destroy();
  dropped.reset();
  // Calls on a destroyed view are ignored: the new load must neither answer nor bring the banner's
  // row back to Loading.
  destroyed->show();
  destroyed->loadAd({});
  frames(120);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(net().formatStates()[0].state, ads::AdState::None) << "nothing is loading any more";

  // Destroyed while held for the main thread, and a full-screen ad freed on screen.
  ads::AdsSdk::deliverEventsOnMainThread(false);
  auto held = ads::BannerView::create("h", ads::AdSize::banner(), ads::BannerPosition::Top);
  held->onLoaded += count;
  held->loadAd({});
  // Past frame 30 of the load, so the network has answered and the event is waiting when the view
  // is destroyed.
  frames(40);
  held->destroy();
  ads::AdsSdk::deliverEventsOnMainThread(true);
  frames(2);
  EXPECT_EQ(events, 0);

  std::vector<std::string> log;
  auto inter = loaded<ads::InterstitialAd>(net(), engine(), log);
  inter->show();
  // Released before a frame has run, so even "opened" finds no one to tell. The network keeps the
  // ad on screen by itself until the policy closes it.
  inter.reset();
  frames(400);
  EXPECT_FALSE(net().showing()) << "closed by the policy all the same";
  EXPECT_TRUE(log.empty());
}

TEST_F(AdsTest, ADestroyedAdOnScreenStaysUntilClosedAndReportsTheClose) {
  // The interstitial's forced reload destroys the ad still on screen; its close still counts.
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> log;
  auto inter = loaded<ads::InterstitialAd>(net(), engine(), log);
  inter->show();
  frames(120);
  // Two seconds into the ad. The handle is destroyed but still held, so its handlers hear the
  // close, unlike the ad released in the previous test.
  inter->destroy();
  EXPECT_FALSE(inter->canShowAd());
  EXPECT_TRUE(net().showing());
  frames(300);
  EXPECT_EQ(log, (std::vector<std::string>{"opened", "impression", "paid USD 25000", "closed"}));
}

TEST_F(AdsTest, NothingIsCalledAfterTheEngineIsGoneAndAdsOutliveItSafely) {
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> log;
  auto ad = loaded<ads::RewardedAd>(net(), engine(), log);
  auto banner = ads::BannerView::create("b", ads::AdSize::banner(), ads::BannerPosition::Top);
  bool answered = false;
  ads::InterstitialAd::load("late", {}, [&](auto, const auto&) { answered = true; });
  banner->loadAd({});
  // Taken down with a load and a banner still pending. Their callbacks must be dropped, not run
  // during the teardown, since they may refer to objects that are already gone.
  engine_.reset();
  EXPECT_FALSE(answered);
  EXPECT_FALSE(ad->canShowAd());
  ad->show(nullptr);
  ad->destroy();
  banner->show();
  banner->destroy();
  // The reward is read through the network, so with the engine gone its amount is 0 instead of the
  // 10 coins.
  EXPECT_EQ(ad->reward().amount, 0);
  ad.reset();
  banner.reset();
  // Outside any engine the calls do nothing.
  ads::InterstitialAd::load("none", {}, [&](auto, const auto&) { answered = true; });
  ads::AdsSdk::initialize(nullptr);
  EXPECT_FALSE(answered);
  restart(0);
}

// ---- pacing of full-screen ads ----

// What showed before the ad asked for, how long ago, and how long the install
// has been played when it is asked for.
struct PacingCase {
  const char* name;
  std::optional<ads::Format> before;  // none: nothing has shown in this run
  // Counted from the moment the earlier ad was shown, not from its close.
  double since;                       // seconds from that show to the ask
  double installPlay;
  ads::Format asked;
  bool shown;  // false: capped
};
void PrintTo(const PacingCase& c, std::ostream* os) { *os << c.name; }

class Paced : public AdsTest, public ::testing::WithParamInterface<PacingCase> {};

// RewardedAd::show needs a reward callback and the other types take none, so the call is chosen at
// compile time.
template <class Ad>
void showAd(Ad& ad) {
  if constexpr (std::is_same_v<Ad, ads::RewardedAd>)
    ad.show(nullptr);
  else
    ad.show();
}

// Shows an earlier ad if the case has one, waits, then asks for the second. A capped ad must
// report code 14, stay loaded and leave one log line; one that goes through must leave the log as
// it was.
TEST_P(Paced, AFullScreenAdShowsOrIsCappedByTheTimeSinceTheLastAndTheInstallsPlay) {
  const PacingCase& c = GetParam();
  // The fixture sets both limits to 0, so the defaults of 90 s and 300 s are put back for this
  // table.
  net().setPacing({});
  EXPECT_EQ(net().pacing().fullScreenCapSeconds, 90);
  EXPECT_EQ(net().pacing().newInstallGraceSeconds, 300);
  ads::AdsSdk::deliverEventsOnMainThread(true);
  std::vector<std::string> earlier, log;
  std::shared_ptr<ads::FullScreenAd> first, asked;
  auto load = [&](ads::Format f, std::vector<std::string>& into) -> std::shared_ptr<ads::FullScreenAd> {
    switch (f) {
      case ads::Format::Interstitial: return loaded<ads::InterstitialAd>(net(), engine(), into);
      case ads::Format::AppOpen: return loaded<ads::AppOpenAd>(net(), engine(), into);
      case ads::Format::Rewarded: return loaded<ads::RewardedAd>(net(), engine(), into);
      default: return nullptr;
    }
  };
  auto show = [](ads::FullScreenAd& ad) {
    if (auto* a = dynamic_cast<ads::InterstitialAd*>(&ad)) showAd(*a);
    if (auto* a = dynamic_cast<ads::AppOpenAd*>(&ad)) showAd(*a);
    if (auto* a = dynamic_cast<ads::RewardedAd*>(&ad)) showAd(*a);
  };
  // Loaded before the earlier ad is shown, so the 30 frames of loading do not eat into the
  // measured wait.
  asked = load(c.asked, log);
  ASSERT_TRUE(asked);
  if (c.before) {
    first = load(*c.before, earlier);
    ASSERT_TRUE(first);
    ads::AdsSdk::setInstallPlayTime(ads::kNewInstallGraceSeconds);  // the first one is not held back
    show(*first);
    const double at = engine().time();
    // 90 s are 5400 frames, beyond the usual limit of 2000, hence the larger one. The small
    // allowance keeps rounding in the summed time from costing an extra frame at the boundary.
    framesUntil([&] { return engine().time() - at + 1e-6 >= c.since; }, 20000);
    // If the earlier ad were still up, the next would be refused with code 12 for a busy screen
    // and the cap would not be tested.
    ASSERT_EQ(std::count(earlier.begin(), earlier.end(), "closed"), 1) << "it played to its end and closed";
  }
  ads::AdsSdk::setInstallPlayTime(c.installPlay);
  // Taken after the setup, so the log lines counted later come from this one show.
  const std::size_t mark = bl::Log::entries().size();
  show(*asked);
  frames(1);
  if (c.shown) {
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "opened");
    EXPECT_EQ(bl::Log::entries().size(), mark) << "the network writes nothing of a show that goes through";
    return;
  }
  EXPECT_EQ(log, std::vector<std::string>{"failed to show 14"}) << "capped";
  EXPECT_FALSE(net().showing());
  EXPECT_TRUE(asked->canShowAd()) << "a capped ad stays loaded for a later show";
  ASSERT_EQ(bl::Log::entries().size(), mark + 1);
  EXPECT_EQ(bl::Log::entries()[mark].level, bl::LogLevel::Info);
  EXPECT_EQ(bl::Log::entries()[mark].text.rfind(std::string("ads: ") + ads::formatName(c.asked) + " capped: ", 0), 0u)
      << bl::Log::entries()[mark].text;
}

using F = ads::Format;
// The rows sit on both sides of each boundary: 299 s of play is held back and 300 is not, 89 s
// since the last ad is held back and 90 is not. Reaching the limit exactly is therefore enough.
INSTANTIATE_TEST_SUITE_P(
    Table, Paced,
    ::testing::Values(
        // A new install: no interstitial for its first 300 s of play, whatever else it is shown.
        PacingCase{"FirstInterstitialOfAnOldInstall", std::nullopt, 0, 300, F::Interstitial, true},
        PacingCase{"InterstitialInANewInstallsFirstFiveMinutes", std::nullopt, 0, 299, F::Interstitial, false},
        PacingCase{"AppOpenInANewInstall", std::nullopt, 0, 0, F::AppOpen, true},
        PacingCase{"RewardedInANewInstall", std::nullopt, 0, 0, F::Rewarded, true},
        // One interstitial or app-open ad per 90 s of play.
        PacingCase{"Interstitial89SecondsAfterAnInterstitial", F::Interstitial, 89, 900, F::Interstitial, false},
        PacingCase{"Interstitial90SecondsAfterAnInterstitial", F::Interstitial, 90, 900, F::Interstitial, true},
        PacingCase{"AppOpen30SecondsAfterAnInterstitial", F::Interstitial, 30, 900, F::AppOpen, false},
        PacingCase{"Interstitial30SecondsAfterAnAppOpen", F::AppOpen, 30, 900, F::Interstitial, false},
        PacingCase{"AppOpen90SecondsAfterAnAppOpen", F::AppOpen, 90, 0, F::AppOpen, true},
        // Past the cap but still in the grace.
        PacingCase{"Interstitial90SecondsAfterAnAppOpenInANewInstall", F::AppOpen, 90, 120, F::Interstitial, false},
        // A rewarded video the player asked for is never held back, nor does it hold others back.
        PacingCase{"Rewarded20SecondsAfterAnInterstitial", F::Interstitial, 20, 900, F::Rewarded, true},
        PacingCase{"Interstitial20SecondsAfterARewarded", F::Rewarded, 20, 900, F::Interstitial, true}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(PacingRule, SaysWhyAndForHowLong) {
  const ads::Pacing pacing;
  // The rule is a plain function of the limits, the format, the seconds since the last capped show
  // and the install's play time. Here 300 - 42.5 leaves 257.5 s; the text rounds to whole seconds
  // and says 42 and 258.
  const std::optional<ads::Hold> grace = ads::holdBack(pacing, ads::Format::Interstitial, std::nullopt, 42.5);
  ASSERT_TRUE(grace);
  EXPECT_DOUBLE_EQ(grace->waitSeconds, 257.5);
  EXPECT_EQ(grace->why, "no interstitial in a new install's first 300 s of play: 42 s played, 258 s to go");
  // A play time of 0 does not matter to an app-open ad, so the cap alone holds it: 90 - 12.25
  // leaves 77.75 s.
  const std::optional<ads::Hold> cap = ads::holdBack(pacing, ads::Format::AppOpen, 12.25, 0);
  ASSERT_TRUE(cap);
  EXPECT_DOUBLE_EQ(cap->waitSeconds, 77.75);
  EXPECT_EQ(cap->why, "one full-screen ad per 90 s of play: the last showed 12 s ago, the next may in 78 s");
  // Both hold an interstitial back: the longer wait says when it may show.
  EXPECT_EQ(ads::holdBack(pacing, ads::Format::Interstitial, 80.0, 100)->waitSeconds, 200);
  // The cap has 90 - 10 = 80 s to go and the grace 300 - 295 = 5, so 80 wins. In the line above it
  // is the other way round, 10 against 200.
  EXPECT_EQ(ads::holdBack(pacing, ads::Format::Interstitial, 10.0, 295)->waitSeconds, 80);
  // A network configured without pacing holds nothing back.
  EXPECT_FALSE(ads::holdBack({0, 0}, ads::Format::Interstitial, 0.0, 0));
}

TEST_F(AdsTest, TheEngineHoldsTheSimulatedNetworkUntilABindingReplacesIt) {
  auto* services = engine().system<ads::AdsServices>();
  ASSERT_TRUE(services);
  EXPECT_TRUE(services->simulated());
  // A new network takes up the mode set outside the engine, which is why the fixture resets that
  // mode after each test.
  EXPECT_EQ(services->simulated()->mode(), ads::defaultMode());
}

}  // namespace
