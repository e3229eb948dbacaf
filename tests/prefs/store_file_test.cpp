// The store file when things go wrong around it: other processes, locks,
// read-only and full filesystems, paths that are not store files, foreign
// databases, damage and kills. Most cases run the real executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"

namespace fs = std::filesystem;

namespace {

std::string freshDir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("bayline-store-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file in a folder with the size and a hash of its bytes: what "nothing was touched" means.
// The -shm file is left out: it is SQLite's shared index of a WAL, which every reader updates.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".db-shm") continue;
    std::string bytes = e.is_regular_file() ? slurp(e.path().string()) : "";
    out[e.path().filename().string()] =
        e.is_regular_file() ? std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes))
                            : "a folder";
  }
  return out;
}

int keptAside(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".corrupt-") != std::string::npos;
  return n;
}

struct Result {
  int code;
  std::string out, err;
  int lines() const { return static_cast<int>(std::count(err.begin(), err.end(), '\n')); }
};

struct Options {
  uid_t asUser = 0;  // 0: as we are
  std::vector<std::pair<std::string, std::string>> env;
};

// Starts the executable with these arguments; output goes to files beside `tag`.
pid_t start(const std::vector<std::string>& args, const std::string& tag, const Options& opt = {}) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  int out = ::open((tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = ::open((tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || err < 0 || in < 0) _exit(126);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::dup2(in, 0);
  for (auto& [k, v] : opt.env) ::setenv(k.c_str(), v.c_str(), 1);
  if (opt.asUser != 0 && (::setgid(opt.asUser) != 0 || ::setuid(opt.asUser) != 0)) _exit(125);
  std::vector<char*> argv{const_cast<char*>(BAYLINE_EXE)};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(BAYLINE_EXE, argv.data());
  _exit(127);
}

Result finish(pid_t pid, const std::string& tag) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(tag + ".out"), slurp(tag + ".err")};
}

Result bayline(const std::vector<std::string>& args, const Options& opt = {}) {
  std::string tag = (fs::temp_directory_path() / ("bayline-store-" + std::to_string(::getpid()))).string() + "/cmd";
  return finish(start(args, tag, opt), tag);
}

// The value as the store reads it, straight from the file.
std::optional<bl::PrefValue> stored(const std::string& path, const std::string& key) {
  bl::PrefsFile f = bl::tryOpenPrefsFile(path, bl::PrefsAccess::ReadIsEnough);
  if (!f.store) {
    ADD_FAILURE() << f.error;
    return std::nullopt;
  }
  return f.store->get(key);
}

// SQLite used directly, as another program would.
struct Raw {
  explicit Raw(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK); }
  ~Raw() { sqlite3_close(db); }
  int exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
    return rc;
  }
  sqlite3* db = nullptr;
};

// A filesystem mounted for one test and unmounted whatever happens.
class Mount {
 public:
  Mount(const std::string& target, const std::function<int()>& mountIt) : target_(target) {
    mounted_ = mountIt() == 0;
    why_ = mounted_ ? "" : std::strerror(errno);
  }
  ~Mount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string target_, why_;
  bool mounted_ = false;
};

// `source` seen read-only at `target`.
std::unique_ptr<Mount> readOnlyView(const std::string& source, const std::string& target) {
  return std::make_unique<Mount>(target, [&] {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return -1;
    int rc = ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    if (rc != 0) ::umount2(target.c_str(), MNT_DETACH);
    return rc;
  });
}

#define SKIP_UNLESS_MOUNTED(m) \
  if (!(m)->ok()) GTEST_SKIP() << "cannot mount here: " << (m)->why()

const std::string kOldTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)";

// ---------------------------------------------------------------------------

