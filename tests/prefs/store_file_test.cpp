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
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/prefs/prefs.hpp"

namespace fs = std::filesystem;

namespace {

// Makes an empty folder for one test and returns its path. The process id in the path keeps two
// runs of the tests apart, and the removal lets a test ask for the same name again: the race test
// does so 30 times and finds no store left from the round before.
std::string freshDir(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("bayline-store-" + std::to_string(::getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// A file that cannot be opened gives an empty string and no error, so a comparison with expected
// bytes is what shows that a file is missing.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file in a folder with the size and a hash of its bytes: what "nothing was touched" means.
// The -shm file is left out: it is SQLite's shared index of a WAL, which every reader updates.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  // Sorted by name, so two snapshots compare equal whatever order the directory is walked in.
  std::map<std::string, std::string> out;
  for (auto& e : fs::directory_iterator(dir)) {
    // The extension starts at the last dot, so for prefs.db-shm it is ".db-shm" and not "-shm".
    if (e.path().extension() == ".db-shm") continue;
    // The walk does not go into folders: one is recorded just as "a folder", and a change inside
    // it goes unseen. A test that cares about a file in a subfolder must read that file itself.
    std::string bytes = e.is_regular_file() ? slurp(e.path().string()) : "";
    out[e.path().filename().string()] =
        e.is_regular_file() ? std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes))
                            : "a folder";
  }
  return out;
}

// Counts the names with ".corrupt-" in them, each comparison adding 0 or 1. A -wal or -shm kept
// beside a damaged file would count too, so an exact 1 also says that no journal was kept with it.
int keptAside(const std::string& dir) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(".corrupt-") != std::string::npos;
  return n;
}

// What one finished command left behind. The code is the exit status, or -1 when a signal ended
// the process.
struct Result {
  int code;
  std::string out, err;
  // Counts newlines, not text: a message without its closing newline gives 0, so a check for 1
  // also requires that the line is ended.
  int lines() const { return static_cast<int>(std::count(err.begin(), err.end(), '\n')); }
};

// How the child differs from the test process. The tests fill it by position, as in {65534, {},
// ""}, so the order of the fields matters.
struct Options {
  // Used as the group id as well as the user id.
  uid_t asUser = 0;  // 0: as we are
  std::vector<std::pair<std::string, std::string>> env;
  std::string cwd = "";  // empty: where the tests run
};

// Starts the executable with these arguments; output goes to files beside `tag`.
pid_t start(const std::vector<std::string>& args, const std::string& tag, const Options& opt = {}) {
  // The parent returns at once without waiting, which is what lets several commands run side by
  // side. Each started process must later be given to finish() with the same tag.
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Opened before the change of folder and user below, because the other user may have no right to
  // create files where the tag points.
  int out = ::open((tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = ::open((tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int in = ::open("/dev/null", O_RDONLY);
  // Each step that can fail before the executable runs has its own exit code: 126 here, 124 for
  // the folder, 125 for the user, 127 for the exec. The tests tell "cannot be set up here" from
  // the program's own result by them. _exit also keeps the forked copy of the test program from
  // running its exit handlers and flushing its buffers a second time.
  if (out < 0 || err < 0 || in < 0) _exit(126);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::dup2(in, 0);
  for (auto& [k, v] : opt.env) ::setenv(k.c_str(), v.c_str(), 1);
  if (!opt.cwd.empty() && ::chdir(opt.cwd.c_str()) != 0) _exit(124);
  // The group goes first: once the user id is no longer root's, the process may not change its
  // group any more.
  if (opt.asUser != 0 && (::setgid(opt.asUser) != 0 || ::setuid(opt.asUser) != 0)) _exit(125);
  // execv takes pointers to non-const characters but does not write through them, so the casts are
  // sound. The strings belong to `args`, which lives until the exec replaces the process.
  std::vector<char*> argv{const_cast<char*>(BAYLINE_EXE)};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  ::execv(BAYLINE_EXE, argv.data());
  // Reached only when execv failed, for example because the chosen user may not reach the
  // executable.
  _exit(127);
}

// Waits first and reads second: the output files are complete only when the process has ended.
Result finish(pid_t pid, const std::string& tag) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A process killed by a signal has no exit status, hence the -1, which no expected code in these
  // tests equals.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(tag + ".out"), slurp(tag + ".err")};
}

// Runs one command to its end. Every call uses the same output files, so two calls must not
// overlap; commands that run at once need start() with a tag of their own. The files lie in the
// folder above the ones freshDir() makes, so a test calls freshDir() first, or the open in the
// child fails with 126.
Result bayline(const std::vector<std::string>& args, const Options& opt = {}) {
  std::string tag = (fs::temp_directory_path() / ("bayline-store-" + std::to_string(::getpid()))).string() + "/cmd";
  return finish(start(args, tag, opt), tag);
}

// The value as the store reads it, straight from the file.
std::optional<bl::PrefValue> stored(const std::string& path, const std::string& key) {
  // Opened inside the test process, through the same library code the game uses and not through
  // the executable.
  bl::PrefsFile f = bl::tryOpenPrefsFile(path, bl::PrefsAccess::ReadIsEnough);
  if (!f.store) {
    // ADD_FAILURE and not an ASSERT, because an ASSERT returns without a value and this function
    // must return one. The test is marked failed and goes on.
    ADD_FAILURE() << f.error;
    return std::nullopt;
  }
  // An empty result with no failure recorded means the store opened and has no value for the key.
  return f.store->get(key);
}

// SQLite used directly, as another program would.
struct Raw {
  // sqlite3_open makes a database where there is none, so the same type builds old and foreign
  // stores from nothing and opens existing ones.
  explicit Raw(const std::string& path) { EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK); }
  // Closing rolls back a transaction that is still open and gives up its lock, so the life of a
  // Raw object bounds the lock it took.
  ~Raw() { sqlite3_close(db); }
  // Runs one or more statements separated by semicolons. A failure is recorded with the SQL that
  // caused it, and the test goes on.
  int exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The message stays null on success, and streaming a null character pointer is undefined,
    // hence the empty string. sqlite3_free accepts the null.
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
    return rc;
  }
  sqlite3* db = nullptr;
};

// A filesystem mounted for one test and unmounted whatever happens.
class Mount {
 public:
  // The callback follows mount(2): 0 for success, and errno set otherwise. errno is turned into
  // text straight after it, before another call can change it.
  Mount(const std::string& target, const std::function<int()>& mountIt) : target_(target) {
    mounted_ = mountIt() == 0;
    why_ = mounted_ ? "" : std::strerror(errno);
  }
  // MNT_DETACH takes the mount out of the tree even when something still has a file open in it. A
  // mount that failed is left out, or this would unmount something the object did not mount.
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
  // Handed out by pointer, because each Mount unmounts its target when it is destroyed and a copy
  // would do so too early. The source stays writable under its own path.
  return std::make_unique<Mount>(target, [&] {
    // Two steps are needed: Linux ignores the read-only flag on the call that makes a bind mount,
    // and takes it only when that mount is remounted.
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) return -1;
    int rc = ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    // The first step worked, so a writable view is in place. The Mount object counts this as not
    // mounted and will not remove it, so it goes here.
    if (rc != 0) ::umount2(target.c_str(), MNT_DETACH);
    return rc;
  });
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and that
// must be the test itself. It takes a pointer to a Mount.
#define SKIP_UNLESS_MOUNTED(m) \
  if (!(m)->ok()) GTEST_SKIP() << "cannot mount here: " << (m)->why()

// The table alone, with no application id and no record of the store's own. It is also the base of
// several foreign databases below, which differ from an old store just by what is added to it.
const std::string kOldTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY, type INTEGER NOT NULL, value)";

