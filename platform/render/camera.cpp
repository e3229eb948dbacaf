/*
 * Turns screen pixels into world points and rays and back, and builds the matrices for drawing.
 * Rays, point conversions and the projection share tanHalfFov, viewCentreY and aspect, so a change
 * to one formula must reach the others or picking drifts from the picture. They read the global
 * screen size at each call. Cameras enter a shared list while enabled, and main searches it.
 */
#include "platform/render/camera.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bl {

namespace {
int g_width = 540;
int g_height = 960;
Screen::Insets g_insets;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
void Screen::setSize(int w, int h) {
  // At least 1 pixel, because aspect divides by the height and tanHalfFov by the aspect.
  g_width = w > 0 ? w : 1;
  g_height = h > 0 ? h : 1;
}
Screen::Insets Screen::safeInsets() { return g_insets; }
void Screen::setSafeInsets(Insets insets) {
  // No edge may take more than half the screen, so that the rest stays a rectangle.
  insets.top = std::clamp(insets.top, 0, g_height / 2);
  insets.bottom = std::clamp(insets.bottom, 0, g_height / 2);
  insets.left = std::clamp(insets.left, 0, g_width / 2);
  insets.right = std::clamp(insets.right, 0, g_width / 2);
  g_insets = insets;
}

const TypeInfo& Camera::typeInfo() {
  static const TypeInfo info = TypeBuilder<Camera>("Camera")
                                   .field("fieldOfView", &Camera::fieldOfView)
                                   .field("nearClipPlane", &Camera::nearClipPlane)
                                   .field("farClipPlane", &Camera::farClipPlane)
                                   .field("backgroundColor", &Camera::backgroundColor)
                                   .build();
  return info;
}

namespace {
// Enabled cameras, in the order they were enabled: asked for every frame.
std::vector<Camera*>& enabledCameras() {
  static std::vector<Camera*> list;
  return list;
}
}  // namespace

void Camera::onEnable() { enabledCameras().push_back(this); }
void Camera::onDisable() {
  auto& list = enabledCameras();
  // Removing keeps the order of the rest, which decides the camera main picks when several
  // qualify.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

Camera* Camera::main() {
  for (Camera* c : enabledCameras())
    if (c->compareTag("MainCamera") && !c->isDestroying()) return c;
  return nullptr;
}

float Camera::aspect() const {
  return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

float Camera::tanHalfFov() const {
  const float tanHalf = std::tan(fieldOfView * 0.5f * kDeg2Rad);
  const float a = aspect();
  // Dividing by the aspect holds the width: at 540 x 1200 (aspect 0.45) and 60 degrees, 0.577
  // grows to 0.722, and 0.722 * 0.45 equals 0.577 * 0.5625.
  return a < kNarrowestAspect ? tanHalf * kNarrowestAspect / a : tanHalf;
}

// Keeps the top edge at tan(fieldOfView / 2): in that example the centre is 0.577 - 0.722 =
// -0.144.
float Camera::viewCentreY() const { return std::tan(fieldOfView * 0.5f * kDeg2Rad) - tanHalfFov(); }

namespace {
// Direction in camera space, with z = 1, through a screen point.
Vec3 viewDirection(const Camera& cam, float sx, float sy) {
  float tanHalf = cam.tanHalfFov();
  float nx = 2.0f * sx / static_cast<float>(Screen::width()) - 1.0f;
  float ny = 2.0f * sy / static_cast<float>(Screen::height()) - 1.0f;
  return {nx * tanHalf * cam.aspect(), cam.viewCentreY() + ny * tanHalf, 1.0f};
}
}  // namespace

Ray Camera::screenPointToRay(Vec3 screen) const {
  Quat rot = transform().rotation();
  Vec3 d = viewDirection(*this, screen.x, screen.y);
  // d has z = 1, so scaling it by nearClipPlane lands on the near plane; normalizing it first
  // would fall short off the axis.
  Vec3 origin = transform().position() + rot * (d * nearClipPlane);
  return {origin, (rot * d).normalized()};
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  Vec3 d = viewDirection(*this, screen.x, screen.y);
  return transform().position() + transform().rotation() * (d * screen.z);
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  Vec3 local = transform().rotation().inverse() * (world - transform().position());
  float tanHalf = tanHalfFov();
  // A point level with the camera has no projection; this avoids dividing by zero. Points behind
  // it still get pixels, so callers must check that z is positive.
  if (std::fabs(local.z) < 1e-6f) return {0, 0, local.z};
  float nx = local.x / (local.z * tanHalf * aspect());
  float ny = (local.y / local.z - viewCentreY()) / tanHalf;
  return {(nx + 1.0f) * 0.5f * static_cast<float>(Screen::width()),
          (ny + 1.0f) * 0.5f * static_cast<float>(Screen::height()), local.z};
}

Mat4 Camera::projection() const {
  // Left-handed view space (z forward) to GL clip space.
  Mat4 p;
  float f = 1.0f / tanHalfFov();
  float n = nearClipPlane, fa = farClipPlane;
  p.at(0, 0) = f / aspect();
  p.at(1, 1) = f;
  // Multiplied by z and then divided by w = z, this shifts y as worldToScreenPoint does.
  p.at(1, 2) = -viewCentreY() * f;  // off centre on a narrow screen
  // With the next entry, maps depth n to -1 and fa to 1 after the division by w.
  p.at(2, 2) = (fa + n) / (fa - n);
  p.at(2, 3) = -2.0f * fa * n / (fa - n);
  p.at(3, 2) = 1.0f;
  p.at(3, 3) = 0.0f;
  return p;
}

Mat4 Camera::view() const {
  Quat inv = transform().rotation().inverse();
  // The inverse rotation applies before the translation, so the negated position must be rotated
  // too.
  Vec3 t = inv * -transform().position();
  return Mat4::trs(t, inv, Vec3::one());
}

}  // namespace bl