TEST(StoreFile, ProcessesCreatingTheStoreAtOnceKeepEveryWrite) {
  const std::vector<std::pair<std::string, int>> writes = {{"TotalCoins", 11}, {"TotalKeys", 12}, {"SelectedLevel", 3}};
  for (int round = 0; round < 30; ++round) {
    std::string dir = freshDir("race");
    std::string db = dir + "/prefs.db";
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < writes.size(); ++i)
      pids.push_back(start({"prefs", "set", writes[i].first, std::to_string(writes[i].second), "--prefs", db},
                           dir + "/w" + std::to_string(i)));
    for (std::size_t i = 0; i < writes.size(); ++i) {
      Result r = finish(pids[i], dir + "/w" + std::to_string(i));
      EXPECT_EQ(r.code, 0) << "round " << round << ": " << r.err;
      if (r.code == 0) {
        auto v = stored(db, writes[i].first);
        ASSERT_TRUE(v.has_value()) << "round " << round << ": the write of " << writes[i].first << " exited 0";
        EXPECT_EQ(std::get<int>(*v), writes[i].second);
      }
    }
    ASSERT_EQ(keptAside(dir), 0) << "round " << round << ": a healthy store was taken for damage";
  }
}

TEST(StoreFile, AStoreFromBeforeTheMarkOpensAndIsUsed) {
  std::string dir = freshDir("old");
  std::string db = dir + "/prefs.db";
  {
    Raw old(db);
    old.exec(kOldTable + "; INSERT INTO prefs VALUES('TotalCoins', 0, 42)");
  }
  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(get.out, "42\n");
  EXPECT_EQ(bayline({"prefs", "set", "TotalKeys", "3", "--prefs", db}).code, 0);
  EXPECT_EQ(std::get<int>(*stored(db, "TotalKeys")), 3);
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 42);
}

// Another program holds the store (a rollback-journal file, as its tools make them).
struct Held {
  const char* name;
  const char* lock;  // SQL run and kept open while the executable runs
  int getCode;       // a read waits for the lock, then reads or reports
};
void PrintTo(const Held& h, std::ostream* os) { *os << h.name; }

class HeldStore : public ::testing::TestWithParam<Held> {};

TEST_P(HeldStore, IsWaitedForAndReportedButNeverMoved) {
  std::string dir = freshDir(GetParam().name);
  std::string db = dir + "/prefs.db";
  Raw other(db);
  other.exec(kOldTable + "; INSERT INTO prefs VALUES('TotalCoins', 0, 42)");
  // Before the lock: closing any descriptor of the file drops this process's locks on it.
  auto before = snapshot(dir);
  other.exec(GetParam().lock);

  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
  EXPECT_EQ(get.code, GetParam().getCode) << get.err;
  if (get.code == 0) {
    EXPECT_EQ(get.out, "42\n");
  }
  Result set = bayline({"prefs", "set", "TotalCoins", "43", "--prefs", db});
  EXPECT_EQ(set.code, 1) << "a lock held for longer than the wait cannot take a write";
  EXPECT_EQ(set.lines(), 1) << set.err;
  EXPECT_NE(set.err.find(db), std::string::npos) << set.err;
  EXPECT_NE(set.err.find("locked"), std::string::npos) << set.err;
  EXPECT_EQ(snapshot(dir), before) << "nothing moved, nothing written";

  other.exec("COMMIT");
  EXPECT_EQ(bayline({"prefs", "set", "TotalCoins", "43", "--prefs", db}).code, 0);
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 43);
  EXPECT_EQ(keptAside(dir), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, HeldStore,
                         ::testing::Values(Held{"ReadTransaction", "BEGIN; SELECT count(*) FROM prefs", 0},
                                           Held{"ExclusiveLock", "BEGIN EXCLUSIVE", 1}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(StoreFile, AReadOnlyPlaceReadsButRefusesChanges) {
  std::string dir = freshDir("readonly");
  std::string src = dir + "/src", view = dir + "/view";
  fs::create_directories(src);
  fs::create_directories(view);
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "7", "--prefs", src + "/prefs.db"}).code, 0);
  ASSERT_EQ(bayline({"prefs", "set", "UnlockedCars", "1100000000000", "--prefs", src + "/prefs.db"}).code, 0);
  auto before = snapshot(src);
  {
    auto ro = readOnlyView(src, view);
    SKIP_UNLESS_MOUNTED(ro);
    std::string db = view + "/prefs.db";
    Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
    EXPECT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out, "7\n");
    Result list = bayline({"prefs", "list", "--prefs", db});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(nlohmann::json::parse(list.out)["UnlockedCars"]["value"], "1100000000000");

    for (auto args : {std::vector<std::string>{"prefs", "set", "TotalCoins", "8", "--prefs", db},
                      std::vector<std::string>{"prefs", "reset", "--prefs", db},
                      std::vector<std::string>{"prefs", "set", "TotalCoins", "8", "--prefs", view + "/new.db"}}) {
      Result r = bayline(args);
      EXPECT_EQ(r.code, 1) << args[1] << " " << args.back() << ": " << r.err;
      EXPECT_EQ(r.lines(), 1) << r.err;
      EXPECT_NE(r.err.find("preference store " + args.back()), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Read-only file system"), std::string::npos) << r.err;
    }
    // A read of a store that is not there makes nothing, so it cannot fail for want of a place to make it.
    Result none = bayline({"prefs", "get", "TotalCoins", "--prefs", view + "/new.db"});
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, "0\n");
    EXPECT_EQ(none.err, "");

    // The game plays on: what it writes reads back in the run; the log says
    // it was not saved once, and the run fails with one line that says why.
    Result run = bayline({"run", "--scene", "gameplay", "--seconds", "0", "--level", "3", "--prefs", db});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.lines(), 1) << run.err;
    EXPECT_NE(run.err.find("bayline run: preference store " + db + ": 1 change of this run could not be saved"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Read-only file system"), std::string::npos) << run.err;
    auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["prefs"]["SelectedLevel"], 3);
    EXPECT_EQ(report["prefs"]["TotalCoins"], 7);
    int errors = 0;
    for (auto& line : report["log"]) errors += line["level"] == "error";
    EXPECT_EQ(errors, 1) << report["log"].dump();
  }
  EXPECT_EQ(snapshot(src), before);
}