// ---------------------------------------------------------------------------

TEST(StoreFile, ProcessesCreatingTheStoreAtOnceKeepEveryWrite) {
  // Three different keys, so that no writer replaces another's value and a lost write shows as a
  // missing key.
  const std::vector<std::pair<std::string, int>> writes = {{"TotalCoins", 11}, {"TotalKeys", 12}, {"SelectedLevel", 3}};
  // The processes do not collide in the same way each time, so the race is run many times, each on
  // a store that does not exist yet.
  for (int round = 0; round < 30; ++round) {
    std::string dir = freshDir("race");
    std::string db = dir + "/prefs.db";
    std::vector<pid_t> pids;
    // All are started before the first is waited for, so that they overlap. Each has its own tag,
    // or their output would mix.
    for (std::size_t i = 0; i < writes.size(); ++i)
      pids.push_back(start({"prefs", "set", writes[i].first, std::to_string(writes[i].second), "--prefs", db},
                           dir + "/w" + std::to_string(i)));
    for (std::size_t i = 0; i < writes.size(); ++i) {
      Result r = finish(pids[i], dir + "/w" + std::to_string(i));
      EXPECT_EQ(r.code, 0) << "round " << round << ": " << r.err;
      // Read as soon as this writer has ended, while later ones may still be at work: a write that
      // exited 0 must be there already.
      if (r.code == 0) {
        auto v = stored(db, writes[i].first);
        ASSERT_TRUE(v.has_value()) << "round " << round << ": the write of " << writes[i].first << " exited 0";
        EXPECT_EQ(std::get<int>(*v), writes[i].second);
      }
    }
    // A process that meets a store another one is still creating could take the half-made file for
    // a damaged one and move it away, along with the other's write.
    ASSERT_EQ(keptAside(dir), 0) << "round " << round << ": a healthy store was taken for damage";
  }
}

TEST(StoreFile, AStoreFromBeforeTheMarkOpensAndIsUsed) {
  std::string dir = freshDir("old");
  std::string db = dir + "/prefs.db";
  {
    // The block closes the connection, so no lock of the test process is left when the executable
    // opens the file.
    Raw old(db);
    // The middle column is the type of the value; the checks below show that a row with 0 there
    // reads back as an int.
    old.exec(kOldTable + "; INSERT INTO prefs VALUES('TotalCoins', 0, 42)");
  }
  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(get.out, "42\n");
  // A write is where the old file could be converted or replaced, so both the new key and the old
  // one are read afterwards.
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
// Without this, gtest prints a parameter it does not know as raw bytes. The parameter types below
// have one for the same reason.
void PrintTo(const Held& h, std::ostream* os) { *os << h.name; }

class HeldStore : public ::testing::TestWithParam<Held> {};

TEST_P(HeldStore, IsWaitedForAndReportedButNeverMoved) {
  std::string dir = freshDir(GetParam().name);
  std::string db = dir + "/prefs.db";
  // Stays open through the whole test, since the lock lives as long as this connection's
  // transaction.
  Raw other(db);
  // Committed on its own, before the lock is taken, so the executable has a value to find.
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
  // The write fails under both locks: with a rollback journal, a commit needs the file to itself,
  // and even a reader is in its way.
  EXPECT_EQ(set.code, 1) << "a lock held for longer than the wait cannot take a write";
  EXPECT_EQ(set.lines(), 1) << set.err;
  EXPECT_NE(set.err.find(db), std::string::npos) << set.err;
  EXPECT_NE(set.err.find("locked"), std::string::npos) << set.err;
  // Reading the file here closes a descriptor of it and so drops the locks `other` holds. Nothing
  // that needs the lock may come after this line.
  EXPECT_EQ(snapshot(dir), before) << "nothing moved, nothing written";

  other.exec("COMMIT");
  // The same command as before the COMMIT, so the lock was the one reason it failed.
  EXPECT_EQ(bayline({"prefs", "set", "TotalCoins", "43", "--prefs", db}).code, 0);
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 43);
  EXPECT_EQ(keptAside(dir), 0);
}

// An open read transaction holds a shared lock, so another reader gets in and the get exits 0. An
// exclusive lock keeps readers out as well, so the get gives up after its wait and exits 1.
INSTANTIATE_TEST_SUITE_P(Table, HeldStore,
                         ::testing::Values(Held{"ReadTransaction", "BEGIN; SELECT count(*) FROM prefs", 0},
                                           Held{"ExclusiveLock", "BEGIN EXCLUSIVE", 1}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(StoreFile, AReadOnlyPlaceReadsButRefusesChanges) {
  std::string dir = freshDir("readonly");
  std::string src = dir + "/src", view = dir + "/view";
  fs::create_directories(src);
  fs::create_directories(view);
  // Written through the writable path, because the view does not take the write that makes a
  // store.
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "7", "--prefs", src + "/prefs.db"}).code, 0);
  ASSERT_EQ(bayline({"prefs", "set", "UnlockedCars", "1100000000000", "--prefs", src + "/prefs.db"}).code, 0);
  auto before = snapshot(src);
  {
    // The block ends the mount before the source is compared with its first snapshot.
    auto ro = readOnlyView(src, view);
    SKIP_UNLESS_MOUNTED(ro);
    std::string db = view + "/prefs.db";
    Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
    EXPECT_EQ(get.code, 0) << get.err;
    EXPECT_EQ(get.out, "7\n");
    Result list = bayline({"prefs", "list", "--prefs", db});
    ASSERT_EQ(list.code, 0) << list.err;
    // The value is 13 digits long, too large for a 32-bit int, and must come out of the list as a
    // string with each digit kept.
    EXPECT_EQ(nlohmann::json::parse(list.out)["UnlockedCars"]["value"], "1100000000000");

    // The store's path comes last in each command, so args.back() is the name the error line must
    // hold. The third command names a store that does not exist yet, to cover the creation of one
    // as well as a change.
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
    // The level is the one change of this run and shows in the report although it did not reach
    // the file; the 7 coins come from the file.
    EXPECT_EQ(report["prefs"]["SelectedLevel"], 3);
    EXPECT_EQ(report["prefs"]["TotalCoins"], 7);
    // Counts the error entries alone: the log may hold other lines, but the trouble with the store
    // is logged as an error once.
    int errors = 0;
    for (auto& line : report["log"]) errors += line["level"] == "error";
    EXPECT_EQ(errors, 1) << report["log"].dump();
  }
  // Compared on the source, where a write that slipped through the view would show.
  EXPECT_EQ(snapshot(src), before);
}

TEST(StoreFile, AFileTheUserCannotWriteReadsButRefusesChanges) {
  std::string dir = freshDir("unwritable");
  std::string db = dir + "/prefs.db";
  // Made by the user who runs the tests, so the other user below has only the rights the file and
  // its folder give to everyone.
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "7", "--prefs", db}).code, 0);
  auto before = snapshot(dir);
  // Root writes anything: run as the unprivileged user, who may read the file but not write it or its folder.
  Options nobody{65534, {}};
  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db}, nobody);
  // 125 means the tests may not change user, and 127 that this user could not run the executable.
  // Neither says anything about the store.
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

