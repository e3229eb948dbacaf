#pragma once
// The front ends that draw: the window player and the PNG shot.
#include <optional>
#include <string>

#include "app/commands.hpp"

namespace bayline {

struct PlayOptions {
  std::string scene;  // empty: the first of the build list (the splash), or gameplay with a level
  std::optional<int> level;
  StoreChoice store;
  int width = 540, height = 960;
  double quitAfter = 0;  // seconds of real time; 0: until the window is closed
  bool stats = false;    // print start-up and frame-time figures as JSON on exit
  bool verbose = false;  // every line of the game's log on stderr, not only the store's
  // A line on stderr after every frame: its number, the game time and the
  // pointer as the game saw it, so that a script driving the window can wait
  // for the game itself rather than for the clock.
  bool traceFrames = false;
  std::string ads;       // the simulated network's mode; the window always has ads
};
int playWindow(const PlayOptions& options);

struct ShotOptions {
  std::string scene = "gameplay";
  std::optional<int> level;
  std::string inputFile;
  double seconds = 1;
  std::string out;
  int width = 540, height = 960;
  bool stats = false;
  std::uint64_t seed = 0;
  std::string prefsFile;  // a store to play on (read and written); empty: an empty one in memory
  std::string ads;  // as for run: given, a shot past the splash has ads too
};
int takeShot(const ShotOptions& options);

}  // namespace bayline
