/*
 * Gives the bytes of a file in two ways: MappedFile maps it, or copies it to the heap where
 * mapping fails, and readFileLimited reads it into a string while enforcing a size limit.
 * MappedFile reports failure by staying empty, whereas readFileLimited returns false with a
 * reason. sizeText words the limit in those reasons.
 */
#include "platform/core/files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace bl {

MappedFile::MappedFile(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  // Only regular files with content go on; mmap refuses a length of zero, so an empty file simply
  // leaves the members at their defaults.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    ::close(fd);
    return;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
#ifndef __EMSCRIPTEN__
  if (void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0); p != MAP_FAILED) {
    data_ = static_cast<const unsigned char*>(p);
    size_ = size;
    // Tells the destructor to unmap rather than delete[]; the mapping stays valid after the
    // descriptor is closed.
    mapped_ = true;
    ::close(fd);
    return;
  }
#endif
  auto* bytes = new unsigned char[size];
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A short read is dropped whole, so size() never promises bytes that were not filled.
  if (got != size) {
    delete[] bytes;
    return;
  }
  data_ = bytes;
  size_ = size;
}

MappedFile::~MappedFile() {
  if (mapped_)
    ::munmap(const_cast<unsigned char*>(data_), size_);
  else
    delete[] data_;
}

std::string sizeText(std::size_t bytes) {
  // Units are used only for exact multiples: 8388608 gives "8 MiB", 1536 gives "1536 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool readFileLimited(const std::string& file, std::size_t limit, std::string& text, std::string& why) {
  text.clear();
  // c_str() ends at the first NUL, so such a name would open another file.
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
  // fread returns 0 at the end and on an error alike; ferror tells them apart.
  if (std::ferror(in.get())) {
    text.clear();
    why = "cannot read the file";
    return false;
  }
  return true;
}

}  // namespace bl
