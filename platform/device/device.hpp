#pragma once
// The device's own services: vibration, opening a web or store address,
// whether the network can be reached, and the local (wall) clock. Game code calls `Device`; the engine's
// DeviceServices system holds the backend that a front end chose (the desktop,
// a browser page, or a recorder in tests and headless runs).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.hpp"

namespace bl {

enum class Reachability { None, CarrierData, LocalArea };

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  // The device's own short vibration.
  virtual void vibrate() = 0;
  virtual void vibrate(std::int64_t milliseconds) = 0;
  // Off and on times in milliseconds, starting with a pause; `repeat` is the
  // index to loop back to, or -1 to play the pattern once.
  virtual void vibrate(const std::vector<std::int64_t>& pattern, int repeat) = 0;
  virtual void cancelVibration() = 0;
  // Hands an address to the system; false when it was refused or could not be opened.
  virtual bool openUrl(const std::string& url) = 0;
  virtual Reachability reachability() = 0;
  // The device's wall clock: the time of day the player lives in, which runs
  // on while the game is paused or away (unlike game time).
  virtual std::chrono::system_clock::time_point localTime() { return std::chrono::system_clock::now(); }
  // The app's package identifier, as store links name it.
  virtual std::string appId() const { return "bayline"; }
};

// Whether `url` may be handed to the system's opener: an http, https or market
// address ("scheme://" and something after it), at most 2048 characters of
// the URL character set, with no control characters, blanks, quotes or shell
// signs ($ ; ` | \ < > { }). Otherwise false with the reason in `why`.
bool isOpenableUrl(std::string_view url, std::string& why);
// isOpenableUrl, logging one error line that names a refused address.
bool acceptUrl(std::string_view url);

// Remembers every call; reports the reachability it was given. Opens nothing.
class RecordingDevice : public DeviceBackend {
 public:
  void vibrate() override;
  void vibrate(std::int64_t milliseconds) override;
  void vibrate(const std::vector<std::int64_t>& pattern, int repeat) override;
  void cancelVibration() override;
  bool openUrl(const std::string& url) override;
  Reachability reachability() override { return reachability_; }
  // The system's clock until a time is set; then that time, which stands
  // still until it is set or moved again.
  std::chrono::system_clock::time_point localTime() override;

  void setReachability(Reachability r) { reachability_ = r; }
  void setLocalTime(std::chrono::system_clock::time_point t) { localTime_ = t; }
  void advanceLocalTime(std::chrono::system_clock::duration d) { localTime_ = localTime() + d; }
  // Every call in order: "vibrate", "vibrate 200", "vibrate [0, 100, 50] repeat -1",
  // "cancel", "open URL" (refused ones as "refused URL").
  const std::vector<std::string>& calls() const { return calls_; }
  // Vibrations asked for, in any of the three forms.
  int vibrations() const { return vibrations_; }
  // The addresses that passed the rule, in order.
  const std::vector<std::string>& openedUrls() const { return opened_; }

 private:
  std::vector<std::string> calls_;
  std::vector<std::string> opened_;
  int vibrations_ = 0;
  Reachability reachability_ = Reachability::LocalArea;
  std::optional<std::chrono::system_clock::time_point> localTime_;
};

// The desktop: no vibrator; addresses go to an opener program (xdg-open),
// started with an argument vector, never through a shell; reachability from
// the network interfaces that are up.
class DesktopDevice : public DeviceBackend {
 public:
  explicit DesktopDevice(std::string opener = "xdg-open");
  ~DesktopDevice() override;
  void vibrate() override {}
  void vibrate(std::int64_t) override {}
  void vibrate(const std::vector<std::int64_t>&, int) override {}
  void cancelVibration() override {}
  // Starts `opener URL` (looked up on PATH) and returns without waiting for it.
  bool openUrl(const std::string& url) override;
  Reachability reachability() override;
  // Waits for every opener started so far (for tests and tools).
  void waitForOpeners();

 private:
  void reap(bool wait);
  std::string opener_;
  std::vector<int> children_;
};

// The engine's holder of the backend; a recorder until a front end gives another.
class DeviceServices : public EngineSystem {
 public:
  explicit DeviceServices(std::unique_ptr<DeviceBackend> backend = nullptr);
  void setBackend(std::unique_ptr<DeviceBackend> backend);
  DeviceBackend& backend() { return *backend_; }
  // A simulated network's word on reachability, which stands over the
  // backend's while set (the ads network's off mode says none).
  void setSimulatedReachability(std::optional<Reachability> r) { simulated_ = r; }
  Reachability reachability() { return simulated_ ? *simulated_ : backend_->reachability(); }

 private:
  std::unique_ptr<DeviceBackend> backend_;
  std::optional<Reachability> simulated_;
};

// For game code: each call goes to the current engine's backend, and does
// nothing when the engine has no device services.
struct Device {
  static void vibrate();
  static void vibrate(std::int64_t milliseconds);
  static void vibrate(const std::vector<std::int64_t>& pattern, int repeat);
  static void cancelVibration();
  static bool openUrl(const std::string& url);
  static Reachability reachability();
  // Any kind of reachability: carrier data or a local network.
  static bool networkReachable() { return reachability() != Reachability::None; }
  // The backend's wall clock; the system's without device services.
  static std::chrono::system_clock::time_point localTime();
  static std::string appId();
};

}  // namespace bl
