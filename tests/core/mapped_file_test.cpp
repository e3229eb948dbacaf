// A file's bytes held for reading (the font is kept this way while glyphs are
// made from it): the whole file, byte for byte, or nothing for what cannot be read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/files.hpp"

namespace {

namespace fs = std::filesystem;

TEST(MappedFile, HoldsTheWholeFileOrNothing) {
  const fs::path dir = fs::temp_directory_path() / ("bayline-mapped-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder");
  // Every byte value, NULs among them, over more than one memory page.
  std::string bytes;
  for (int i = 0; i < 3 * 4096 + 17; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  std::ofstream(dir / "data.bin", std::ios::binary) << bytes;
  std::ofstream(dir / "empty.bin");

  {
    const bl::MappedFile file((dir / "data.bin").string());
    ASSERT_EQ(file.size(), bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), bytes);
  }
  struct Case {
    const char* what;
    fs::path path;
  };
  for (const Case& c : {Case{"a missing file", dir / "missing.bin"}, Case{"an empty file", dir / "empty.bin"},
                        Case{"a folder", dir / "folder"}}) {
    const bl::MappedFile file(c.path.string());
    EXPECT_TRUE(file.empty()) << c.what;
    EXPECT_EQ(file.data(), nullptr) << c.what;
  }
  fs::remove_all(dir);
}

}  // namespace
