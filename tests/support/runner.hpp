#pragma once
// Runs the `bayline` executable as a player or a script would, in a scratch
// folder of this test process, and reads its report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/gl_child.hpp"
#include "tests/support/shell.hpp"

namespace test {

// A file of this name in the process's own scratch folder.
inline std::string scratch(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("bayline-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

inline std::string write(const std::string& name, const std::string& text) {
  std::string path = scratch(name);
  std::ofstream(path) << text;
  return path;
}

// Runs the executable with a shell command line after it.
inline ShellResult bayline(const std::string& args) {
  const bool draws = args.rfind("shot", 0) == 0;
  return runShell(std::string(draws ? kGlChild : "") + BAYLINE_EXE + " " + args,
                  std::filesystem::path(scratch("stdout")).parent_path());
}

// Runs the same command twice: the reports must be the same, byte for byte.
inline nlohmann::json runTwice(const std::string& args) {
  ShellResult a = bayline(args), b = bayline(args);
  EXPECT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, b.out) << "same input and seed, same report";
  return a.code == 0 ? nlohmann::json::parse(a.out) : nlohmann::json();
}

// The elements of a report's "ui" by object name (the first of each name).
inline std::map<std::string, nlohmann::json> shown(const nlohmann::json& report) {
  std::map<std::string, nlohmann::json> out;
  for (auto& e : report["ui"]) out.emplace(e["name"].get<std::string>(), e);
  return out;
}

}  // namespace test