// A store the user may write in a folder they may not: SQLite cannot make the
// files it reads a WAL store with. Each line names that cause, never the
// words of the rollback that followed it.
TEST(StoreFile, AFolderTheUserCannotWriteIsNamedAsTheCause) {
  std::string dir = freshDir("folder-readonly");
  std::string db = dir + "/prefs.db";
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "7", "--prefs", db}).code, 0);
  // Both are given to the unprivileged user, so that the mode set next on the folder is the one
  // thing that stands in the way.
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(db.c_str(), 65534, 65534), 0);
  // No write right on the folder, even for its owner. New files cannot be made beside the store,
  // while the store file keeps its own rights.
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  Options nobody{65534, {}, ""};
  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db}, nobody);
  if (get.code == 125 || get.code == 127) GTEST_SKIP() << "cannot run the game as another user here";
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(get.out, "7\n");
  for (auto args : {std::vector<std::string>{"prefs", "set", "TotalCoins", "8", "--prefs", db},
                    std::vector<std::string>{"run", "--scene", "gameplay", "--seconds", "0", "--level", "2", "--prefs", db}}) {
    Result r = bayline(args, nobody);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.lines(), 1) << r.err;
    EXPECT_NE(r.err.find("preference store " + db), std::string::npos) << r.err;
    // The cause must be the folder: naming the file would send the player to a file whose rights
    // are in order.
    EXPECT_NE(r.err.find("its folder cannot be written (Permission denied)"), std::string::npos) << r.err;
    // "not an error" is SQLite's text for a call that succeeded. It would appear if the message
    // were fetched after a later call had replaced the failed one.
    EXPECT_EQ(r.err.find("not an error"), std::string::npos) << r.err;
  }
  ::chmod(dir.c_str(), 0755);
  // 7 and not 8: the refused set left the value as it was.
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 7);
}

TEST(StoreFile, AFullDiskRefusesTheWriteAndLosesNothing) {
  std::string dir = freshDir("full");
  // A small filesystem of its own, so that the filler reaches the end quickly and the machine's
  // real disk is not touched. Declared before everything that uses it, it is unmounted last.
  Mount disk(dir, [&] { return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k"); });
  if (!disk.ok()) GTEST_SKIP() << "cannot mount here: " << disk.why();
  std::string db = dir + "/prefs.db";
  const std::vector<std::pair<std::string, std::string>> values = {
      {"TotalCoins", "1250"}, {"UnlockedLevels", "7"}, {"UnlockedCars", "1101000000000"}, {"SoundStatus", "0.25"}};
  // Written while there is still room; these are the values that must outlive the full disk.
  for (auto& [k, v] : values) ASSERT_EQ(bayline({"prefs", "set", k, v, "--prefs", db}).code, 0);
  {
    // The block closes the filler, but the file stays and goes on taking up the space.
    std::ofstream filler(dir + "/filler", std::ios::binary);
    std::string block(512, 'x');
    // Small blocks leave little room unused at the end. The flush after each one sends it to the
    // filesystem at once, so the stream fails, and the loop ends, when the disk is full and not
    // when a buffer is.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  Result set = bayline({"prefs", "set", "TotalCoins", "1300", "--prefs", db});
  EXPECT_EQ(set.code, 1) << "the write did not reach the disk";
  EXPECT_EQ(set.lines(), 1) << set.err;
  EXPECT_NE(set.err.find("preference store " + db), std::string::npos) << set.err;
  EXPECT_NE(set.err.find("the disk is full"), std::string::npos) << set.err;
  EXPECT_EQ(set.err.find("rollback"), std::string::npos) << "the first error's words, not the rollback's: " << set.err;
  // A new store cannot be made there either; the line says why, not what the rollback after it said.
  Result fresh = bayline({"prefs", "set", "TotalCoins", "1", "--prefs", dir + "/new.db"});
  EXPECT_EQ(fresh.code, 1);
  EXPECT_EQ(fresh.lines(), 1) << fresh.err;
  EXPECT_NE(fresh.err.find("the disk is full"), std::string::npos) << fresh.err;
  EXPECT_EQ(fresh.err.find("rollback"), std::string::npos) << fresh.err;
  Result get = bayline({"prefs", "get", "UnlockedLevels", "--prefs", db});
  EXPECT_EQ(get.code, 0) << "a full disk can still be read: " << get.err;
  EXPECT_EQ(get.out, "7\n");
  EXPECT_EQ(keptAside(dir), 0) << "a full disk is not damage";

  // Gives the space back without touching the store.
  fs::remove(dir + "/filler");
  // TotalCoins must still be 1250 here and not the 1300 whose write was refused.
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
  // The store's own path is made a folder, with a file in it that a careless move or removal would
  // take along.
  fs::create_directories(path);
  std::ofstream(path + "/notes.txt") << "the player's own file";
  auto before = snapshot(dir);
  // The get is in the list too: a store that is missing reads as defaults, but a path that can
  // never be a store is an error even for a read.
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
  // The snapshot records a folder by name alone, so the file inside it is checked here.
  EXPECT_EQ(slurp(path + "/notes.txt"), "the player's own file");
}

TEST(StoreFile, AStoreThatCannotBeCreatedSaysWhy) {
  std::string dir = freshDir("uncreatable");
  // A regular file stands where the store's folder should be, so making that folder fails with
  // "Not a directory".
  std::ofstream(dir + "/file") << "x";
  std::string path = dir + "/file/prefs.db";
  Result r = bayline({"prefs", "set", "TotalCoins", "3", "--prefs", path});
  EXPECT_EQ(r.code, 1);
  // The whole of stderr is compared, so a second line or a different start would fail too.
  EXPECT_EQ(r.err, "bayline prefs: preference store " + path + ": its folder could not be made (Not a directory)\n");
}

TEST(StoreFile, AnEmptyPathIsAnErrorNotThePlayersStore) {
  // XDG_DATA_HOME points the default store into the test's own folder, so the real store of
  // whoever runs the tests stays out of it.
  std::string home = freshDir("home");
  Options player{0, {{"XDG_DATA_HOME", home}}};
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "900"}, player).code, 0);
  // Shows that a command without --prefs uses this file. Without that, the last check could pass
  // on a store the commands below would not reach anyway.
  ASSERT_TRUE(fs::exists(home + "/bayline/prefs.db"));
  // The empty path is tried after the command, before it, on a run, and with no command at all.
  // Taking "" for "not given" would let the reset and the set reach the default store.
  for (auto args : {std::vector<std::string>{"prefs", "reset", "--prefs", ""},
                    std::vector<std::string>{"prefs", "--prefs", "", "set", "TotalCoins", "0"},
                    std::vector<std::string>{"run", "--scene", "gameplay", "--seconds", "0", "--prefs", ""},
                    std::vector<std::string>{"--prefs", ""}}) {
    Result r = bayline(args, player);
    // A command line that makes no sense exits with 2, apart from the 1 that stands for trouble
    // with a store.
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_EQ(r.lines(), 1) << r.err;
    EXPECT_NE(r.err.find("empty path"), std::string::npos) << r.err;
  }
  // Still 900: neither the reset nor the set to 0 went through.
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
    // Closed at the end of the block, so the database belongs to a program that is not running
    // when the commands start.
    Raw other(db);
    // With automatic checkpoints off, the rows stay as frames in the -wal and are not moved into
    // the main file.
    if (GetParam().wal) other.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0");
    other.exec(GetParam().sql);
    // The last connection to close normally folds the -wal in and deletes it. This switches that
    // off just before the Raw object closes, so the -wal is there for the snapshot.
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
    // Compared after each command and not once at the end, so a failure names the command that
    // changed something.
    EXPECT_EQ(snapshot(dir), before) << args[1];
  }
  // The game itself: one line, plays on in memory, still never writes there.
  bl::Log::clear();
  auto game = bl::openPrefsFile(db);
  // False says that the change is not in the file. It is kept in memory all the same, so the
  // second set replaces the first and the get below finds 4.
  EXPECT_FALSE(game->set("TotalCoins", 3));
  EXPECT_FALSE(game->set("TotalCoins", 4));
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 4);
  // Closed before the last checks, so that anything written or logged on closing is covered too.
  game.reset();
  // One line for the opening and both refused changes together.
  EXPECT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_EQ(snapshot(dir), before);
}