TEST(StoreFile, AFileTheUserCannotWriteReadsButRefusesChanges) {
  std::string dir = freshDir("unwritable");
  std::string db = dir + "/prefs.db";
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "7", "--prefs", db}).code, 0);
  auto before = snapshot(dir);
  // Root writes anything: run as the unprivileged user, who may read the file but not write it or its folder.
  Options nobody{65534, {}};
  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db}, nobody);
  if (get.code == 125 || get.code == 127) GTEST_SKIP() << "cannot run the game as another user here";
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(get.out, "7\n");
  Result set = bayline({"prefs", "set", "TotalCoins", "8", "--prefs", db}, nobody);
  EXPECT_EQ(set.code, 1);
  EXPECT_EQ(set.lines(), 1) << set.err;
  EXPECT_NE(set.err.find("preference store " + db + " cannot be written (Permission denied)"), std::string::npos)
      << set.err;
  EXPECT_EQ(snapshot(dir), before);
}

TEST(StoreFile, AFullDiskRefusesTheWriteAndLosesNothing) {
  std::string dir = freshDir("full");
  Mount disk(dir, [&] { return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k"); });
  if (!disk.ok()) GTEST_SKIP() << "cannot mount here: " << disk.why();
  std::string db = dir + "/prefs.db";
  const std::vector<std::pair<std::string, std::string>> values = {
      {"TotalCoins", "1250"}, {"UnlockedLevels", "7"}, {"UnlockedCars", "1101000000000"}, {"SoundStatus", "0.25"}};
  for (auto& [k, v] : values) ASSERT_EQ(bayline({"prefs", "set", k, v, "--prefs", db}).code, 0);
  {
    std::ofstream filler(dir + "/filler", std::ios::binary);
    std::string block(512, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  Result set = bayline({"prefs", "set", "TotalCoins", "1300", "--prefs", db});
  EXPECT_EQ(set.code, 1) << "the write did not reach the disk";
  EXPECT_EQ(set.lines(), 1) << set.err;
  EXPECT_NE(set.err.find("preference store " + db), std::string::npos) << set.err;
  Result get = bayline({"prefs", "get", "UnlockedLevels", "--prefs", db});
  EXPECT_EQ(get.code, 0) << "a full disk can still be read: " << get.err;
  EXPECT_EQ(get.out, "7\n");
  EXPECT_EQ(keptAside(dir), 0) << "a full disk is not damage";

  fs::remove(dir + "/filler");
  for (auto& [k, v] : values) {
    Result r = bayline({"prefs", "get", k, "--prefs", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, v + "\n") << k;
  }
  EXPECT_EQ(bayline({"prefs", "set", "TotalCoins", "1300", "--prefs", db}).code, 0) << "and it takes writes again";
}

TEST(StoreFile, ADirectoryPathIsRefusedAndLeftAlone) {
  std::string dir = freshDir("directory");
  std::string path = dir + "/prefs.db";
  fs::create_directories(path);
  std::ofstream(path + "/notes.txt") << "the player's own file";
  auto before = snapshot(dir);
  for (auto args : {std::vector<std::string>{"prefs", "get", "TotalCoins", "--prefs", path},
                    std::vector<std::string>{"prefs", "list", "--prefs", path},
                    std::vector<std::string>{"prefs", "set", "TotalCoins", "3", "--prefs", path},
                    std::vector<std::string>{"prefs", "reset", "--prefs", path},
                    std::vector<std::string>{"run", "--scene", "gameplay", "--seconds", "0", "--prefs", path}}) {
    Result r = bayline(args);
    EXPECT_EQ(r.code, 1) << args[0] << " " << args[1];
    EXPECT_EQ(r.lines(), 1) << r.err;
    EXPECT_NE(r.err.find("preference store " + path + " is a directory"), std::string::npos) << r.err;
  }
  EXPECT_EQ(snapshot(dir), before);
  EXPECT_EQ(slurp(path + "/notes.txt"), "the player's own file");
}

TEST(StoreFile, AStoreThatCannotBeCreatedSaysWhy) {
  std::string dir = freshDir("uncreatable");
  std::ofstream(dir + "/file") << "x";
  std::string path = dir + "/file/prefs.db";
  Result r = bayline({"prefs", "set", "TotalCoins", "3", "--prefs", path});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "bayline prefs: preference store " + path + ": its folder could not be made (Not a directory)\n");
}

TEST(StoreFile, AnEmptyPathIsAnErrorNotThePlayersStore) {
  std::string home = freshDir("home");
  Options player{0, {{"XDG_DATA_HOME", home}}};
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "900"}, player).code, 0);
  ASSERT_TRUE(fs::exists(home + "/bayline/prefs.db"));
  for (auto args : {std::vector<std::string>{"prefs", "reset", "--prefs", ""},
                    std::vector<std::string>{"prefs", "--prefs", "", "set", "TotalCoins", "0"},
                    std::vector<std::string>{"run", "--scene", "gameplay", "--seconds", "0", "--prefs", ""},
                    std::vector<std::string>{"--prefs", ""}}) {
    Result r = bayline(args, player);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_EQ(r.lines(), 1) << r.err;
    EXPECT_NE(r.err.find("empty path"), std::string::npos) << r.err;
  }
  EXPECT_EQ(bayline({"prefs", "get", "TotalCoins"}, player).out, "900\n");
}

// Databases of other programs: refused, and not a byte changes.
struct Foreign {
  const char* name;
  std::string sql;
  bool wal = false;  // leave frames in a WAL file, as a program that is running would
};
void PrintTo(const Foreign& f, std::ostream* os) { *os << f.name; }

class ForeignDatabase : public ::testing::TestWithParam<Foreign> {};

TEST_P(ForeignDatabase, IsRefusedAndNeverModified) {
  std::string dir = freshDir(GetParam().name);
  std::string db = dir + "/prefs.db";
  {
    Raw other(db);
    if (GetParam().wal) other.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    other.exec(GetParam().sql);
    if (GetParam().wal) sqlite3_db_config(other.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  }
  auto before = snapshot(dir);
  for (auto args : {std::vector<std::string>{"prefs", "get", "TotalCoins", "--prefs", db},
                    std::vector<std::string>{"prefs", "set", "TotalCoins", "3", "--prefs", db},
                    std::vector<std::string>{"prefs", "reset", "--prefs", db},
                    std::vector<std::string>{"run", "--scene", "gameplay", "--seconds", "0", "--prefs", db}}) {
    Result r = bayline(args);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_EQ(r.lines(), 1) << r.err;
    EXPECT_NE(r.err.find("preference store " + db + " is not the game's store"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir), before) << args[1];
  }
  // The game itself: one line, plays on in memory, still never writes there.
  bl::Log::clear();
  auto game = bl::openPrefsFile(db);
  EXPECT_FALSE(game->set("TotalCoins", 3));
  EXPECT_FALSE(game->set("TotalCoins", 4));
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 4);
  game.reset();
  EXPECT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForeignDatabase,
    ::testing::Values(
        Foreign{"OtherTable", "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1)"},
        Foreign{"PrefsWithoutKey", "CREATE TABLE prefs (key TEXT, type INTEGER NOT NULL, value)"},
        Foreign{"PrefsPlusAnother", kOldTable + "; CREATE TABLE notes (t TEXT)"},
        Foreign{"PrefsWithATrigger", kOldTable + "; CREATE TRIGGER t AFTER INSERT ON prefs BEGIN SELECT 1; END"},
        Foreign{"MarkedAsAnotherProgram", "PRAGMA application_id=1; " + kOldTable},
        Foreign{"NewerFormat", "PRAGMA application_id=1113684300; PRAGMA user_version=9; " + kOldTable},
        Foreign{"OtherTableWithWalFrames", "CREATE TABLE scores (n); INSERT INTO scores VALUES(1)", true}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(StoreFile, ADamagedStoreIsKeptAsideAndTheRunSaysSo) {
  std::string dir = freshDir("damaged-run");
  std::string db = dir + "/prefs.db";
  std::ofstream(db) << "definitely not a database";
  Result run = bayline({"run", "--scene", "gameplay", "--seconds", "0", "--level", "2", "--prefs", db});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(keptAside(dir), 1);
  EXPECT_EQ(run.lines(), 1) << run.err;
  EXPECT_NE(run.err.find("preference store " + db + " could not be read"), std::string::npos) << run.err;
  auto report = nlohmann::json::parse(run.out);
  ASSERT_FALSE(report["log"].empty());
  EXPECT_EQ(report["log"][0]["level"], "error");
  EXPECT_NE(report["log"][0]["text"].get<std::string>().find("kept it as " + db + ".corrupt-"), std::string::npos)
      << report["log"].dump();
  EXPECT_EQ(std::get<int>(*stored(db, "SelectedLevel")), 2) << "the new store takes the run's writes";
}

TEST(StoreFile, AKilledWriterLosesNoAcknowledgedWrite) {
  std::string db = freshDir("killed") + "/prefs.db";
  int acks[2];
  ASSERT_EQ(::pipe(acks), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(acks[0]);
    auto store = bl::openPrefsFile(db);
    for (int i = 1;; ++i) {
      if (!store->set("TotalCoins", i)) _exit(1);
      if (::write(acks[1], &i, sizeof i) != sizeof i) _exit(1);
    }
  }
  ::close(acks[1]);
  int last = 0, v = 0;
  while (last < 200 && ::read(acks[0], &v, sizeof v) == sizeof v) last = v;
  ::kill(child, SIGKILL);
  while (::read(acks[0], &v, sizeof v) == sizeof v) last = v;  // acknowledged before the kill landed
  ::close(acks[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
  ASSERT_GE(last, 200);
  auto value = stored(db, "TotalCoins");
  ASSERT_TRUE(value.has_value());
  EXPECT_GE(std::get<int>(*value), last);
}

// The game keeps playing on a store that cannot take changes, and catches up.
TEST(GameStore, ChangesWaitInMemoryAndReachTheFileWhenItTakesThemAgain) {
  std::string dir = freshDir("catch-up");
  std::string src = dir + "/src", view = dir + "/view";
  fs::create_directories(src);
  fs::create_directories(view);
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "50", "--prefs", src + "/prefs.db"}).code, 0);
  ASSERT_EQ(bayline({"prefs", "set", "TotalKeys", "2", "--prefs", src + "/prefs.db"}).code, 0);
  std::string db = view + "/prefs.db";
  auto ro = readOnlyView(src, view);
  SKIP_UNLESS_MOUNTED(ro);

  bl::Log::clear();
  auto game = bl::openPrefsFile(db);
  EXPECT_TRUE(bl::Log::entries().empty()) << "reading works";
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 50);
  EXPECT_FALSE(game->set("TotalCoins", 60));
  EXPECT_FALSE(game->remove("TotalKeys"));
  EXPECT_FALSE(game->set("SelectedLevel", 4));
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 60) << "the change reads back in this run";
  EXPECT_FALSE(game->get("TotalKeys").has_value());
  EXPECT_EQ(game->keys(), (std::vector<std::string>{"SelectedLevel", "TotalCoins"}));
  ASSERT_EQ(bl::Log::entries().size(), 1u) << "one line while it goes on failing";
  EXPECT_EQ(bl::Log::entries()[0].level, bl::LogLevel::Error);
  EXPECT_NE(bl::Log::entries()[0].text.find("preference store " + db), std::string::npos);

  ASSERT_EQ(::mount(nullptr, view.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0) << std::strerror(errno);
  EXPECT_TRUE(game->set("SoundStatus", 0.5f));
  ASSERT_EQ(bl::Log::entries().size(), 2u);
  EXPECT_EQ(bl::Log::entries()[1].level, bl::LogLevel::Info);
  game.reset();
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 60);
  EXPECT_EQ(std::get<int>(*stored(db, "SelectedLevel")), 4);
  EXPECT_EQ(std::get<float>(*stored(db, "SoundStatus")), 0.5f);
  EXPECT_FALSE(stored(db, "TotalKeys").has_value());
}

