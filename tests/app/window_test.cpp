// The window player under a virtual X display, played with synthetic mouse
// input from the first touch to a completed level, as a person would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

pid_t spawn(const std::vector<std::string>& args, const std::string& display) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    // The X and GL driver libraries keep memory to the end; under the address
    // sanitizer that would be reported as our leak.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    int devnull = ::open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int xdotool(const std::string& display, const std::string& args) {
  return std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
}

// Where the gameplay camera puts a ground point, in window pixels from the top left.
std::pair<int, int> windowPoint(float x, float z) {
  const float camY = 38, camZ = -22, pitch = 60 * 3.14159265f / 180, tanHalf = std::tan(25 * 3.14159265f / 180);
  float py = -camY, pz = z - camZ;
  float ly = py * std::cos(pitch) + pz * std::sin(pitch);
  float lz = -py * std::sin(pitch) + pz * std::cos(pitch);
  float nx = x / (lz * tanHalf * 540.0f / 960.0f), ny = ly / (lz * tanHalf);
  return {static_cast<int>((nx + 1) / 2 * 540), static_cast<int>(960 - (ny + 1) / 2 * 960)};
}

TEST(Window, ALevelIsPlayedWithTheMouseToCompletion) {
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  // A display number nobody holds.
  int number = 90 + ::getpid() % 50;
  while (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
  const std::string display = ":" + std::to_string(number);
  pid_t x = spawn({"Xvfb", display, "-screen", "0", "540x960x24", "-nolisten", "tcp"}, display);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  auto dir = std::filesystem::temp_directory_path() / ("bayline-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string prefs = (dir / "prefs.db").string();
  std::filesystem::remove(prefs);
  pid_t game = spawn({BAYLINE_EXE, "play", "--level", "1", "--prefs", prefs}, display);
  // From the car at (0, -10) to past its bay's end marker, with the button held.
  auto [cx, cy] = windowPoint(0, -10);
  ASSERT_EQ(xdotool(display, "search --sync --name Bayline"), 0) << "the window opened";
  xdotool(display, "mousemove " + std::to_string(cx) + " " + std::to_string(cy));
  xdotool(display, "mousedown 1");
  for (float z = -10; z <= 16.01f; z += 0.5f) {
    auto [px, py] = windowPoint(0, z);
    xdotool(display, "mousemove " + std::to_string(px) + " " + std::to_string(py));
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  xdotool(display, "mouseup 1");
  // The level completes; two seconds of game time later the next level is
  // unlocked and stored. A slow machine may take longer: ask the store.
  std::string out = (dir / "out").string(), value;
  for (int i = 0; i < 80 && value != "2"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::system((std::string(BAYLINE_EXE) + " prefs get UnlockedLevels --prefs " + prefs + " >" + out + " 2>/dev/null").c_str());
    std::ifstream in(out);
    in >> value;
  }
  EXPECT_EQ(value, "2");
  kill(game, SIGTERM);
  int status = 0;
  waitpid(game, &status, 0);
  kill(x, SIGTERM);
  waitpid(x, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "asked to stop, the window closed cleanly";
}

}  // namespace
