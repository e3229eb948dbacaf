// Levels 1 to 12 played from the splash with their stored solutions and the
// network filling every request, as a player goes from one level to the next:
// the game asks for an app-open ad at start and an interstitial after every
// NEXT, and the network's pacing decides what shows. Whatever it holds back,
// the run goes on to level 12 and nothing waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/ad_controller.hpp"
#include "ads/ad_overlay.hpp"
#include "app/interface.hpp"
#include "app/session.hpp"
#include "platform/ads/simulated.hpp"
#include "tests/support/game.hpp"

namespace ads = bl::ads;

namespace {

struct RunCase {
  const char* name;
  const char* scene;  // where the game starts: the splash, or level 1 with the run-long objects made first
  int playedBefore;   // seconds of play the store holds at start
  std::vector<ads::Format> shown;  // every full-screen ad that shows, in order
};
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
class TwelveLevels : public ::testing::TestWithParam<RunCase> {};

// The game with a note of every full-screen ad the network puts on screen.
struct Watching {
  test::Game g;
  struct Shown {
    double at;
    ads::Format format;
  };
  std::vector<Shown> shown;
  ads::AdId last = 0;

  explicit Watching(const std::string& scene) : g(1, "[]", scene) {
    if (scene == "splash") return;
    for (const char* path : bayline::Session::kStartupPrefabs) {
      std::vector<bl::LoadError> errors;
      const bl::GameObject* prefab = g.engine.assets().prefab(path, errors);
      EXPECT_TRUE(prefab && errors.empty()) << path;
      if (prefab) g.engine.instantiate(*prefab);
    }
  }

