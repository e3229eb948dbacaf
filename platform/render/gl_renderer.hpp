#pragma once
// Draws the running scene with OpenGL 3.3 core (using only what OpenGL ES 3.0
// also has): meshes lit by a sun and sky, soft contact shadows, path lines as
// ribbons on the ground, particle effects and the interface's images and
// texts (an image's material may ask for a glow, a motion blur or a glitch:
// material_float in material.hpp). Needs a current GL context; the window
// player and `bayline shot` make one. Headless runs and tests have no
// renderer at all.
#include <memory>

#include "platform/core/engine.hpp"

namespace bl {

class GlRenderer : public EngineSystem {
 public:
  GlRenderer();
  ~GlRenderer() override;
  // Draws a frame into the current framebuffer, at the size of the Screen.
  void render() override;
  // How edges are smoothed: "edges" (the path lines fade across their own
  // edges, on software renderers), "msaa" (4 samples a pixel, on a GPU, the
  // path lines faded too) or "off". BAYLINE_AA=edges|msaa|off in the
  // environment overrides the choice.
  const char* antiAliasing() const;
  // Paints what the next frame shows that is not painted yet (the font, the
  // sprites of the images shown) for about `milliseconds`; true when it is
  // all done. A start-up calls it in slices so that the first frame is quick.
  bool paintShown(double milliseconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace bl
