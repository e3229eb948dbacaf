// The terrain scene drawn by `bayline shot`: the path the finger draws in the
// dug tunnel shows in the side view, across the camera's gaze.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/gl_child.hpp"

namespace {

// Pixels from the bottom left of a 540 x 960 picture for a world point in the
// plane z = 0 of the scene's camera (at z = -10, 60 degrees).
std::pair<int, int> pixel(double x, double y) {
  const double t = std::tan(30 * M_PI / 180) * 10;
  return {static_cast<int>((x / (t * 540.0 / 960.0) + 1) / 2 * 540), static_cast<int>((y / t + 1) / 2 * 960)};
}

TEST(TerrainPicture, TheDrawnPathShowsInTheTunnel) {
  auto dir = std::filesystem::temp_directory_path() / ("bayline-terrain-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Press on the car, dig down to (-1, 2.6) and along to (1, 2.2); held there.
  const std::string script = (dir / "drag.json").string();
  {
    std::ofstream s(script);
    s << R"({"actions": [)";
    const auto p0 = pixel(-2.2, 3.75);
    s << R"({"at": 0.3, "press": [)" << p0.first << "," << p0.second << "]}";
    for (int i = 1; i <= 60; ++i) {
      const double u = i / 60.0;
      const double x = u < 0.5 ? -2.2 + 1.2 * u * 2 : -1.0 + 2.0 * (u - 0.5) * 2;
      const double y = u < 0.5 ? 3.75 - 1.15 * u * 2 : 2.6 - 0.4 * (u - 0.5) * 2;
      const auto p = pixel(x, y);
      s << R"(, {"at": )" << 0.3 + i / 60.0 << R"(, "move": [)" << p.first << "," << p.second << "]}";
    }
    s << "]}";
  }
  const std::string out = (dir / "terrain.png").string();
  const std::string cmd = test::kGlChild + std::string(BAYLINE_EXE) + " shot --scene terrain --seconds 1.4 --size 540x960 --input " +
                          script + " --out " + out;
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;

  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(out.c_str(), &w, &h, &n, 3);
  ASSERT_NE(data, nullptr) << out;
  // The line's blue in a small box around a pixel (x, y from the bottom).
  auto blue = [&](std::pair<int, int> at) {
    int count = 0;
    for (int y = at.second - 4; y <= at.second + 4; ++y)
      for (int x = at.first - 4; x <= at.first + 4; ++x) {
        const unsigned char* p = data + (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
        count += p[2] > 180 && p[2] > p[0] + 80;
      }
    return count;
  };
  // The path is sampled 0.15 above the finger on the ground behind the face,
  // some 12 pixels up on the screen.
  for (const auto& [x, y] : {std::pair{-1.4, 3.0}, {0.0, 2.4}, {0.7, 2.26}}) {
    auto at = pixel(x, y);
    at.second += 12;
    EXPECT_GT(blue(at), 20) << "no line at " << x << ", " << y;
  }
  // Nothing blue in the uncut ground.
  EXPECT_EQ(blue(pixel(1.5, 3.2)), 0);
  EXPECT_EQ(blue(pixel(-1.5, -0.5)), 0);
  stbi_image_free(data);
  std::filesystem::remove_all(dir);
}

}  // namespace
