// Terrain, on a 256 x 256 map after a cut: our outlines (the surface and the
// contours traced along its edges) beside scikit-image's contour finder on the
// same map, which only traces contours (skipped when python3 or skimage is
// missing); our full rebuild (surface, walls, outlines, collider paths) on its
// own; and the cutter's per-frame cut and rebuild of a 128 x 128 region.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "terrain/marching_squares.hpp"

namespace {

DensityMap cutMap(int n, float s) {
  DensityMap m(n, n, 1.0f);
  for (int x = 0; x < n; ++x) m.at(x, 0) = m.at(x, n - 1) = 0;
  for (int y = 0; y < n; ++y) m.at(0, y) = m.at(n - 1, y) = 0;
  // A curved trench and a round hole, as a finger leaves them.
  for (int k = 0; k < 40; ++k) {
    const float cx = (0.15f + 0.7f * k / 39.0f) * n * s, cy = (0.5f + 0.25f * std::sin(k * 0.2f)) * n * s;
    const float r = 0.04f * n * s;
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y) {
        const float d = std::hypot(cx - x * s, cy - y * s);
        if (d < r && d / r < m.at(x, y)) m.at(x, y) = d / r;
      }
  }
  return m;
}

void BM_Rebuild256(benchmark::State& state) {
  const DensityMap m = cutMap(256, 0.05f);
  TerrainMesh out;
  for (auto _ : state) {
    buildTerrainMesh(m, 0.05f, 0.8f, out);
    benchmark::DoNotOptimize(out.paths.data());
  }
  state.counters["triangles"] = static_cast<double>(out.triangles.size() / 3);
  state.counters["outlines"] = static_cast<double>(out.outlines.size());
}
BENCHMARK(BM_Rebuild256)->Unit(benchmark::kMillisecond);

// What the peer below does: contours at the iso level, and nothing else we
// can leave out (our outlines follow the surface's edges).
void BM_Outlines256(benchmark::State& state) {
  const DensityMap m = cutMap(256, 0.05f);
  TerrainMesh out;
  for (auto _ : state) {
    buildTerrainOutlines(m, 0.05f, out);
    benchmark::DoNotOptimize(out.outlines.data());
  }
  state.counters["outlines"] = static_cast<double>(out.outlines.size());
}
BENCHMARK(BM_Outlines256)->Unit(benchmark::kMillisecond);

// The peer: the same map written out, timed inside python over many runs.
void BM_SkimageFindContours256(benchmark::State& state) {
  const DensityMap m = cutMap(256, 0.05f);
  // A file of this run's own, so that runs side by side never read each other's map.
  std::string pattern = (std::filesystem::temp_directory_path() / "bayline-terrain-map-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    state.SkipWithError("no private temporary file for the map");
    return;
  }
  ::close(fd);
  const std::string file = pattern;
  struct Remove {
    std::string path;
    ~Remove() { std::remove(path.c_str()); }
  } removeAfter{file};
  {
    std::ofstream out(file);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) out << m.at(x, y) << (x + 1 < 256 ? " " : "\n");
    }
  }
  // Debian's python3, where skimage is installed, even when another one is first on PATH.
  const std::string python = std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3";
  const std::string cmd =
      python + " -c \"import sys,time\ntry:\n import numpy as np; from skimage import measure\nexcept Exception:\n "
      "print('missing'); sys.exit(0)\nm=np.loadtxt('" + file + "',dtype=np.float32)\nmeasure.find_contours(m,0.7)\n"
      "n=50\nt=time.perf_counter()\nfor _ in range(n): c=measure.find_contours(m,0.7)\n"
      "print((time.perf_counter()-t)/n*1000, len(c))\" 2>/dev/null";
  std::string answer;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) answer += buf;
    pclose(p);
  }
  double ms = 0;
  int contours = 0;
  if (answer.empty() || answer.rfind("missing", 0) == 0 || std::sscanf(answer.c_str(), "%lf %d", &ms, &contours) != 2) {
    state.SkipWithError("python3 with scikit-image is not installed (python3-skimage); no peer figure");
    return;
  }
  for (auto _ : state) state.SetIterationTime(ms / 1000);
  state.counters["contours"] = contours;
}
BENCHMARK(BM_SkimageFindContours256)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One frame of the cutter: a circle cut where the finger is, then the rebuild.
void BM_CutterFrame128(benchmark::State& state) {
  const float s = 0.05f;
  DensityMap m = cutMap(128, s);
  TerrainMesh out;
  int frame = 0;
  for (auto _ : state) {
    const float cx = (0.1f + 0.8f * static_cast<float>(frame % 200) / 200) * 128 * s, cy = 0.3f * 128 * s, r = 0.6f;
    ++frame;
    const int x0 = std::max(0, static_cast<int>((cx - r) / s)), x1 = std::min(127, static_cast<int>((cx + r) / s) + 1);
    const int y0 = std::max(0, static_cast<int>((cy - r) / s)), y1 = std::min(127, static_cast<int>((cy + r) / s) + 1);
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y) {
        const float d = std::hypot(cx - x * s, cy - y * s);
        if (d < r && d / r < m.at(x, y)) m.at(x, y) = d / r;
      }
    buildTerrainMesh(m, s, 0.8f, out);
    benchmark::DoNotOptimize(out.paths.data());
  }
}
BENCHMARK(BM_CutterFrame128)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
