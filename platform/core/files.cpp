/*
 * Loads a whole file as raw bytes into a string that never grows past a byte limit. Checks on the
 * name and the file status come first, then a chunked read counts the bytes again. A refusal
 * leaves `text` empty and a reason in `why`.
 */
#include "platform/core/files.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace bl {

std::string sizeText(std::size_t bytes) {
  // Only exact multiples get the larger unit: 8388608 gives "8 MiB", but 1536 stays "1536 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool readFileLimited(const std::string& file, std::size_t limit, std::string& text, std::string& why) {
  text.clear();
  // c_str() would end at the NUL, so a different path would be opened.
  if (file.find('\0') != std::string::npos) {
    why = "the file name holds a NUL byte";
    return false;
  }
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    why = "cannot open the file";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "this is a folder, not a file";
    return false;
  }
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > limit) {
    why = "the file is larger than " + sizeText(limit);
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), &std::fclose);
  if (!in) {
    why = "cannot open the file";
    return false;
  }
  // Devices and pipes have no size to check first: read one byte past the limit at most.
  char buf[65536];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, in.get());
    if (n == 0) break;
    if (text.size() + n > limit) {
      text.clear();
      why = "the file is larger than " + sizeText(limit);
      return false;
    }
    text.append(buf, n);
  }
  // fread returns 0 both at the end and on failure; ferror tells them apart.
  if (std::ferror(in.get())) {
    text.clear();
    why = "cannot read the file";
    return false;
  }
  return true;
}

}  // namespace bl