// The cases run from a plainly different table to ones that are nearly right. A prefs table of the
// right shape is not enough if its key is not a primary key, if another table or a trigger stands
// beside it, or if the file's header numbers say something else.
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
  // Plain text without SQLite's header, so it is damage and not another program's database, which
  // would be refused and left in place.
  std::ofstream(db) << "definitely not a database";
  Result run = bayline({"run", "--scene", "gameplay", "--seconds", "0", "--level", "2", "--prefs", db});
  // 0, because the run's values did reach a file: the damaged one was moved aside and a new store
  // took its place. The loss is still told, in one line.
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(keptAside(dir), 1);
  EXPECT_EQ(run.lines(), 1) << run.err;
  EXPECT_NE(run.err.find("preference store " + db + " could not be read"), std::string::npos) << run.err;
  auto report = nlohmann::json::parse(run.out);
  // Stops the test before the first entry is looked at, as there may be none.
  ASSERT_FALSE(report["log"].empty());
  EXPECT_EQ(report["log"][0]["level"], "error");
  EXPECT_NE(report["log"][0]["text"].get<std::string>().find("kept it as " + db + ".corrupt-"), std::string::npos)
      << report["log"].dump();
  EXPECT_EQ(std::get<int>(*stored(db, "SelectedLevel")), 2) << "the new store takes the run's writes";
}

// Damage SQLite's own checks pass: the pages are sound, what they hold is not.
struct Unseen {
  // One kind of damage: a function that edits the store's bytes in memory, and the reason the
  // error line must give for it, which follows "could not be read (" directly.
  const char* name;
  // Returns nothing, so the ASSERT checks inside these functions can leave them early.
  std::function<void(std::string& bytes)> damage;
  const char* says;
};
void PrintTo(const Unseen& u, std::ostream* os) { *os << u.name; }
class UnseenDamage : public ::testing::TestWithParam<Unseen> {};

TEST_P(UnseenDamage, IsKeptAsideAndReadAsDefaultsWithItsLine) {
  std::string dir = freshDir(std::string("unseen-") + GetParam().name);
  std::string db = dir + "/prefs.db";
  for (const char* kv : {"TotalCoins=77", "UnlockedCars=1010000000000"}) {
    // Splits at the equals sign: "TotalCoins=77" gives the key "TotalCoins" and the value "77".
    std::string k(kv, std::strchr(kv, '=')), v(std::strchr(kv, '=') + 1);
    ASSERT_EQ(bayline({"prefs", "set", k, v, "--prefs", db}).code, 0);
  }
  // The damage is done to the main file's bytes alone, so no value may still be waiting in a -wal.
  ASSERT_FALSE(fs::exists(db + "-wal")) << "closed and folded in";
  std::string bytes = slurp(db);
  GetParam().damage(bytes);
  std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes;

  // A read and a write find the same; neither takes the damage for progress.
  for (const char* cmd : {"get", "set"}) {
    SCOPED_TRACE(cmd);
    std::string twin = dir + "/" + cmd + ".db";
    std::ofstream(twin, std::ios::binary) << bytes;
    Result r = std::string(cmd) == "get" ? bayline({"prefs", "get", "UnlockedCars", "--prefs", twin})
                                         : bayline({"prefs", "set", "TotalKeys", "2", "--prefs", twin});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.lines(), 1) << r.err;
    EXPECT_NE(r.err.find("could not be read (" + std::string(GetParam().says)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kept it as " + twin + ".corrupt-"), std::string::npos) << r.err;
    if (std::string(cmd) == "get") {
      EXPECT_EQ(r.out, "1000000000000\n") << "the default, not a changed value";
    }
    // "kept it as " is 11 characters long, so `from` is where the path begins, and the path ends
    // before " and started". The test gets the kept file's full name from the message, and so
    // shows that the message names a real file.
    const std::size_t from = r.err.find("kept it as ") + 11, to = r.err.find(" and started", from);
    ASSERT_NE(to, std::string::npos) << r.err;
    // The damaged file must survive byte for byte, as it may be all the player has left of the
    // progress.
    EXPECT_EQ(slurp(r.err.substr(from, to - from)), bytes) << "kept as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnseenDamage,
    ::testing::Values(
        Unseen{"Emptied", [](std::string& b) { b.clear(); }, "the file is empty (0 bytes)"},
        // Cut to less than the header's first word: SQLite reads a database with nothing in it.
        Unseen{"CutToOneByte", [](std::string& b) { b.resize(1); },
               "the file holds no store (1 byte and no table in them)"},
        // One digit of a stored text, in place: every page still reads.
        Unseen{"ValueChangedInPlace",
               [](std::string& b) {
                 // The value is stored as plain text, so its digits can be found in the raw bytes.
                 std::size_t at = b.find("1010000000000");
                 ASSERT_NE(at, std::string::npos);
                 // The third digit goes from 1 to 0: 1010000000000 becomes 1000000000000. The
                 // length stays the same, so the page is still well formed and the check over the
                 // values is what notices.
                 b[at + 2] = '0';
               },
               "the file is damaged (its values do not match the check stored with them)"},
        Unseen{"OwnRecordUnreadable",
               [](std::string& b) {
                 // The key has 15 characters, and its text value is stored after it in the same
                 // row.
                 std::size_t at = b.find("bayline.lineage");
                 ASSERT_NE(at, std::string::npos);
                 // The record's text follows its key: its first space goes.
                 std::size_t space = b.find(' ', at + 15);
                 ASSERT_NE(space, std::string::npos);
                 // The record is words with spaces between them, so this joins the first two into
                 // one and the record no longer has the form it is read by. No length changes, so
                 // SQLite still reads the row.
                 b[space] = 'x';
               },
               "the file is damaged (its own record of the store does not read)"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(StoreFile, AStaleWalBesideADamagedDatabaseIsNotApplied) {
  std::string dir = freshDir("stale-over-damage");
  std::string db = dir + "/prefs.db";
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "77", "--prefs", db}).code, 0);
  // The copy is taken at 77 coins, before the store moves on to 100, so a later -wal continues a
  // different state from the one in the copy.
  fs::copy_file(db, dir + "/backup.db");
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "100", "--prefs", db}).code, 0);
  pid_t child = ::fork();
  if (child == 0) {  // a game that never closed its store
    // _exit runs no destructors, so the store is not closed and its commits stay in the -wal, as
    // after a crash.
    auto store = bl::openPrefsFile(db);
    for (int coins = 101; coins <= 120; ++coins) store->set("TotalCoins", coins);
    _exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The header of a WAL file is 32 bytes, so a larger file holds at least part of a frame.
  ASSERT_GT(fs::file_size(db + "-wal"), 32u);
  // The older copy put back, and damaged: its pages alone fail the check.
  std::string older = slurp(dir + "/backup.db");
  // One byte short, the file is no longer a whole number of pages.
  older.pop_back();
  std::ofstream(db, std::ios::binary | std::ios::trunc) << older;
  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
  EXPECT_EQ(get.code, 0) << get.err;
  // 0 is the default. 77 would be a value from the damaged copy, and 120 the -wal applied to a
  // file it was not written for.
  EXPECT_EQ(get.out, "0\n") << "neither the -wal's 120 nor a value from a damaged file";
  EXPECT_NE(get.err.find("has a -wal file that does not belong to it"), std::string::npos) << get.err;
  EXPECT_NE(get.err.find("could not be read (the file is damaged"), std::string::npos) << get.err;
  // Two troubles, two lines: the -wal that does not belong, and the damaged file.
  EXPECT_EQ(get.lines(), 2) << get.err;
}

