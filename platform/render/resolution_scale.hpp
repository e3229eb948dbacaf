#pragma once
// How many pixels a frame is drawn at against the screen's, per side, chosen
// from the frames' real durations: fewer while frames run over their budget,
// more again when they have had room for a while. A raise that brings the
// frames over again is taken back, and the next try waits twice as long, so
// that the picture does not pulse between two sizes.
namespace bl {

class ResolutionScaleControl {
 public:
  struct Settings {
    double budget = 1.0 / 40;        // seconds a frame may take
    double maxPixels = 1.5e6;        // the most a frame ever draws
    float lowest = 0.5f;             // per side
    int settleFrames = 30;           // after a change, before the frames are judged
    int raiseFrames = 120;           // with room to spare, before a raise is tried
  };
  ResolutionScaleControl() = default;
  explicit ResolutionScaleControl(Settings settings) : settings_(settings) {}

  // The largest scale for a screen of w x h pixels: at most maxPixels drawn,
  // and never above 1.
  static float cap(int w, int h, double maxPixels);
  // A new screen size: the scale keeps under its cap.
  void setScreen(int w, int h);
  // One frame's real seconds; the scale to draw the next frame at. Stalls
  // (over a quarter of a second: a tab in the background) are not counted.
  float frame(double seconds);
  float scale() const { return scale_; }

  // Scales move in steps of this, so that the drawing surface is resized
  // seldom.
  static constexpr float kStep = 1.0f / 16;

 private:
  void change(float to);
  Settings settings_;
  float cap_ = 1, scale_ = 1;
  double average_ = -1;   // the frames' smoothed seconds since the last change
  int frames_ = 0;        // since the last change
  float raisedFrom_ = 0;  // the scale before an untested raise, 0 when none
  int patience_ = 1;      // times raiseFrames before the next raise
};

}  // namespace bl
