#pragma once
// A PNG written by the game, read back for the tests that look at pixels.
#include <stb/stb_image.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace test {

struct Rgb {
  float r, g, b;
};

class Picture {
 public:
  explicit Picture(const std::string& file) {
    int n = 0;
    data_ = stbi_load(file.c_str(), &w_, &h_, &n, 3);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() { stbi_image_free(data_); }
  bool ok() const { return data_ != nullptr; }
  int width() const { return w_; }
  int height() const { return h_; }
  // x, y in pixels from the bottom left, as the game counts them.
  const unsigned char* raw(int x, int y) const {
    return data_ + (static_cast<std::size_t>(h_ - 1 - y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 3;
  }
  Rgb at(int x, int y) const {
    const unsigned char* p = raw(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  }
  // How many pixels of a box (centre, half size) pass `test`.
  template <class F>
  int count(int cx, int cy, int half, F test) const {
    int n = 0;
    for (int y = std::max(0, cy - half); y < std::min(h_, cy + half); ++y)
      for (int x = std::max(0, cx - half); x < std::min(w_, cx + half); ++x) n += test(at(x, y));
    return n;
  }

 private:
  unsigned char* data_ = nullptr;
  int w_ = 0, h_ = 0;
};

}  // namespace test
