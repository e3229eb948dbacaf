// Pictures of the car models on the garage page, drawn by the renderer with
// `bayline shot`: every car's picture holds a car, in its own colour.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/gl_child.hpp"

namespace {

struct Rgb {
  float r, g, b;
};

std::filesystem::path workDir() {
  auto dir = std::filesystem::temp_directory_path() / ("bayline-pictures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

int run(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ModelPictures, EveryCarOnTheGaragePageIsDrawnFromItsModel) {
  const auto dir = workDir();
  const std::string script = (dir / "garage.json").string(), png = (dir / "garage.png").string(),
                    report = (dir / "garage-report.json").string();
  std::ofstream(script) << R"({"actions": [{"at": 0.5, "tap": "GarageButton"}]})";
  const std::string common = " --scene gameplay --level 2 --seconds 1.5 --input " + script;
  ASSERT_EQ(run(std::string(test::kGlChild) + BAYLINE_EXE + " shot" + common + " --out " + png), 0);
  // Where the pictures lie: the headless report of the same run.
  ASSERT_EQ(run(std::string(BAYLINE_EXE) + " run --fresh" + common + " > " + report), 0);
  std::ifstream in(report);
  const nlohmann::json r = nlohmann::json::parse(in);
  std::vector<std::array<int, 4>> rects;
  for (const auto& e : r["ui"])
    if (e["name"] == "Picture") rects.push_back({e["rect"][0].get<int>(), e["rect"][1].get<int>(), e["rect"][2].get<int>(), e["rect"][3].get<int>()});
  ASSERT_EQ(rects.size(), 13u);

  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(data) << png;
  auto at = [&](int x, int y) {
    const unsigned char* p = data + (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
    return Rgb{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
  };
  // The cells are pale grey-blue (or that under a locked car's shade): a car
  // is what is coloured or dark on them, its body, glass, tyres and shadow.
  struct Share {
    double car = 0, red = 0, blue = 0, yellow = 0;
  };
  std::vector<Share> shares;
  for (const auto& rc : rects) {
    Share s;
    int total = 0;
    for (int y = std::max(rc[1], 0); y < std::min(rc[1] + rc[3], h); ++y)
      for (int x = std::max(rc[0], 0); x < std::min(rc[0] + rc[2], w); ++x) {
        const Rgb c = at(x, y);
        const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
        ++total;
        s.car += hi - lo > 0.18f || hi < 0.4f;
        s.red += c.r > c.g + 0.15f && c.r > c.b + 0.15f;
        s.blue += c.b > c.r + 0.2f && c.b > c.g + 0.05f;
        s.yellow += c.r > c.b + 0.25f && c.g > c.b + 0.2f;
      }
    s.car /= total;
    s.red /= total;
    s.blue /= total;
    s.yellow /= total;
    shares.push_back(s);
  }
  stbi_image_free(data);
  for (std::size_t i = 0; i < shares.size(); ++i) {
    EXPECT_GT(shares[i].car, 0.08) << "car " << i + 1 << " has a picture: " << png;
    EXPECT_LT(shares[i].car, 0.9) << "car " << i + 1 << " stands on its cell: " << png;
  }
  // The first three models are blue, red and yellow.
  EXPECT_GT(shares[0].blue, 5 * shares[0].red) << png;
  EXPECT_GT(shares[1].red, 5 * shares[1].blue) << png;
  EXPECT_GT(shares[2].yellow, 5 * shares[2].blue) << png;
  EXPECT_GT(shares[0].blue, 0.05) << png;
  EXPECT_GT(shares[1].red, 0.05) << png;
  EXPECT_GT(shares[2].yellow, 0.05) << png;
}

}  // namespace