TEST(GameStore, AFileThatCouldNotBeOpenedIsTriedAgainAtTheNextChange) {
  std::string dir = freshDir("retry");
  std::string db = dir + "/prefs.db";
  fs::create_directories(db);  // in the way, for now
  bl::Log::clear();
  auto game = bl::openPrefsFile(db);
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_FALSE(game->set("TotalCoins", 5));
  EXPECT_FALSE(game->clear());
  EXPECT_FALSE(game->set("TotalKeys", 1));
  EXPECT_EQ(bl::Log::entries().size(), 1u);
  fs::remove(db);
  EXPECT_TRUE(game->set("SelectedLevel", 2));
  game.reset();
  EXPECT_FALSE(stored(db, "TotalCoins").has_value()) << "the clear came after it";
  EXPECT_EQ(std::get<int>(*stored(db, "TotalKeys")), 1);
  EXPECT_EQ(std::get<int>(*stored(db, "SelectedLevel")), 2);
}

TEST(GameStore, ProgressFoundLaterIsNotOverwrittenByValuesBuiltOnDefaults) {
  std::string dir = freshDir("found-later");
  std::string db = dir + "/prefs.db";
  fs::create_directories(db);
  auto game = bl::openPrefsFile(db);
  EXPECT_FALSE(game->set("TotalCoins", 10));  // 0 read as the default, plus a reward
  // The player's real store turns up where the directory was.
  fs::remove(db);
  {
    auto real = bl::tryOpenPrefsFile(dir + "/real.db", bl::PrefsAccess::ReadWrite);
    ASSERT_TRUE(real.store) << real.error;
    ASSERT_TRUE(real.store->set("TotalCoins", 500));
  }
  fs::rename(dir + "/real.db", db);
  EXPECT_TRUE(game->set("SoundStatus", 0.5f));
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 500);
  game.reset();
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 500);
}

}  // namespace
