#pragma once
// Where sprites go on an atlas page: each block at the lowest place it fits,
// the leftmost of equals, kept as the skyline of what is taken so far. Blocks
// of mixed heights leave far less room unused than rows of blocks do, and a
// small block still finds the gap beside a tall one placed long before.
#include <optional>
#include <vector>

namespace bl {

class AtlasPacker {
 public:
  struct Spot {
    int x = 0, y = 0;  // the block's corner nearest the page's origin
  };
  AtlasPacker(int width, int height);
  // Takes room for a w x h block, or gives nothing when no place has it.
  std::optional<Spot> take(int w, int h);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  // The top of what is taken over [x, x + w): spans side by side, left to
  // right, covering the whole width.
  struct Span {
    int x, y, w;
  };
  std::vector<Span> spans_;
  int width_, height_;
};

}  // namespace bl
