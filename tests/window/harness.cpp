#include "tests/window/harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace window {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void nap(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Starts a program with stdout to /dev/null and stderr to `errFile` (or
// /dev/null); `keepFd` stays open in the child.
pid_t spawn(const std::vector<std::string>& args, const std::string& display, const std::string& errFile = {},
            int keepFd = -1) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    // The X and GL driver libraries keep memory to the end; under the address
    // sanitizer that would be reported as our leak.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    int devnull = ::open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    int err = errFile.empty() ? devnull : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err < 0 ? devnull : err, 2);
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keepFd) ::close(fd);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// SIGTERM, then SIGKILL when it has not gone after `grace` seconds; the status.
int endProcess(pid_t pid, double grace) {
  if (pid <= 0) return -1;
  int status = 0;
  ::kill(pid, SIGTERM);
  const auto start = Clock::now();
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (secondsSince(start) > grace) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    nap(0.05);
  }
  return status;
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

bool haveTools() { return have("Xvfb") && have("xdotool"); }

Display::Display(int width, int height) : height_(height) {
  int fds[2];
  if (::pipe(fds) != 0) {
    error_ = "no pipe";
    return;
  }
  // -displayfd: the server takes a free display number and writes it when it
  // accepts connections, so no number is guessed and no start-up time assumed.
  pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
               "", "", fds[1]);
  ::close(fds[1]);
  std::string got;
  const auto start = Clock::now();
  while (got.find('\n') == std::string::npos && secondsSince(start) < 120) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 500) > 0) {
      char buf[64];
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;  // the server ended
      got.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fds[0]);
  if (got.find('\n') == std::string::npos) {
    error_ = "Xvfb did not say it was ready within 120 s";
    return;
  }
  name_ = ":" + got.substr(0, got.find('\n'));
}

Display::~Display() { endProcess(pid_, 10); }

std::pair<int, int> Camera::windowPoint(float gx, float gz) const {
  const float p = pitch * 3.14159265f / 180, tanHalf = std::tan(fov / 2 * 3.14159265f / 180);
  const float px = gx - x, py = -y, pz = gz - z;
  const float ly = py * std::cos(p) + pz * std::sin(p);
  const float lz = -py * std::sin(p) + pz * std::cos(p);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float nx = px / (lz * tanHalf * aspect), ny = ly / (lz * tanHalf);
  return {static_cast<int>(std::lround((nx + 1) / 2 * static_cast<float>(width))),
          static_cast<int>(std::lround(static_cast<float>(height) - (ny + 1) / 2 * static_cast<float>(height)))};
}

