#pragma once
// The camera component: perspective projection and the conversions between
// screen pixels (from the bottom left) and the world.
#include "platform/core/engine.hpp"

namespace bl {

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 at(float distance) const { return origin + direction * distance; }
};

// Size of the window or the headless viewport, shared by every camera.
struct Screen {
  static int width();
  static int height();
  static void setSize(int w, int h);
  // Pixels along each edge that the device covers (a notch, rounded corners,
  // a home bar): the interface keeps inside them, the 3D view does not.
  struct Insets {
    int top = 0, right = 0, bottom = 0, left = 0;
    bool operator==(const Insets&) const = default;
  };
  static Insets safeInsets();
  static void setSafeInsets(Insets insets);
};

class Camera : public Component {
  BL_COMPONENT(Camera)
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1};

  // The first enabled camera on an active object tagged "MainCamera".
  static Camera* main();
  void onEnable() override;
  void onDisable() override;

  float aspect() const;
  // The levels are laid out for a portrait screen of 9:16. A narrower screen
  // (a tall phone) sees as far to the sides as 9:16 does rather than losing
  // its sides: below this aspect the view grows downwards, towards the near
  // ground, and keeps its top edge (beyond it a level's ground may end).
  static constexpr float kNarrowestAspect = 9.0f / 16.0f;
  // Half the view's height at unit distance: tan(fieldOfView / 2), or more
  // on a screen narrower than kNarrowestAspect.
  float tanHalfFov() const;
  // Where the view's vertical centre lies at unit distance: 0, or below the
  // camera's axis on a narrow screen.
  float viewCentreY() const;
  // A ray from the near plane through a screen point.
  Ray screenPointToRay(Vec3 screen) const;
  Ray screenPointToRay(Vec2 screen) const { return screenPointToRay(Vec3{screen.x, screen.y, 0}); }
  // screen.z is the depth in front of the camera, along its forward axis.
  Vec3 screenToWorldPoint(Vec3 screen) const;
  // x, y in pixels; z the depth in front of the camera.
  Vec3 worldToScreenPoint(Vec3 world) const;
  Mat4 projection() const;
  Mat4 view() const;
};

}  // namespace bl
