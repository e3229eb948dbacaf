#pragma once
// Shared by the fuzz targets: a private scratch folder for the files the code
// under test reads and writes, emptied after every input.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace fuzz {

class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    dir_ = std::filesystem::temp_directory_path(ec) / ("bayline-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_, ec);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string write(const std::string& name, const unsigned char* data, std::size_t size) const {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    return path;
  }
  // Removes everything the last input left (journals, quarantined copies).
  void empty() const {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir_, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
      std::filesystem::remove_all(it->path(), ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace fuzz