TEST(StoreFile, AStoreFromBeforeTheCheckOpensAndGainsIt) {
  std::string dir = freshDir("before-check");
  std::string db = dir + "/prefs.db";
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "42", "--prefs", db}).code, 0);
  {
    Raw old(db);
    // Puts back a record that has no check in it, as a store from before the check would hold.
    old.exec("UPDATE prefs SET value = 'feedfeedfeedfeed 3 0' WHERE key = 'bayline.lineage'");
    // Changed behind the store's back. With no check to compare against, the 43 must be accepted.
    old.exec("UPDATE prefs SET value = 43 WHERE key = 'TotalCoins'");
  }
  Result get = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
  EXPECT_EQ(get.code, 0) << get.err;
  EXPECT_EQ(get.out, "43\n");
  // A write through the store makes a new record, and this one carries the check.
  ASSERT_EQ(bayline({"prefs", "set", "TotalKeys", "3", "--prefs", db}).code, 0);
  {
    Raw changed(db);
    // The same kind of change as the 43 above, but now there is a check that it breaks.
    changed.exec("UPDATE prefs SET value = 44 WHERE key = 'TotalCoins'");
  }
  Result after = bayline({"prefs", "get", "TotalCoins", "--prefs", db});
  EXPECT_NE(after.err.find("its values do not match"), std::string::npos) << "the set wrote the check: " << after.err;
}

// ---------------------------------------------------------------------------
// A level won on a store in trouble: the run exits 0 only when the file holds
// what the run's report shows, and otherwise 1 with one line naming the store
// and why. Each store holds 77 coins before the run.

// What a case keeps going while the run plays (a mount, another program's
// lock), and where the run finds the store.
struct Arranged {
  std::string prefs;  // the --prefs argument, as the player typed it
  std::string file;   // the file it names
  // A shared_ptr<void> keeps the deleter of the type it was made from, so a Mount is unmounted and
  // a Raw closed correctly through it. It is let go when the test ends, after the file has been
  // read.
  std::shared_ptr<void> hold;
  std::string skip;   // why the case cannot be set up here
};

// One case of the table. `prepare` builds the situation in an empty folder that already holds the
// input script, and the other fields say how the run must end.
struct Trouble {
  const char* name;
  std::function<Arranged(const std::string& dir)> prepare;
  int code;
  std::string says;    // part of the one line on stderr; empty: stderr stays empty
  bool keeps = false;  // the file still holds its 77 coins, while the report shows the won level's
  // What else the case must leave in `dir` after the run.
  std::function<void(const std::string& dir, const Result& run)> also = [](const std::string&, const Result&) {};
};
void PrintTo(const Trouble& t, std::ostream* os) { *os << t.name; }

// The coins a store file holds, read without making or changing anything.
std::optional<int> coinsIn(const std::string& file) {
  // Opened with Read and not ReadIsEnough: this may look at a store that is in trouble, and the
  // look must not repair it or create one.
  bl::PrefsFile f = bl::tryOpenPrefsFile(file, bl::PrefsAccess::Read);
  if (!f.store) return std::nullopt;
  std::optional<bl::PrefValue> v = f.store->get("TotalCoins");
  // A missing key and a value of another type both count as no coins, and not as an exception out
  // of the variant.
  return v && std::holds_alternative<int>(*v) ? std::optional<int>(std::get<int>(*v)) : std::nullopt;
}

Arranged seeded(const std::string& dir, const std::string& prefs) {
  // Run from inside `dir`, so that a relative name lands there, just as it will for the run.
  Result r = bayline({"prefs", "set", "TotalCoins", "77", "--prefs", prefs}, {0, {}, dir});
  EXPECT_EQ(r.code, 0) << r.err;
  // The name as typed is kept beside the full path: "src/prefs.db" becomes dir + "/src/prefs.db",
  // while a path that starts with a slash stays as it is.
  return {prefs, prefs[0] == '/' ? prefs : dir + "/" + prefs, nullptr, ""};
}

// Counts directory entries whose name contains `part`. An empty part is found in every name, so it
// counts all of them.
int filesNamed(const std::string& dir, const std::string& part) {
  int n = 0;
  for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().find(part) != std::string::npos;
  return n;
}

class TroubledStore : public ::testing::TestWithParam<Trouble> {};

