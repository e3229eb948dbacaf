#pragma once
// Reading a whole file into memory with a size limit that is checked before
// and while reading, so that a huge file, a device such as /dev/zero or a pipe
// that never ends is refused instead of eating the machine's memory.
#include <cstddef>
#include <string>

namespace bl {

// The largest data file (scene, prefab, level, asset, build list) we read.
constexpr std::size_t kMaxDataFileBytes = 8u << 20;
// The largest input script (pointer events for the headless runner).
constexpr std::size_t kMaxScriptFileBytes = 4u << 20;

// Reads `file` into `text`. On failure returns false and says why in `why`
// ("cannot open the file", "the file is larger than 8 MiB", ...).
bool readFileLimited(const std::string& file, std::size_t limit, std::string& text, std::string& why);

// A file's bytes, read-only, for as long as it lives. Mapped where the system
// can (only the pages read are then resident, and they are the file's own,
// given back under pressure), read into memory elsewhere. Empty when the
// file cannot be opened or is empty.
class MappedFile {
 public:
  explicit MappedFile(const std::string& file);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const unsigned char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

// "8 MiB", "512 KiB", "300 bytes": a limit as a person reads it.
std::string sizeText(std::size_t bytes);

}  // namespace bl