std::string bayline(const std::string& args) {
  std::string out;
  if (FILE* f = ::popen((std::string(BAYLINE_EXE) + " " + args + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    ::pclose(f);
  }
  return out;
}

Camera cameraOf(int level) {
  const nlohmann::json d = nlohmann::json::parse(bayline("describe --level " + std::to_string(level)));
  const auto& c = d.at("camera");
  Camera cam;
  cam.x = c.at("position")[0];
  cam.y = c.at("position")[1];
  cam.z = c.at("position")[2];
  cam.pitch = c.at("euler")[0];
  cam.fov = c.at("fov");
  cam.width = c.at("viewport")[0];
  cam.height = c.at("viewport")[1];
  return cam;
}

std::vector<std::vector<std::pair<float, float>>> solutionDrags(int level) {
  std::ifstream in(BAYLINE_TEST_DATA "/solutions.json");
  const nlohmann::json all = nlohmann::json::parse(in);
  std::vector<std::vector<std::pair<float, float>>> drags;
  for (const auto& action : all.at("levels").at(std::to_string(level))) {
    std::vector<std::pair<float, float>> points;
    for (const auto& p : action.at("drag").at("ground")) points.emplace_back(p[0].get<float>(), p[1].get<float>());
    drags.push_back(points);
  }
  return drags;
}

nlohmann::json storeOf(const std::string& prefsFile) {
  const std::string out = bayline("prefs list --prefs " + prefsFile);
  return out.empty() ? nlohmann::json::object() : nlohmann::json::parse(out, nullptr, false);
}

Game::Game(const Display& display, std::vector<std::string> args, std::string logFile)
    : display_(display.name()), height_(display.height()), logFile_(std::move(logFile)) {
  args.insert(args.begin(), BAYLINE_EXE);
  args.push_back("--verbose");
  args.push_back("--trace-frames");
  pid_ = spawn(args, display_, logFile_);
}

Game::~Game() {
  if (pid_ > 0) endProcess(pid_, 30);
}

bool Game::alive() {
  if (pid_ <= 0) return false;
  if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

int Game::stop() {
  if (pid_ <= 0) return status_;
  // Slow to close on a loaded machine (the sanitizers' exit work): a generous grace.
  status_ = endProcess(pid_, 60);
  pid_ = -1;
  return status_;
}

namespace {
// "[info]  text" or "[error] text": the text.
std::string textOf(const std::string& line) { return line.size() >= 8 && line[0] == '[' ? line.substr(8) : line; }

// A game that draws no frame for this long has hung (a frame under the
// sanitizers on two busy cores takes well under a second).
constexpr double kHangSeconds = 120;
}  // namespace

void Game::refresh() const {
  std::ifstream in(logFile_, std::ios::binary);
  if (!in) return;
  in.seekg(readTo_);
  std::string fresh((std::istreambuf_iterator<char>(in)), {});
  readTo_ += static_cast<std::streamoff>(fresh.size());
  partial_ += fresh;
  std::size_t from = 0;
  for (std::size_t end; (end = partial_.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = partial_.substr(from, end - from);
    if (line.rfind("[frame] ", 0) != 0) {
      lines_.push_back(line);
      continue;
    }
    Frame f;
    char state[8] = {};
    if (std::sscanf(line.c_str(), "[frame] %ld %lf %f %f %7s", &f.number, &f.time, &f.x, &f.y, state) == 5) {
      f.held = std::string(state) == "held";
      frame_ = f;
    }
  }
  partial_.erase(0, from);
}

int Game::count(const std::string& text) const {
  refresh();
  int n = 0;
  for (const std::string& line : lines_) n += textOf(line) == text;
  return n;
}

std::vector<std::string> Game::linesStarting(const std::string& prefix) const {
  refresh();
  std::vector<std::string> out;
  for (const std::string& line : lines_)
    if (textOf(line).rfind(prefix, 0) == 0) out.push_back(textOf(line));
  return out;
}

std::string Game::tail(std::size_t lines) const {
  refresh();
  std::string out;
  for (std::size_t i = lines_.size() > lines ? lines_.size() - lines : 0; i < lines_.size(); ++i) out += lines_[i] + "\n";
  const Frame f = lastFrame();
  out += "(last frame " + std::to_string(f.number) + " at game time " + std::to_string(f.time) + ", pointer " +
         std::to_string(f.x) + ", " + std::to_string(f.y) + (f.held ? " held)" : " up)") + "\n";
  return out;
}

Frame Game::lastFrame() const {
  refresh();
  return frame_;
}

bool Game::waitUntil(const std::function<bool()>& done, double gameSeconds, const std::string& what) {
  const double from = lastFrame().time;
  long seen = lastFrame().number;
  auto lastNew = Clock::now();
  while (!done()) {
    if (!alive()) {
      why_ = "the game ended (status " + std::to_string(status_) + ") while waiting for " + what;
      return false;
    }
    const Frame now = lastFrame();
    if (now.number != seen) {
      seen = now.number;
      lastNew = Clock::now();
    }
    if (now.time - from > gameSeconds) {
      why_ = "no " + what + " within " + std::to_string(gameSeconds) + " s of the game's clock";
      return false;
    }
    if (secondsSince(lastNew) > kHangSeconds) {
      why_ = "the game drew no frame for " + std::to_string(static_cast<int>(kHangSeconds)) + " s while waiting for " + what;
      return false;
    }
    nap(0.02);
  }
  return true;
}

bool Game::waitFor(const std::string& text, int after, double gameSeconds) {
  return waitUntil([&] { return count(text) > after; }, gameSeconds, "log line '" + text + "'");
}

bool Game::waitFrames(long n) {
  const long until = lastFrame().number + n;
  return waitUntil([&] { return lastFrame().number >= until; }, kLong, std::to_string(n) + " frames");
}

bool Game::letGameTimePass(double gameSeconds) {
  const double until = lastFrame().time + gameSeconds;
  return waitUntil([&] { return lastFrame().time >= until; }, gameSeconds + kLong,
                   std::to_string(gameSeconds) + " s of the game's clock");
}

int Game::xdotool(const std::string& args) const {
  return std::system(("DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1").c_str());
}

bool Game::waitForWindow() {
  // Only a window on screen takes the mouse: events sent before it is mapped
  // are lost. Then its first frame: from there on the game says what it sees.
  std::string id;
  auto found = [&] {
    FILE* f = ::popen(("DISPLAY=" + display_ + " xdotool search --onlyvisible --name '^Bayline$' 2>/dev/null").c_str(), "r");
    if (!f) return false;
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, f) != nullptr;
    ::pclose(f);
    id = got ? std::string(buf) : "";
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return !id.empty() && lastFrame().number > 0;
  };
  if (!waitUntil(found, kLong, "Bayline window on screen")) return false;
  window_ = id;
  return true;
}

bool Game::waitPointer(int x, int y, bool held, const std::string& what) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(height_ - y);
  return waitUntil(
      [&] {
        const Frame f = lastFrame();
        return f.held == held && std::abs(f.x - fx) < 0.51f && std::abs(f.y - fy) < 0.51f;
      },
      kLong, what + " at " + std::to_string(x) + ", " + std::to_string(y));
}

bool Game::move(int x, int y) {
  x_ = x;
  y_ = y;
  const bool held = lastFrame().held;
  xdotool("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
  return waitPointer(x, y, held, "the pointer");
}

bool Game::down() {
  xdotool("mousedown 1");
  return waitPointer(x_, y_, true, "a press");
}

bool Game::up() {
  xdotool("mouseup 1");
  return waitPointer(x_, y_, false, "a release");
}

bool Game::pressOnFirstCar() {
  // The first car logs "car1pos" on every frame the finger holds it: the
  // press was seen on the car, not only on the screen.
  const int before = count("car1pos");
  if (!down()) return false;
  return waitFor("car1pos", before, 1);
}

bool Game::drawPath(const Camera& camera, const std::vector<std::pair<float, float>>& ground, bool firstCar) {
  const int ends = count("Endpos");
  auto [sx, sy] = camera.windowPoint(ground[0].first, ground[0].second);
  // Come from elsewhere, so the window sees the pointer arrive on the car.
  if (!move(sx + 40, sy + 40) || !move(sx, sy)) return false;
  if (!(firstCar ? pressOnFirstCar() : down() && waitFrames(2))) return false;
  // The game samples the pointer once a frame: one ground unit at most every
  // two frames keeps every stretch of the path on the ground it crosses.
  constexpr float kStep = 1.0f;
  for (std::size_t i = 1; i < ground.size(); ++i) {
    const auto [ax, az] = ground[i - 1];
    const auto [bx, bz] = ground[i];
    const float length = std::hypot(bx - ax, bz - az);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / kStep)));
    for (int s = 1; s <= steps; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(steps);
      auto [px, py] = camera.windowPoint(ax + (bx - ax) * t, az + (bz - az) * t);
      if (!move(px, py) || !waitFrames(1)) return false;
    }
  }
  // Every car logs "Endpos" when its path reaches its end marker; only then
  // is the path whole.
  const bool reached = waitFor("Endpos", ends, 2);
  return up() && reached;
}

}  // namespace window
