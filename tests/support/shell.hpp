#pragma once
// Runs a command line through the shell, with no input, and reads back what it
// printed: the tests that drive the `bayline` executable as a user would.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test {

struct ShellResult {
  int code;  // the exit code; -1 when the command was killed
  std::string out, err;
};

inline std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard output and error go to files in `dir` (which must exist) and are read back.
inline ShellResult runShell(const std::string& command, const std::filesystem::path& dir) {
  const std::filesystem::path out = dir / "stdout", err = dir / "stderr";
  const std::string line = command + " >" + out.string() + " 2>" + err.string() + " </dev/null";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// The cores this process may run on (a `taskset` counts): as many workers
// as a command takes.
inline int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(1, CPU_COUNT(&set)) : 1;
}

// A scratch folder of this test process: temp/bayline-NAME-PID.
inline std::filesystem::path scratchDir(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bayline-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

#ifdef BAYLINE_EXE
// `bayline ARGS`, the executable under test, its output kept in `dir`.
inline ShellResult runBayline(const std::string& args, const std::filesystem::path& dir) {
  return runShell(std::string(BAYLINE_EXE) + " " + args, dir);
}
#endif

}  // namespace test
