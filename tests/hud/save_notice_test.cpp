// The notice that tells the player when progress is not being saved, played
// through the real scenes from the splash on, over a store that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>

#include "app/interface.hpp"
#include "hud/level_select.hpp"
#include "hud/save_notice.hpp"
#include "tests/support/game.hpp"

namespace fs = std::filesystem;

namespace {

// Values in memory; saving is turned off and on by the test, and the status
// says what a store in trouble says.
class TroubledStore : public bl::MemoryPrefs {
 public:
  void fail(const std::string& why) {
    if (!failing_) ++stops_;
    failing_ = true;
    reason_ = why;
  }
  void mend() { failing_ = false; }
  bl::PrefsStatus status() const override {
    bl::PrefsStatus s;
    s.stops = stops_;
    if (failing_) {
      s.saving = bl::PrefsStatus::Saving::Failing;
      s.reason = reason_;
      s.line = "preference store test.db: " + reason_;
      s.unsaved = 1;
    }
    return s;
  }

 private:
  bool failing_ = false;
  unsigned stops_ = 0;
  std::string reason_;
};

// The notice's elements the player sees now, by name.
std::map<std::string, bayline::ShownElement> notice() {
  std::map<std::string, bayline::ShownElement> out;
  for (const bayline::ShownElement& e : bayline::shownElements())
    if (e.name.rfind("SaveNotice", 0) == 0) out[e.name] = e;
  return out;
}

// Whether the notice stands over every other element: the runner lists
// elements in drawing order, so nothing of it comes before another's.
bool drawnLast() {
  const auto all = bayline::shownElements();
  bool seen = false;
  for (const bayline::ShownElement& e : all) {
    const bool mine = e.name.rfind("SaveNotice", 0) == 0;
    if (seen && !mine) return false;
    seen |= mine;
  }
  return seen;
}

TEST(SaveNotice, TellsThePlayerOverEverySceneAndPageAndLeavesTheButtonsBelowItToTheirTaps) {
  TroubledStore store;
  test::Game g(1, "[]", "splash");
  bl::Prefs::use(&store);
  g.run(0.5);
  EXPECT_TRUE(notice().empty()) << "nothing to say while saving works";
  SaveNotice* first = SaveNotice::_instance.get();
  ASSERT_NE(first, nullptr) << "the splash scene brings it";

  store.fail("the disk is full");
  g.run(0.1);
  auto shown = notice();
  ASSERT_TRUE(shown.count("SaveNoticeTitle")) << "over the splash";
  EXPECT_EQ(shown["SaveNoticeTitle"].text, "Progress is not being saved");
  EXPECT_EQ(shown["SaveNoticeDetail"].text, "The disk is full");
  for (auto& [name, e] : shown) {
    EXPECT_FALSE(e.takesPresses) << name << ": a press goes to what lies below";
    EXPECT_TRUE(e.rect.x >= 0 && e.rect.y >= 0 && e.rect.x + e.rect.w <= 540 && e.rect.y + e.rect.h <= 960)
        << name << " is wholly on screen";
    EXPECT_GE(e.rect.y, 75) << name << " stands clear of the bottom banner's strip";
  }
  EXPECT_TRUE(drawnLast());
  g.run(first->seconds);
  EXPECT_TRUE(notice().empty()) << "it makes way after a few seconds, though saving still fails";

  // The splash goes on to the gameplay scene; the notice goes with it.
  g.runUntil([&] { return g.engine.activeSceneName() == "gameplay"; }, 20);
  ASSERT_EQ(g.engine.activeSceneName(), "gameplay");
  g.run(0.2);
  EXPECT_EQ(SaveNotice::_instance.get(), first) << "one notice for the whole run";
  EXPECT_EQ(g.engine.findObjectsOfType<SaveNotice>().size(), 1u);

  // Saving works again, and the player hears so.
  store.mend();
  g.run(0.1);
  shown = notice();
  ASSERT_TRUE(shown.count("SaveNoticeTitle"));
  EXPECT_EQ(shown["SaveNoticeTitle"].text, "Progress saved again");
  EXPECT_FALSE(shown.count("SaveNoticeDetail"));
  g.run(first->seconds);
  EXPECT_TRUE(notice().empty());

  // It stops again with a page open: the notice stands over the page, and
  // the page's button under it (the next-page arrow) still takes its tap.
  g.follow(R"([{"at": )" + std::to_string(g.now() + 0.05) + R"(, "tap": "LevelSelectButton"}])");
  g.run(1.0);
  ASSERT_TRUE(g.ui().Obj_LevelSelect && g.ui().Obj_LevelSelect->activeInHierarchy());
  const LevelSelect& page = *g.ui().Obj_LevelSelect->getComponent<LevelSelect>();
  ASSERT_EQ(page.Text_Page->text, "1 / 3");
  store.fail("another program holds the save file locked");
  g.run(0.1);
  shown = notice();
  ASSERT_TRUE(shown.count("SaveNoticeStrip")) << "a new stop is told again";
  EXPECT_EQ(shown["SaveNoticeDetail"].text, "Another program holds the save file locked");
  EXPECT_TRUE(drawnLast()) << "over the page";
  const bl::Rect arrow = page.Btn_Next->getComponent<bl::RectLayout>()->screenRect();
  const bl::Rect strip = shown["SaveNoticeStrip"].rect;
  ASSERT_TRUE(arrow.x < strip.x + strip.w && strip.x < arrow.x + arrow.w && arrow.y < strip.y + strip.h &&
              strip.y < arrow.y + arrow.h)
      << "the case needs the arrow under the notice";
  g.follow(R"([{"at": )" + std::to_string(g.now() + 0.05) + R"(, "tap": "NextPage"}])");
  g.run(0.3);
  EXPECT_EQ(g.script.failures(), 0u) << g.script.lastFailure();
  EXPECT_EQ(page.Text_Page->text, "2 / 3") << "the tap went through the notice to the arrow";
}

// The game's own store on a file that is another program's database: it is
// never written, so the player is told from the first frame.
TEST(SaveNotice, ShowsWhatTheGamesStoreSaysOfAFileItCannotUse) {
  const std::string dir = (fs::temp_directory_path() / ("bayline-notice-" + std::to_string(::getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string db = dir + "/prefs.db";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE scores (n)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  test::Game g(1, "[]", "splash");
  std::unique_ptr<bl::PrefBackend> store = bl::openPrefsFile(db);
  bl::Prefs::use(store.get());
  g.run(0.1);
  auto shown = notice();
  ASSERT_TRUE(shown.count("SaveNoticeTitle"));
  EXPECT_EQ(shown["SaveNoticeTitle"].text, "Progress is not being saved");
  EXPECT_EQ(shown["SaveNoticeDetail"].text, "The save file belongs to another program");
  bl::Prefs::use(nullptr);
  store.reset();
  fs::remove_all(dir);
}

}  // namespace