TEST_P(TroubledStore, ARunExitsZeroOnlyWhenTheFileHoldsWhatItReports) {
  const Trouble& c = GetParam();
  std::string dir = freshDir(std::string("trouble-") + c.name);
  {
    std::ifstream in(BAYLINE_TEST_DATA "/solutions.json");
    // Wraps the recorded solution of level 1 in the form --input reads, so that the run wins the
    // level and has coins to save.
    std::ofstream(dir + "/win.json") << nlohmann::json({{"actions", nlohmann::json::parse(in)["levels"]["1"]}}).dump();
  }
  Arranged s = c.prepare(dir);
  // prepare() is not a test body and cannot skip the test itself, so it hands its reason back
  // through this field.
  if (!s.skip.empty()) GTEST_SKIP() << s.skip;
  Result run = bayline({"run", "--scene", "gameplay", "--level", "1", "--seconds", "6", "--input", dir + "/win.json",
                        "--prefs", s.prefs},
                       {0, {}, dir});
  EXPECT_EQ(run.code, c.code) << run.err;
  if (c.says.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_EQ(run.lines(), 1) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Called before the early return below, so a store that was refused has its folder checked as
  // well.
  c.also(dir, run);
  if (run.code == 1 && !c.keeps) return;  // refused before it played: no report
  auto report = nlohmann::json::parse(run.out);
  ASSERT_EQ(report["state"], "LC") << "the level was won";
  const int reported = report["prefs"]["TotalCoins"];
  // Read while `s` still holds the mount or the lock, since without its mount the file would be
  // gone.
  std::optional<int> kept = coinsIn(s.file);
  ASSERT_TRUE(kept.has_value());
  if (c.keeps) {
    // The run must have earned something, or a file left at 77 could not be told from one that was
    // saved.
    EXPECT_GT(reported, 77);
    EXPECT_EQ(*kept, 77) << "the file kept what it had";
    // The line names the store as the player typed it, not by the full path.
    EXPECT_NE(run.err.find("preference store " + s.prefs + ": "), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(*kept, reported) << "the file holds what the run reports";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TroubledStore,
    ::testing::Values(
        Trouble{"ReadOnlyPlace",
                [](const std::string& dir) {
                  fs::create_directories(dir + "/src");
                  fs::create_directories(dir + "/view");
                  // Seeded through the writable folder. The case is then put together by hand,
                  // because the run is to see the store through the read-only view.
                  seeded(dir, "src/prefs.db");
                  std::shared_ptr<Mount> ro = readOnlyView(dir + "/src", dir + "/view");
                  if (!ro->ok()) return Arranged{"", "", nullptr, "cannot mount here: " + ro->why()};
                  return Arranged{"view/prefs.db", dir + "/view/prefs.db", ro, ""};
                },
                1, "could not be saved (the save file cannot be written (Read-only file system))", true},
        Trouble{"FullDisk",
                [](const std::string& dir) {
                  auto disk = std::make_shared<Mount>(dir + "/disk", [&] {
                    fs::create_directories(dir + "/disk");
                    return ::mount("tmpfs", (dir + "/disk").c_str(), "tmpfs", 0, "size=256k");
                  });
                  if (!disk->ok()) return Arranged{"", "", nullptr, "cannot mount here: " + disk->why()};
                  // After the mount, so the store lies on the small disk and not in the folder
                  // beneath it.
                  Arranged s = seeded(dir, "disk/prefs.db");
                  std::ofstream filler(dir + "/disk/filler", std::ios::binary);
                  std::string block(512, 'x');
                  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
                  }
                  // Without this the disk would be unmounted when the function returns, and the
                  // run would find no store at all.
                  s.hold = disk;
                  return s;
                },
                1, "the disk is full", true},
        Trouble{"LockedForTheWholeRun",
                [](const std::string& dir) {
                  Arranged s = seeded(dir, "prefs.db");
                  // Another program holds the write lock of the store from before the run to after it.
                  auto other = std::make_shared<Raw>(s.file);
                  // BEGIN IMMEDIATE takes the write lock at once but leaves readers alone, so the
                  // run can read its 77 coins and fails only at saving.
                  other->exec("BEGIN IMMEDIATE");
                  s.hold = other;
                  return s;
                },
                1, "could not be saved (another program holds the save file locked)", true},
        Trouble{"MemoryName", [](const std::string&) { return Arranged{":memory:", "", nullptr, ""}; }, 1,
                "preference store :memory: is not a file", false,
                [](const std::string& dir, const Result&) {
                  // win.json is the one entry, so no file called ":memory:" or any other was
                  // created.
                  EXPECT_EQ(filesNamed(dir, ""), 1) << "the script, and nothing made beside it";
                }},
        Trouble{"FileUriName", [](const std::string& dir) { return seeded(dir, "file:y.db"); }, 0, "", false,
                [](const std::string& dir, const Result&) {
                  // Read as a URI, the name "file:y.db" would mean a file called y.db. The store
                  // must take it literally, colon included.
                  EXPECT_TRUE(fs::is_regular_file(dir + "/file:y.db"));
                  EXPECT_FALSE(fs::exists(dir + "/y.db")) << "the name is a file's, not a URI";
                }},
        Trouble{"FileUriOfMemory",
                [](const std::string& dir) { return seeded(dir, "file:x.db?mode=memory"); }, 0, ""},
        Trouble{"TruncatedByOneByte",
                [](const std::string& dir) {
                  Arranged s = seeded(dir, "prefs.db");
                  for (const char* kv : {"UnlockedLevels=3", "TotalKeys=2", "UnlockedCars=1100000000000"}) {
                    std::string k(kv, std::strchr(kv, '=')), v(std::strchr(kv, '=') + 1);
                    EXPECT_EQ(bayline({"prefs", "set", k, v, "--prefs", s.file}).code, 0);
                  }
                  std::string bytes = slurp(s.file);
                  // Takes the last byte off, which leaves the last page incomplete.
                  bytes.pop_back();
                  std::ofstream(s.file, std::ios::binary | std::ios::trunc) << bytes;
                  // A second copy of the damaged bytes, because the run moves the first one.
                  std::ofstream(dir + "/damaged", std::ios::binary) << bytes;
                  return s;
                },
                0, "could not be read (the file is damaged (row ", false,
                [](const std::string& dir, const Result& run) {
                  std::vector<fs::path> kept;  // the file, beside the journals SQLite made for it
                  for (auto& e : fs::directory_iterator(dir)) {
                    const std::string name = e.path().filename().string();
                    // rfind from position 0 compares just the start of the name. The journals
                    // share that start and are told apart by their -wal and -shm.
                    if (name.rfind("prefs.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
                        name.find("-shm") == std::string::npos)
                      kept.push_back(e.path());
                  }
                  ASSERT_EQ(kept.size(), 1u);
                  EXPECT_EQ(slurp(kept[0].string()), slurp(dir + "/damaged")) << "kept as it was";
                  // The store was given by a relative name, so the message has the kept file's
                  // name without a folder.
                  EXPECT_NE(run.err.find("kept it as " + kept[0].filename().string()), std::string::npos) << run.err;
                  // The new store has one row for every key the run wrote.
                  Raw db(dir + "/prefs.db");
                  // -1 is no possible count, so a query that fails and never calls back cannot
                  // pass for a result.
                  int rows = -1;
                  sqlite3_exec(db.db, "SELECT count(*) FROM prefs WHERE key = 'TotalCoins'",
                               [](void* out, int, char** v, char**) { *static_cast<int*>(out) = std::atoi(v[0]); return 0; },
                               &rows, nullptr);
                  EXPECT_EQ(rows, 1);
                }},
        Trouble{"StaleWal",
                [](const std::string& dir) {
                  Arranged s = seeded(dir, "prefs.db");
                  // The backup holds 77 coins; the store then goes on to 100 and, in the child, to
                  // 120.
                  fs::copy_file(s.file, dir + "/backup.db");
                  EXPECT_EQ(bayline({"prefs", "set", "TotalCoins", "100", "--prefs", s.file}).code, 0);
                  // A game that never closed its store: its last commits stay in the -wal.
                  pid_t child = ::fork();
                  if (child == 0) {
                    auto store = bl::openPrefsFile(s.file);
                    for (int coins = 101; coins <= 120; ++coins) store->set("TotalCoins", coins);
                    // Leaves without closing the store, so the commits are not folded into the
                    // main file.
                    _exit(0);
                  }
                  int status = 0;
                  ::waitpid(child, &status, 0);
                  EXPECT_GT(fs::file_size(s.file + "-wal"), 32u);
                  // Kept to compare with the file that is set aside later.
                  fs::copy_file(s.file + "-wal", dir + "/wal");
                  // The player puts back the copy from before; the -wal stays beside it.
                  fs::copy_file(dir + "/backup.db", s.file, fs::copy_options::overwrite_existing);
                  return s;
                },
                0, "has a -wal file that does not belong to it", false,
                [](const std::string& dir, const Result& run) {
                  std::vector<fs::path> stale;
                  for (auto& e : fs::directory_iterator(dir))
                    if (e.path().filename().string().rfind("prefs.db-wal.stale-", 0) == 0) stale.push_back(e.path());
                  // Stops here if there is not exactly one, as the next line takes the first.
                  ASSERT_EQ(stale.size(), 1u) << run.err;
                  EXPECT_EQ(slurp(stale[0].string()), slurp(dir + "/wal")) << "kept, unapplied, as it was";
                  EXPECT_EQ(keptAside(dir), 0) << "the store put back is sound";
                  // The won level's coins are counted on the 77 of the copy put back, as
                  // on that copy with no -wal beside it, and not on the -wal's 120.
                  fs::copy_file(dir + "/backup.db", dir + "/alone.db");
                  // The same level and script on a copy with no -wal beside it earn the same
                  // reward, so equal totals show that both runs started from 77. A start from 120
                  // would end higher.
                  Result alone = bayline({"run", "--scene", "gameplay", "--level", "1", "--seconds", "6", "--input",
                                          dir + "/win.json", "--prefs", dir + "/alone.db"});
                  ASSERT_EQ(alone.code, 0) << alone.err;
                  EXPECT_EQ(nlohmann::json::parse(run.out)["prefs"]["TotalCoins"],
                            nlohmann::json::parse(alone.out)["prefs"]["TotalCoins"]);
                }}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(StoreFile, AKilledWriterLosesNoAcknowledgedWrite) {
  std::string db = freshDir("killed") + "/prefs.db";
  // The child reports each write through this pipe after set() has returned true, so a number read
  // here is one the store promised to keep.
  int acks[2];
  ASSERT_EQ(::pipe(acks), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(acks[0]);
    // The store is opened after the fork, because a SQLite connection must not be carried across
    // one.
    auto store = bl::openPrefsFile(db);
    for (int i = 1;; ++i) {
      if (!store->set("TotalCoins", i)) _exit(1);
      // An int is far below the size up to which a pipe write is atomic, so the parent does not
      // read half a number.
      if (::write(acks[1], &i, sizeof i) != sizeof i) _exit(1);
    }
  }
  ::close(acks[1]);
  // The parent has closed its own writing end, or its last read would wait forever instead of
  // seeing the end when the child dies. It lets 200 writes pass, so that the kill lands on a
  // writer in full flow.
  int last = 0, v = 0;
  while (last < 200 && ::read(acks[0], &v, sizeof v) == sizeof v) last = v;
  ::kill(child, SIGKILL);
  while (::read(acks[0], &v, sizeof v) == sizeof v) last = v;  // acknowledged before the kill landed
  ::close(acks[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child exits with 1 if a set or a report fails. That would be a different fault, and the
  // checks below would say nothing about a kill.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
  ASSERT_GE(last, 200);
  auto value = stored(db, "TotalCoins");
  ASSERT_TRUE(value.has_value());
  // At least, not exactly: the kill may fall between a commit and its report. With 200 the last
  // number read, the file may rightly hold 201.
  EXPECT_GE(std::get<int>(*value), last);
  EXPECT_EQ(filesNamed(fs::path(db).parent_path().string(), ".stale-"), 0) << "its own -wal belongs to it";
}

// The game keeps playing on a store that cannot take changes, and catches up.
TEST(GameStore, ChangesWaitInMemoryAndReachTheFileWhenItTakesThemAgain) {
  std::string dir = freshDir("catch-up");
  std::string src = dir + "/src", view = dir + "/view";
  fs::create_directories(src);
  fs::create_directories(view);
  // Seeded through the writable path, with one key to change and one to remove.
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "50", "--prefs", src + "/prefs.db"}).code, 0);
  ASSERT_EQ(bayline({"prefs", "set", "TotalKeys", "2", "--prefs", src + "/prefs.db"}).code, 0);
  std::string db = view + "/prefs.db";
  auto ro = readOnlyView(src, view);
  SKIP_UNLESS_MOUNTED(ro);

  bl::Log::clear();
  auto game = bl::openPrefsFile(db);
  EXPECT_TRUE(bl::Log::entries().empty()) << "reading works";
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 50);
  // False means "not in the file yet". The change is kept and laid over what the file says.
  EXPECT_FALSE(game->set("TotalCoins", 60));
  EXPECT_FALSE(game->remove("TotalKeys"));
  EXPECT_FALSE(game->set("SelectedLevel", 4));
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 60) << "the change reads back in this run";
  // The file still has TotalKeys, so the waiting removal must hide it from reads.
  EXPECT_FALSE(game->get("TotalKeys").has_value());
  // The list joins both sources in order: SelectedLevel waits in memory, TotalCoins is in both,
  // and TotalKeys is left out by its removal.
  EXPECT_EQ(game->keys(), (std::vector<std::string>{"SelectedLevel", "TotalCoins"}));
  ASSERT_EQ(bl::Log::entries().size(), 1u) << "one line while it goes on failing";
  EXPECT_EQ(bl::Log::entries()[0].level, bl::LogLevel::Error);
  EXPECT_NE(bl::Log::entries()[0].text.find("preference store " + db), std::string::npos);

  // The same remount without the read-only flag makes the view writable while the game still has
  // the store in use.
  ASSERT_EQ(::mount(nullptr, view.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0) << std::strerror(errno);
  // One new change that succeeds takes the three waiting ones along, so its true stands for all of
  // them.
  EXPECT_TRUE(game->set("SoundStatus", 0.5f));
  ASSERT_EQ(bl::Log::entries().size(), 2u);
  // The end of the trouble is told as well, as information and not as an error.
  EXPECT_EQ(bl::Log::entries()[1].level, bl::LogLevel::Info);
  game.reset();
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 60);
  EXPECT_EQ(std::get<int>(*stored(db, "SelectedLevel")), 4);
  EXPECT_EQ(std::get<float>(*stored(db, "SoundStatus")), 0.5f);
  // The removal must arrive too, and not just the values that were set.
  EXPECT_FALSE(stored(db, "TotalKeys").has_value());
}

TEST(GameStore, AFileThatCouldNotBeOpenedIsTriedAgainAtTheNextChange) {
  std::string dir = freshDir("retry");
  std::string db = dir + "/prefs.db";
  fs::create_directories(db);  // in the way, for now
  bl::Log::clear();
  auto game = bl::openPrefsFile(db);
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  // The order of these three matters: the clear cancels the coins set before it, and the keys set
  // after it must stay.
  EXPECT_FALSE(game->set("TotalCoins", 5));
  EXPECT_FALSE(game->clear());
  EXPECT_FALSE(game->set("TotalKeys", 1));
  EXPECT_EQ(bl::Log::entries().size(), 1u);
  // fs::remove deletes a directory only when it is empty, so this also needs that nothing was put
  // inside it meanwhile.
  fs::remove(db);
  // This change opens the path again, now creates the store there, and saves what was waiting
  // along with itself.
  EXPECT_TRUE(game->set("SelectedLevel", 2));
  game.reset();
  EXPECT_FALSE(stored(db, "TotalCoins").has_value()) << "the clear came after it";
  EXPECT_EQ(std::get<int>(*stored(db, "TotalKeys")), 1);
  EXPECT_EQ(std::get<int>(*stored(db, "SelectedLevel")), 2);
}

// The counterpart of the test before it. There no store had existed, so the waiting values were
// saved; here one turns up with its own value for the key, and the waiting one, worked out without
// knowing it, must give way.
TEST(GameStore, ProgressFoundLaterIsNotOverwrittenByValuesBuiltOnDefaults) {
  std::string dir = freshDir("found-later");
  std::string db = dir + "/prefs.db";
  fs::create_directories(db);
  auto game = bl::openPrefsFile(db);
  EXPECT_FALSE(game->set("TotalCoins", 10));  // 0 read as the default, plus a reward
  // The player's real store turns up where the directory was.
  fs::remove(db);
  {
    // The block closes this store before the rename below, which moves the main file alone:
    // commits still in a -wal would be left behind under the old name.
    auto real = bl::tryOpenPrefsFile(dir + "/real.db", bl::PrefsAccess::ReadWrite);
    ASSERT_TRUE(real.store) << real.error;
    ASSERT_TRUE(real.store->set("TotalCoins", 500));
  }
  fs::rename(dir + "/real.db", db);
  // True, although the waiting 10 is dropped: this change itself is in the file.
  EXPECT_TRUE(game->set("SoundStatus", 0.5f));
  // The running game must also switch to the value it found, or its next reward would again be
  // added to 10.
  EXPECT_EQ(std::get<int>(*game->get("TotalCoins")), 500);
  game.reset();
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 500);
}

}  // namespace