  ads::SimulatedNetwork& net() { return *g.engine.system<ads::AdsServices>()->simulated(); }
  void frame() {
    g.engine.frame(1.0f / 60);
    if (auto s = net().showing(); s && s->id != last) {
      last = s->id;
      shown.push_back({g.engine.time(), s->format});
    }
  }
  template <class F>
  bool runUntil(F done, double limit) {
    for (double t = 0; !done() && t < limit; t += 1.0 / 60) frame();
    return done();
  }
  static bool up(const std::string& name) {
    for (const bayline::ShownElement& e : bayline::shownElements())
      if (e.name == name && e.takesPresses) return true;
    return false;
  }
  // The finger follows `actions`, their times counted from now.
  void play(nlohmann::json actions, double after = 0.02) {
    for (auto& a : actions) a["at"] = a["at"].get<double>() + g.now() + after;
    g.follow(actions.dump());
  }
  // A level's stored solution, its times counted from a frame that stands to
  // the 0.02 s physics steps as a fresh run's start does (six frames are five
  // steps): the paths of crossing cars are timed to the step.
  void solve(const nlohmann::json& solution) {
    while (g.engine.frameCount() % 6 != 0) frame();
    play(solution, 0);
  }
  void tap(const std::string& name) {
    play(nlohmann::json::array({{{"at", 0}, {"tap", name}}}));
    for (int i = 0; i < 6; ++i) frame();
    EXPECT_EQ(g.script.failures(), 0u) << name;
  }
};

// What is on screen, for a failure's message: names, texts in brackets, a star on what takes presses.
std::string names() {
  std::string out;
  for (const bayline::ShownElement& e : bayline::shownElements())
    out += e.name + (e.hasText ? "[" + e.text + "]" : "") + (e.takesPresses ? "* " : " ");
  return out;
}

TEST_P(TwelveLevels, ShowAtMostOneFullScreenAdPerCapAndNoInterstitialInTheGrace) {
  const RunCase& c = GetParam();
  Watching w(c.scene);
  StaticVariables::_iPlaySeconds(c.playedBefore);
  ASSERT_TRUE(w.runUntil([&] { return w.g.engine.activeSceneName() == "gameplay" && GameManager::_instance; }, 14));
  std::ifstream in(BAYLINE_TEST_DATA "/solutions.json");
  const auto solutions = nlohmann::json::parse(in)["levels"];
  for (int level = 1; level <= 12; ++level) {
    ASSERT_EQ(GameManager::playedLevel(), level);
    // The level waits under a full-screen ad; the headless run closes it at its end.
    ASSERT_TRUE(w.runUntil([&] { return !w.net().showing(); }, 11));
    w.solve(solutions[std::to_string(level)]);
    // From the win to the next level, through whatever page comes in between.
    bool next = false;
    for (int step = 0; step < 12 && !next; ++step) {
      ASSERT_TRUE(w.runUntil([&] {
        return w.up("Btn_NextLevel") || w.up("Btn_Continue") || w.up("Btn_Claim") || w.up("Chest1");
      }, 15)) << "level " << level << " stopped short, state " << static_cast<int>(w.g.state()) << ": " << names();
      if (w.up("Chest1")) {
        for (const char* chest : {"Chest1", "Chest2", "Chest3"}) {
          w.tap(chest);
          w.runUntil([] { return false; }, 0.6);
        }
        ASSERT_TRUE(w.runUntil([&] { return w.up("CloseButton"); }, 5));
        w.tap("CloseButton");
      } else if (w.up("Btn_Claim")) {
        w.tap("Btn_Claim");
      } else if (w.up("Btn_Continue")) {
        w.tap("Btn_Continue");
      } else {
        w.tap("Btn_NextLevel");
        next = true;
      }
    }
    ASSERT_TRUE(next) << "level " << level;
  }
  ASSERT_TRUE(w.runUntil([&] { return !w.net().showing(); }, 6));
  const double played = w.g.engine.time();
  const int asked = w.g.logged("Show Ad");
  EXPECT_EQ(asked, 12) << "the game asks for an interstitial after every NEXT";

  // At most one full-screen ad per 90 s of play, and no interstitial before
  // the install has been played for 300 s: of a run of about 90 s, what shows
  // first holds back every later ask.
  std::vector<ads::Format> formats;
  for (const auto& s : w.shown) formats.push_back(s.format);
  EXPECT_EQ(formats, c.shown) << "in a run of " << played << " s";
  for (std::size_t i = 1; i < w.shown.size(); ++i)
    EXPECT_GE(w.shown[i].at - w.shown[i - 1].at + 1e-6, ads::kFullScreenCapSeconds) << "show " << i;
  for (const auto& s : w.shown) {
    if (s.format == ads::Format::Interstitial) {
      EXPECT_GE(c.playedBefore + s.at + 1e-6, ads::kNewInstallGraceSeconds);
    }
  }
  EXPECT_LE(w.shown.size(), 1 + static_cast<std::size_t>(played / ads::kFullScreenCapSeconds));
  const int interstitials = static_cast<int>(std::count(formats.begin(), formats.end(), ads::Format::Interstitial));
  EXPECT_EQ(w.g.loggedAny("Interstitial ad 1 opening."), interstitials);
  EXPECT_EQ(w.g.loggedAny("App open ad opened."), static_cast<int>(formats.size()) - interstitials);
  int capped = 0;
  for (const auto& e : bl::Log::entries()) capped += e.text.rfind("ads: interstitial capped: ", 0) == 0;
  EXPECT_EQ(capped, asked - interstitials) << "every ask the network held back says so";

  // The inspector shows the cap and the grace.
  AdController_Single::live()->OpenAdInspector();
  w.frame();
  auto line = [](const std::string& name) {
    for (const bayline::ShownElement& e : bayline::shownElements())
      if (e.name == name) return e.text;
    return std::string("(not seen)");
  };
  EXPECT_EQ(line("CapLine").rfind("Cap: one full-screen ad per 90 s, ", 0), 0u) << line("CapLine");
  EXPECT_EQ(line("GraceLine").rfind("New install: no interstitial for 300 s, ", 0), 0u) << line("GraceLine");
}

using F = ads::Format;
INSTANTIATE_TEST_SUITE_P(
    Table, TwelveLevels,
    ::testing::Values(
        // The app-open ad at the splash is never held back by the grace; after it, the cap.
        RunCase{"NewInstallFromTheSplash", "splash", 0, {F::AppOpen}},
        RunCase{"OldInstallFromTheSplash", "splash", 600, {F::AppOpen}},
        // Straight into a level: no app-open ad, so the first NEXT of an old install shows one.
        RunCase{"NewInstallInALevel", "gameplay", 0, {}},
        RunCase{"OldInstallInALevel", "gameplay", 600, {F::Interstitial}}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
