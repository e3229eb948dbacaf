/*
 * Screens web addresses, implements a recording and a desktop backend, and routes the game's
 * static calls to the backend the current engine holds. A Device call looks up the engine's
 * DeviceServices and forwards to its backend, or gives a plain fallback when either is absent.
 * Both openUrl versions go through acceptUrl, which logs a refusal. The desktop keeps the process
 * ids of its openers and collects finished ones at the next openUrl and at destruction, without
 * waiting for those still running.
 */
#include "platform/device/device.hpp"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/log.hpp"

extern char** environ;

namespace bl {

namespace {

constexpr std::size_t kLongestUrl = 2048;

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A refused address as one readable log line: control characters escaped, long ones cut.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 200)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return s.size() > 200 ? out + "..." : out;
}

std::string listOf(const std::vector<std::int64_t>& pattern) {
  std::string out = "[";
  for (std::size_t i = 0; i < pattern.size(); ++i) out += (i ? ", " : "") + std::to_string(pattern[i]);
  return out + "]";
}

}  // namespace

bool isOpenableUrl(std::string_view url, std::string& why) {
  if (url.empty()) {
    why = "the address is empty";
    return false;
  }
  if (url.size() > kLongestUrl) {
    why = "the address is longer than " + std::to_string(kLongestUrl) + " characters";
    return false;
  }
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7f) {
      why = "the address holds a control character";
      return false;
    }
  const std::size_t colon = url.find(':');
  std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https" && scheme != "market") {
    why = colon == std::string_view::npos || scheme.empty()
              ? "the address has no scheme; only http, https and market addresses are opened"
              : "only http, https and market addresses are opened, not " + shown(scheme) + ":";
    return false;
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    const char c = url[i];
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      why = "the address holds a character outside ASCII (percent-encode it)";
      return false;
    }
    // strchr also matches a string's closing NUL, so this test and the next rely on the control
    // character check above having refused a NUL.
    if (std::strchr(" $;`|\\<>{}\"'^", c)) {
      why = std::string("the address holds '") + c + "', which has no place in an address sent to the system";
      return false;
    }
    if (!std::isalnum(u) && !std::strchr("-._~:/?#[]@!&()*+,=%", c)) {
      why = std::string("the address holds '") + c + "', which has no place in an address";
      return false;
    }
    if (c == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2]))) {
      why = "a '%' in the address is not followed by two hex digits";
      return false;
    }
  }
  const std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//" || rest.size() == 2 || std::strchr("/?#", rest[2])) {
    why = "expected " + scheme + "://HOST... after the scheme";
    return false;
  }
  return true;
}

bool acceptUrl(std::string_view url) {
  std::string why;
  if (isOpenableUrl(url, why)) return true;
  Log::error("device: not opening '" + shown(url) + "': " + why);
  return false;
}

// ---- the recorder ----

void RecordingDevice::vibrate() {
  calls_.push_back("vibrate");
  ++vibrations_;
}
void RecordingDevice::vibrate(std::int64_t milliseconds) {
  calls_.push_back("vibrate " + std::to_string(milliseconds));
  ++vibrations_;
}
void RecordingDevice::vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
  calls_.push_back("vibrate " + listOf(pattern) + " repeat " + std::to_string(repeat));
  ++vibrations_;
}
void RecordingDevice::cancelVibration() { calls_.push_back("cancel"); }
// Applies the same rule and logs the same refusal as the desktop, so a headless run refuses what
// the desktop would.
bool RecordingDevice::openUrl(const std::string& url) {
  const bool ok = acceptUrl(url);
  calls_.push_back((ok ? "open " : "refused ") + url);
  if (ok) opened_.push_back(url);
  return ok;
}
std::chrono::system_clock::time_point RecordingDevice::localTime() {
  return localTime_ ? *localTime_ : std::chrono::system_clock::now();
}

// ---- the desktop ----

DesktopDevice::DesktopDevice(std::string opener) : opener_(std::move(opener)) {}

DesktopDevice::~DesktopDevice() { reap(false); }

bool DesktopDevice::openUrl(const std::string& url) {
  reap(false);
  if (!acceptUrl(url)) return false;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The opener reads nothing of the game's terminal.
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // argv takes pointers to writable characters, hence the copies. The address is a single argument
  // and, having passed acceptUrl, starts with a letter of its scheme, so the opener cannot take it
  // for an option.
  std::string program = opener_, address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, which is why rc goes to
  // strerror. Zero means that the process was started; the opener's own result is not looked at.
  const int rc = posix_spawnp(&pid, program.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  if (rc != 0) {
    Log::error("device: cannot start " + opener_ + " to open '" + shown(url) + "': " + std::strerror(rc));
    return false;
  }
  children_.push_back(pid);
  return true;
}

void DesktopDevice::waitForOpeners() { reap(true); }

// Under WNOHANG waitpid gives 0 for a child still running, which keeps it in the list. Its pid
// once finished, or -1 when there is no such child, drops it.
void DesktopDevice::reap(bool wait) {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [&](int pid) {
                                   int status = 0;
                                   pid_t r;
                                   // A signal can interrupt a blocking wait; without the retry,
                                   // the -1 would drop an opener that is still running.
                                   do {
                                     r = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
                                   } while (r < 0 && errno == EINTR);
                                   return r != 0;  // finished, or not ours to wait for
                                 }),
                  children_.end());
}

// Answers LocalArea at the first running, non-loopback interface with an IPv4 or IPv6 address. It
// does not test whether the internet answers, and does not report CarrierData.
Reachability DesktopDevice::reachability() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return Reachability::None;
  Reachability r = Reachability::None;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
      continue;
    if (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6) {
      r = Reachability::LocalArea;
      break;
    }
  }
  ::freeifaddrs(list);
  return r;
}

// ---- the engine's holder and the facade ----

DeviceServices::DeviceServices(std::unique_ptr<DeviceBackend> backend) { setBackend(std::move(backend)); }

// Null installs a recorder, so backend() can dereference backend_ without a test. The previous
// backend is destroyed here, so a reference obtained from backend() must not be kept across this
// call.
void DeviceServices::setBackend(std::unique_ptr<DeviceBackend> backend) {
  backend_ = backend ? std::move(backend) : std::make_unique<RecordingDevice>();
}

namespace {
DeviceBackend* backend() {
  Engine* e = Engine::currentOrNull();
  DeviceServices* d = e ? e->system<DeviceServices>() : nullptr;
  return d ? &d->backend() : nullptr;
}
}  // namespace

void Device::vibrate() {
  if (DeviceBackend* b = backend()) b->vibrate();
}
void Device::vibrate(std::int64_t milliseconds) {
  if (DeviceBackend* b = backend()) b->vibrate(milliseconds);
}
void Device::vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
  if (DeviceBackend* b = backend()) b->vibrate(pattern, repeat);
}
void Device::cancelVibration() {
  if (DeviceBackend* b = backend()) b->cancelVibration();
}
bool Device::openUrl(const std::string& url) {
  DeviceBackend* b = backend();
  return b && b->openUrl(url);
}
// Asks DeviceServices instead of the backend, because a simulated reachability set there takes
// precedence.
Reachability Device::reachability() {
  Engine* e = Engine::currentOrNull();
  DeviceServices* d = e ? e->system<DeviceServices>() : nullptr;
  return d ? d->reachability() : Reachability::None;
}

std::chrono::system_clock::time_point Device::localTime() {
  DeviceBackend* b = backend();
  return b ? b->localTime() : std::chrono::system_clock::now();
}

std::string Device::appId() {
  DeviceBackend* b = backend();
  return b ? b->appId() : "bayline";
}

}  // namespace bl