namespace {

// The store's own record of its commits, as another program sees it: the
// second number counts them.
long long commits(const std::string& db) {
  // A connection of its own, opened and closed for each call, so the number comes from the file
  // and not from the game's memory.
  Raw raw(db);
  // Stays -1 when there is no such row, because the callback is then not called.
  long long n = -1;
  sqlite3_exec(
      raw.db, "SELECT value FROM prefs WHERE key = 'bayline.lineage'",
      [](void* out, int, char** v, char**) {
        // The record is split at its spaces: "feedfeedfeedfeed 3 0" gives the id first and then 3,
        // which goes into n through the pointer handed to sqlite3_exec.
        std::istringstream in(v[0]);
        std::string id;
        in >> id >> *static_cast<long long*>(out);
        return 0;
      },
      &n, nullptr);
  return n;
}

// A lock held for longer than a moment: every change waits in memory, none
// waits in the call; the player is told after the patience counted in frames,
// and the first commit once the lock goes carries every change, in order.
TEST(GameStore, ALockHoldsChangesBackWithoutWaitingAndTheNextCommitCarriesThemAll) {
  std::string db = freshDir("locked-game") + "/prefs.db";
  ASSERT_EQ(bayline({"prefs", "set", "TotalCoins", "77", "--prefs", db}).code, 0);
  ASSERT_EQ(bayline({"prefs", "set", "TotalKeys", "2", "--prefs", db}).code, 0);
  // Taken before the lock and the game's changes, to be compared with the count at the end.
  const long long before = commits(db);
  Raw other(db);
  // Takes the write lock but lets readers in, so the game can open the store and read it, and
  // stored() below can too.
  other.exec("BEGIN IMMEDIATE");

  bl::Log::clear();
  // Small numbers, so that a few calls stand for many frames: with a patience of 4, three retries
  // leave the game waiting and the fourth reports the failure.
  const bl::PrefsRetry schedule{/*lockPatience=*/4, /*slowEvery=*/3, /*lastWaitMs=*/0};
  // Opening and playing on are called separately here, because that is where the schedule can be
  // passed in.
  auto game = bl::keepPlayingOn(db, bl::tryOpenPrefsFile(db, bl::PrefsAccess::ReadIsEnough), schedule);
  EXPECT_FALSE(game->set("TotalCoins", 80));
  EXPECT_FALSE(game->remove("TotalKeys"));
  EXPECT_FALSE(game->set("TotalCoins", 90)) << "the later change of a key replaces the one waiting";
  EXPECT_FALSE(game->clear());
  // By now the clear has dropped the coins and the removal that waited before it, so two changes
  // are left: the clear and this level.
  EXPECT_FALSE(game->set("SelectedLevel", 4));
  EXPECT_EQ(std::get<int>(*game->get("SelectedLevel")), 4) << "what waits reads back";
  // The file still says 77, but the waiting clear hides it.
  EXPECT_FALSE(game->get("TotalCoins").has_value()) << "the clear came after it";
  EXPECT_EQ(game->keys(), (std::vector<std::string>{"SelectedLevel"}));
  EXPECT_EQ(game->status().saving, bl::PrefsStatus::Saving::Waiting);
  EXPECT_EQ(game->status().unsaved, 2u) << "the clear and the level";
  EXPECT_TRUE(bl::Log::entries().empty()) << "a lock may go in a moment: nothing said yet";

  // Counts from 1 to 3, one retry short of the patience of 4.
  for (int frame = 1; frame < schedule.lockPatience; ++frame) game->retry();
  EXPECT_EQ(game->status().saving, bl::PrefsStatus::Saving::Waiting);
  game->retry();
  const bl::PrefsStatus told = game->status();
  EXPECT_EQ(told.saving, bl::PrefsStatus::Saving::Failing) << "after the patience, in frames";
  EXPECT_EQ(told.reason, "another program holds the save file locked");
  // Counts how often saving has stopped, not how often it was tried, and it stays at 1 after the
  // recovery below.
  EXPECT_EQ(told.stops, 1u);
  ASSERT_EQ(bl::Log::entries().size(), 1u);
  EXPECT_NE(bl::Log::entries()[0].text.find("preference store " + db), std::string::npos);
  // A last attempt that fails must say so, since the exit code of a run depends on what could be
  // saved.
  EXPECT_FALSE(game->sync()) << "the lock is still there as the run would end";
  EXPECT_EQ(game->error(),
            "preference store " + db + ": 2 changes of this run could not be saved (another program holds the save file locked)");
  // The file keeps the whole state from before. A clear without the level that follows it would be
  // a state the game was never in.
  EXPECT_EQ(std::get<int>(*stored(db, "TotalCoins")), 77) << "nothing half stored";

  other.exec("COMMIT");
  // Once it is failing, the game does not try at every frame, so a full round of slowEvery frames
  // is needed to be sure that one attempt falls after the lock is gone.
  for (int frame = 0; frame < schedule.slowEvery; ++frame) game->retry();
  EXPECT_EQ(game->status().saving, bl::PrefsStatus::Saving::Saved);
  EXPECT_EQ(game->status().stops, 1u);
  ASSERT_EQ(bl::Log::entries().size(), 2u);
  EXPECT_EQ(bl::Log::entries()[1].level, bl::LogLevel::Info);
  EXPECT_TRUE(game->sync());
  game.reset();
  // Saving the clear and the level separately would have raised the count by two, and a crash
  // between them could have left an empty store.
  EXPECT_EQ(commits(db), before + 1) << "one commit carried them all";
  EXPECT_FALSE(stored(db, "TotalCoins").has_value());
  EXPECT_FALSE(stored(db, "TotalKeys").has_value());
  EXPECT_EQ(std::get<int>(*stored(db, "SelectedLevel")), 4);
}

}  // namespace
