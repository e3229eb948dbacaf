// `bayline shot` of a rewarded ad over the heads-up display: the card and its
// dim backdrop are drawn over every element of the scene's own interface.
// The scenes live in a scratch asset folder that lends the game's own assets.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/gl_child.hpp"

namespace fs = std::filesystem;

namespace {

// A scene of the heads-up display under the ad overlay, and a preview that
// shows an ad of `format` ("" for none) and keeps it up.
std::string scene(const std::string& format) {
  return R"({"kind": "scene", "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 30, -16], "euler": [62, 0, 0],
     "components": [{"type": "Camera", "fields": {"backgroundColor": [0.3, 0.6, 0.3, 1]}}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [{"prefab": "prefabs/hud/play_area"}]},
    {"prefab": "prefabs/ads/ad_overlay"},
    {"name": "Preview", "components": [{"type": "AdPreview", "fields": {"format": ")" + format + R"(", "holdOpen": true}}]}
  ]})";
}

fs::path assets() {
  const fs::path dir = fs::temp_directory_path() / ("bayline-ad-shot-" + std::to_string(::getpid())) / "assets";
  fs::create_directories(dir / "scenes");
  for (const auto& e : fs::directory_iterator(BAYLINE_ASSET_DIR)) {
    const std::string name = e.path().filename().string();
    if (name == "build.json" || name == "scenes" || fs::exists(dir / name)) continue;
    fs::create_directory_symlink(e.path(), dir / name);
  }
  std::ofstream(dir / "scenes" / "card.json") << scene("rewarded");
  std::ofstream(dir / "scenes" / "plain.json") << scene("");
  std::ofstream(dir / "build.json")
      << R"({"kind": "build", "scenes": [{"name": "card", "file": "scenes/card"}, {"name": "plain", "file": "scenes/plain"}]})";
  return dir;
}

std::string shot(const std::string& name) {
  const fs::path dir = assets();
  const std::string out = (dir.parent_path() / (name + ".png")).string();
  const std::string cmd = std::string(test::kGlChild) + BAYLINE_EXE + " shot --assets " + dir.string() + " --scene " +
                          name + " --seconds 2 --out " + out;
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  return out;
}

// Pixels of a row, counted from the top, that pass `test`.
int count(const std::string& png, int fromTop, const std::function<bool(int, int, int)>& test) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!data) return -1;
  int found = 0;
  for (int x = 0; x < w; ++x) {
    const unsigned char* p = data + (static_cast<std::size_t>(fromTop) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
    found += test(p[0], p[1], p[2]);
  }
  stbi_image_free(data);
  return found;
}

bool bright(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool yellow(int r, int g, int b) { return r > 200 && g > 150 && b < 90; }

TEST(AdCardShot, TheCardIsDrawnOverTheHeadsUpDisplay) {
  const std::string plain = shot("plain"), card = shot("card");
  // The "LEVEL 1" caption of the heads-up display runs through row 123; the
  // card covers it, and below the card the scene is dimmed by the backdrop.
  EXPECT_GT(count(plain, 123, bright), 40) << plain;
  auto green = [](int r, int g, int b) { return g > 120 && g > r + 40 && g > b + 40; };
  EXPECT_GT(count(plain, 910, green), 400) << plain;
  EXPECT_EQ(count(card, 910, green), 0) << "dimmed under the backdrop: " << card;
  // The "Advertisement" marker near the card's top, and its white body lower down.
  EXPECT_GT(count(card, 146, yellow), 120) << card;
  EXPECT_EQ(count(plain, 146, yellow), 0);
  EXPECT_GT(count(card, 845, [](int r, int g, int b) { return r > 190 && g > 190 && b > 190; }), 400) << card;
}

}  // namespace
