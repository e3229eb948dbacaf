#pragma once
// The platform log: info and error lines, kept in order for tests and the
// headless runner's report, and echoed to stderr when asked.
#include <string>
#include <string_view>
#include <vector>

namespace bl {

enum class LogLevel { Info, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void info(std::string_view text);
  static void error(std::string_view text);
  static void write(LogLevel level, std::string_view text);

  // Captured lines since the last clear (always captured; bounded by the caller).
  static const std::vector<LogEntry>& entries();
  static void clear();
  // Echo every line to stderr as it is written (the window player and tools).
  static void setEcho(bool echo);
  // With echo on, only the lines this passes are echoed (null: every line).
  using Filter = bool (*)(LogLevel level, std::string_view text);
  static void setEchoFilter(Filter filter);
  // Keep lines in memory (on by default); the window player turns it off.
  static void setCapture(bool capture);
};

}  // namespace bl
