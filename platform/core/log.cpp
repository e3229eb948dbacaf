/*
 * Gathers log lines in one process-wide list and can also print them to stderr. Everything goes
 * through write, where capture and echo are separate switches, so a line may be kept, printed,
 * both or neither.
 */
#include "platform/core/log.hpp"

#include <cstdio>

namespace bl {
namespace {
std::vector<LogEntry>& store() {
  static std::vector<LogEntry> entries;
  return entries;
}
bool g_echo = false;
bool g_capture = true;
Log::Filter g_filter = nullptr;
}  // namespace

void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

void Log::write(LogLevel level, std::string_view text) {
  if (g_capture) store().push_back({level, std::string(text)});
  // The filter governs only the echo; a line it rejects has already been captured.
  if (g_echo && (!g_filter || g_filter(level, text))) {
    std::fprintf(stderr, "%s %.*s\n", level == LogLevel::Error ? "[error]" : "[info] ",
                 static_cast<int>(text.size()), text.data());
  }
}

const std::vector<LogEntry>& Log::entries() { return store(); }
void Log::clear() { store().clear(); }
void Log::setEcho(bool echo) { g_echo = echo; }
void Log::setEchoFilter(Filter filter) { g_filter = filter; }
void Log::setCapture(bool capture) { g_capture = capture; }

}  // namespace bl
