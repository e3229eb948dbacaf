#pragma once
// Put in front of a shell command that runs `bayline shot` with real drawing.
// The leak checker's end-of-run scan stops every thread of the process, and
// once in a while it faults on one of the GL driver's worker threads as they
// wind down (seen on a two-core machine under load); the driver's memory is
// not ours to check anyway. Memory errors are still caught.
namespace test {
inline constexpr const char* kGlChild = "ASAN_OPTIONS=detect_leaks=0 ";
}  // namespace test
