// The terrain scene through the headless runner: a scripted drag from the car
// cuts the ground, the collider goes round what was cut, and the car driven
// along the cut stops at its rim.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/commands.hpp"

namespace {

using json = nlohmann::json;

// Screen pixels of a world point on the terrain's face (z = 0) as the scene's
// camera (at z = -10, 60 degrees, 540 x 960) sees it.
json pixel(double x, double y) {
  const double t = std::tan(30 * M_PI / 180) * 10;
  return json::array({(x / (t * 540.0 / 960.0) + 1) / 2 * 540, (y / t + 1) / 2 * 960});
}

// Presses at the first point, moves along the others one step a frame, lifts.
std::string dragScript(const std::vector<std::pair<double, double>>& pts, double start, int frames) {
  json acts = json::array();
  acts.push_back({{"at", start}, {"press", pixel(pts[0].first, pts[0].second)}});
  for (int i = 1; i <= frames; ++i) {
    const double f = static_cast<double>(i) / frames * static_cast<double>(pts.size() - 1);
    const std::size_t k = std::min(static_cast<std::size_t>(f), pts.size() - 2);
    const double u = f - static_cast<double>(k);
    const double x = pts[k].first + (pts[k + 1].first - pts[k].first) * u;
    const double y = pts[k].second + (pts[k + 1].second - pts[k].second) * u;
    acts.push_back({{"at", start + i / 60.0}, {"move", pixel(x, y)}});
  }
  acts.push_back({{"at", start + (frames + 1) / 60.0}, {"release", true}});
  return json{{"actions", acts}}.dump();
}

json run(const std::string& script, double seconds) {
  bayline::RunOptions o;
  o.scene = "terrain";
  o.seconds = seconds;
  o.store.fresh = true;
  if (!script.empty()) {
    // A file of this process's own: ctest runs the cases of this table in
    // processes side by side, each with its own drag.
    static int made = 0;
    o.inputFile = ::testing::TempDir() + "terrain_drag-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".json";
    std::ofstream(o.inputFile) << script;
  }
  std::ostringstream out, err;
  EXPECT_EQ(bayline::runHeadless(o, out, err), 0) << err.str();
  return json::parse(out.str());
}

TEST(TerrainScene, ReportsEveryRegionAndTheStampsCutAtStart) {
  const json r = run("", 0.2);
  ASSERT_EQ(r["regions"].size(), 3u);
  for (const json& g : r["regions"]) {
    EXPECT_GT(g["solid_points"].get<int>(), 0);
    EXPECT_GT(g["triangles"].get<int>(), 0);
    EXPECT_GE(g["outlines"].get<int>(), 1);
  }
  // The middle region's cave stamp is a hole inside: a second outline.
  EXPECT_EQ(r["regions"][1]["outlines"], 2);
  EXPECT_EQ(r["regions"][0]["outlines"], 1);
  for (const json& line : r["log"]) EXPECT_NE(line["level"], "error") << line["text"];
}

TEST(TerrainScene, DragCutsTheGroundAndTheCarStopsAtTheRim) {
  const json before = run("", 0.2);
  // From the car on top of the ground, down into it, then along it; the finger
  // lifts well inside the ground, so the car drives into the end of the cut.
  const std::string script = dragScript({{-2.2, 3.75}, {-1.0, 3.0}, {1.6, 2.8}}, 0.3, 72);
  const json after = run(script, 5);
  const json& top = after["regions"][0];
  EXPECT_LT(top["solid_points"].get<int>(), before["regions"][0]["solid_points"].get<int>() - 500);
  EXPECT_GT(top["cuts"].get<int>(), 10);
  // The collider's path goes round the cut (its outline is longer).
  EXPECT_GT(top["path_points"][0].get<int>(), before["regions"][0]["path_points"][0].get<int>());
  // Regions far from the finger are not cut by it.
  EXPECT_EQ(after["regions"][2]["solid_points"], before["regions"][2]["solid_points"]);

  ASSERT_EQ(after["terrain_cars"].size(), 1u);
  const json& car = after["terrain_cars"][0];
  EXPECT_TRUE(car["stopped"].get<bool>());
  const double x = car["position"][0].get<double>(), y = car["position"][1].get<double>();
  EXPECT_GT(std::hypot(x + 2.2, y - 3.63), 0.2) << "the car drove";
  EXPECT_LT(x, 1.6) << "it stopped before the end of its path";
  // And it stays where it stopped.
  const json later = run(script, 7);
  EXPECT_EQ(later["terrain_cars"][0]["position"], car["position"]);
}

// The finger digs a tunnel and lets go; the car rides the tunnel's floor to
// where it ends. Down through two regions it brushes the walls at the bends
// and stops only at the uncut ground of the tunnel's end; dug into the cave
// from above, it drops onto the cave's floor and stands upright on the bay,
// which takes the coin over it with the coin's sound.
struct Ride {
  const char* name;
  std::vector<std::pair<double, double>> drag;
  int frames;
  // Where the car ends, and how near; and whether its front met the rim.
  double endX, endY, near;
  bool stopsAtRim;
  bool reachesBay;
};

const Ride kRides[] = {
    // The path is sampled on the ground 0.4 behind the terrain's face, where
    // the camera's rays spread a little wider, and 0.15 above the finger.
    {"ToTheFarEndOfATunnel", {{-2.2, 3.75}, {-1.5, 2.5}, {0, 1.5}, {1.55, 1.0}, {2.5, 0}}, 90, 2.5 * 10.4 / 10, 0.15, 0.3, true, false},
    // The bay lies at (1.3, -1.27), its top 0.018 above that.
    {"IntoTheCaveOntoTheBay", {{-2.2, 3.75}, {-1.2, 2.6}, {0.2, 1.2}, {1.0, -0.3}, {1.3, -1.0}}, 120, 1.3, -1.04, 0.15, false, true},
};

class TerrainRide : public ::testing::TestWithParam<Ride> {};

TEST_P(TerrainRide, TheCarRidesTheDugTunnelToItsEnd) {
  const Ride& ride = GetParam();
  const std::string script = dragScript(ride.drag, 0.3, ride.frames);
  const double released = 0.3 + (ride.frames + 1) / 60.0;

  const json midway = run(script, released + 0.5);
  const json& moving = midway["terrain_cars"][0];
  EXPECT_FALSE(moving["stopped"].get<bool>()) << "a brush of the tunnel's wall stopped the car";
  EXPECT_LT(moving["position"][1].get<double>(), 3.0) << "the car is down in the tunnel";

  const json after = run(script, released + 4);
  ASSERT_EQ(after["terrain_cars"].size(), 1u);
  const json& car = after["terrain_cars"][0];
  EXPECT_EQ(car["stopped"].get<bool>(), ride.stopsAtRim);
  const double x = car["position"][0].get<double>(), y = car["position"][1].get<double>();
  EXPECT_LT(std::hypot(x - ride.endX, y - ride.endY), ride.near) << "the car ended at " << x << ", " << y;
  // Its wheels on the floor, never in it.
  EXPECT_GE(car["clearance"].get<double>(), -1e-3);
  EXPECT_LT(car["clearance"].get<double>(), 0.05) << "it hangs above the floor";
  if (!ride.stopsAtRim) {
    EXPECT_GT(car["up"][1].get<double>(), 0.9) << "it stands upright on the floor";
  }

  ASSERT_EQ(after["bay_coins"].size(), 1u);
  const json& coin = after["bay_coins"][0];
  EXPECT_EQ(coin["taken"].get<bool>(), ride.reachesBay);
  EXPECT_EQ(coin["shown"].get<bool>(), !ride.reachesBay) << "a taken coin hides once it has risen";
  // The coin's clip, and the bay's parked sound (a clip drawn from several).
  auto played = [&](const char* key, const std::string& value) {
    for (const json& s : after["sounds"])
      if (s[key] == value) return true;
    return false;
  };
  EXPECT_EQ(played("clip", "audio/coin"), ride.reachesBay);
  EXPECT_EQ(played("source", "Parked"), ride.reachesBay);
}

INSTANTIATE_TEST_SUITE_P(Table, TerrainRide, ::testing::ValuesIn(kRides),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
