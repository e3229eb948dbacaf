// The preference store: both backends, restarts, kills and damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"

namespace fs = std::filesystem;

namespace {

// Checks the preference store inside this process, from the key and value calls down to the file
// behind them. One parameterized test puts the same calls through bl::Prefs on the memory backend
// and on the file backend, so the two have to agree. The file tests open a path with
// bl::openPrefsFile after or before something goes wrong, then read values back and, for bad paths
// and bytes, look at bl::Log too. Their folders sit under a per-process temporary path and are
// emptied before use, so leftovers cannot decide a result.
std::string freshDir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("bayline-prefs-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

enum class Backend { Memory, Sqlite };

class PrefsBackends : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    backend_ = GetParam() == Backend::Memory
                   ? std::unique_ptr<bl::PrefBackend>(std::make_unique<bl::MemoryPrefs>())
                   : bl::openPrefsFile(freshDir("backend") + "/prefs.db");
    bl::Prefs::use(backend_.get());
  }
  // Runs before the fixture's members are destroyed, so bl::Prefs lets go of the raw pointer while
  // backend_ still owns a live object.
  void TearDown() override { bl::Prefs::use(nullptr); }
  std::unique_ptr<bl::PrefBackend> backend_;
};

TEST_P(PrefsBackends, ValuesByKeyWithDefaults) {
  using P = bl::Prefs;
  EXPECT_EQ(P::getInt("n", 4), 4);
  EXPECT_FALSE(P::hasKey("n"));
  P::setInt("n", -12);
  P::setFloat("f", 0.25f);
  P::setString("s", "1000");
  P::setString("Coins - ", "blank");
  EXPECT_EQ(P::getInt("n", 4), -12);
  EXPECT_EQ(P::getFloat("f"), 0.25f);
  EXPECT_EQ(P::getString("s"), "1000");
  EXPECT_EQ(P::getString("Coins - "), "blank");
  EXPECT_EQ(P::getString("Coins -"), "") << "keys are exact, trailing blanks included";
  EXPECT_EQ(P::getInt("s", 9), 9) << "a value of another type reads as absent";
  P::setFloat("n", 3.5f);
  EXPECT_EQ(P::getFloat("n"), 3.5f) << "a write replaces the type too";
  P::deleteKey("n");
  EXPECT_FALSE(P::hasKey("n"));
  // "n" is gone by now, and capitals come before small letters in byte order, so "Coins - " leads
  // the list on both backends.
  EXPECT_EQ(backend_->keys(), (std::vector<std::string>{"Coins - ", "f", "s"}));
  P::deleteAll();
  EXPECT_TRUE(backend_->keys().empty());
}

INSTANTIATE_TEST_SUITE_P(Both, PrefsBackends, ::testing::Values(Backend::Memory, Backend::Sqlite),
                         [](const auto& c) { return c.param == Backend::Memory ? "Memory" : "Sqlite"; });

TEST(PrefsFile, AWriteThatReturnedSurvivesAKilledProcess) {
  std::string path = freshDir("kill") + "/prefs.db";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto store = bl::openPrefsFile(path);
    store->set("TotalCoins", 7);
    store->set("UnlockedCars", std::string("1010000000000"));
    ::kill(::getpid(), SIGKILL);  // no clean shutdown, no checkpoint
    // Reached only if the signal could not be sent. It ends the child without running the
    // remaining tests a second time, and the parent's WIFSIGNALED check then fails.
    _exit(1);
  }
  int status = 0;
  // The child has to be gone before the file is opened again, so that the values can only come
  // from what it left on disk.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  auto store = bl::openPrefsFile(path);
  EXPECT_EQ(std::get<int>(*store->get("TotalCoins")), 7);
  EXPECT_EQ(std::get<std::string>(*store->get("UnlockedCars")), "1010000000000");
}

struct Damage {
  const char* name;
  std::string bytes;
};
// GoogleTest finds this by overload and prints the case name instead of dumping the raw bytes of
// the struct.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, IsKeptAsideAndTheGameStartsFromDefaults) {
  std::string dir = freshDir(GetParam().name);
  std::string path = dir + "/prefs.db";
  std::ofstream(path, std::ios::binary) << GetParam().bytes;
  // The log is shared by the whole process, so it is emptied here to make the count of one below
  // belong to this open and the write after it.
  bl::Log::clear();
  auto store = bl::openPrefsFile(path);
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->get("SelectedLevel").has_value());
  EXPECT_TRUE(store->set("SelectedLevel", 3));
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  const std::string& line = bl::Log::entries()[0].text;
  EXPECT_EQ(bl::Log::entries()[0].level, bl::LogLevel::Error);
  EXPECT_NE(line.find("preference store " + path + " could not be read"), std::string::npos) << line;
  std::vector<fs::path> kept;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind("prefs.db.corrupt-", 0) == 0) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(line.find("kept it as " + kept[0].string()), std::string::npos) << line;
  std::ifstream in(kept[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), GetParam().bytes) << "nothing is lost";
  // Closes the first store, so the last check reads the value from the file through a new one.
  store.reset();
  EXPECT_EQ(std::get<int>(*bl::openPrefsFile(path)->get("SelectedLevel")), 3);
}

// The lengths are passed explicitly because the strings contain zero bytes, where a plain literal
// would be cut. The last case is 16 + 4080 = 4096 bytes: a correct opening string followed by
// filler.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(Damage{"Garbage", "this is not a database at all, just words"},
                      Damage{"TruncatedHeader", std::string("SQLite format 3\0\x10\0", 19)},
                      Damage{"HeaderThenNoise", std::string("SQLite format 3\0", 16) + std::string(4080, '\x5a')}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(PrefsFile, NoUsableLocationFallsBackToMemory) {
  std::string dir = freshDir("blocked");
  // A regular file stands where the path needs a folder, so no store can be created below it,
  // whatever rights the user has.
  std::ofstream(dir + "/file") << "x";
  bl::Log::clear();
  auto store = bl::openPrefsFile(dir + "/file/prefs.db");
  ASSERT_NE(store, nullptr);
  EXPECT_FALSE(store->set("TotalKeys", 2)) << "the value is not stored for good";
  EXPECT_EQ(std::get<int>(*store->get("TotalKeys")), 2) << "but it reads back in this run";
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_NE(bl::Log::entries()[0].text.find("will not be saved"), std::string::npos);
}

TEST(PrefsFile, DefaultLocationFollowsXdg) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied at once, because the setenv and unsetenv calls below may invalidate the pointer that
  // getenv returned.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(bl::defaultPrefsPath(), "/srv/data/bayline/prefs.db");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(bl::defaultPrefsPath(), std::string(std::getenv("HOME")) + "/.local/share/bayline/prefs.db");
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

}  // namespace
