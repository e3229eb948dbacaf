// A page caught in the middle of its entrance by `bayline shot`, and again
// once it has entered: the scaled and the sliding element stand between their
// hidden and their shown state in the picture.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/gl_child.hpp"

namespace {

// Pixels of one row (from the bottom) that pass `test`, and the first of them.
struct Span {
  int count = 0, first = -1;
};

template <class F>
Span row(const std::string& png, int y, F test) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
  Span r;
  if (!data) return r;
  for (int x = 0; x < w; ++x) {
    const unsigned char* p = data + (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
    if (test(p[0], p[1], p[2])) {
      if (r.first < 0) r.first = x;
      ++r.count;
    }
  }
  stbi_image_free(data);
  return r;
}

// The page opens from a press on its corner button at 0.1 s.
std::string shot(double seconds) {
  auto dir = std::filesystem::temp_directory_path() / ("bayline-anim-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string script = (dir / "open.json").string();
  std::ofstream(script) << R"({"actions": [{"at": 0.1, "press": [10, 10]}, {"at": 0.15, "release": true}]})";
  const std::string out = (dir / ("page-" + std::to_string(seconds) + ".png")).string();
  const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " shot --assets " BAYLINE_TEST_DATA "/assets --scene anim_page --seconds " +
                          std::to_string(seconds) + " --input " + script + " --out " + out;
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  return out;
}

bool yellow(int r, int g, int b) { return r > 200 && g > 150 && b < 80; }
bool blue(int r, int g, int b) { return r < 100 && g > 120 && b > 200; }

TEST(AnimPageShot, MidEntranceElementsStandBetweenTheirStates) {
  // The scaled square is 150 px wide when shown (300 units at half scale);
  // the slide, 200 px wide, rests with its left edge at 230 px.
  const int squareRow = 960 - 430, slideRow = 960 - 330;
  const std::string before = shot(0.05), mid = shot(0.4), after = shot(2.5);
  EXPECT_EQ(row(before, squareRow, yellow).count, 0) << "hidden: scale 0";
  EXPECT_EQ(row(before, slideRow, blue).count, 0) << "hidden: off screen to the left";
  const Span square = row(mid, squareRow, yellow), slide = row(mid, slideRow, blue);
  EXPECT_GT(square.count, 30) << mid;
  EXPECT_LT(square.count, 120) << mid;
  EXPECT_GT(slide.count, 0) << mid;
  EXPECT_LT(slide.first, 200) << "still on its way in: " << mid;
  EXPECT_NEAR(row(after, squareRow, yellow).count, 150, 2) << after;
  EXPECT_NEAR(row(after, slideRow, blue).first, 230, 2) << after;
}

}  // namespace
