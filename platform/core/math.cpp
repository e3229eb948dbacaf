/*
 * Does the rotation, stepping and matrix arithmetic for Vec3, Quat and Mat4. Angles come in and go
 * out in degrees and become radians only around the trigonometric calls. Rotating and comparing
 * expect unit quaternions, so lookRotation and slerp normalise their results. Since q and -q are
 * the same rotation, equality, slerp and angleBetween disregard the overall sign.
 */
#include "platform/core/math.hpp"

#include <algorithm>

namespace bl {

Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
  Vec3 d = to - from;
  float len = d.length();
  // Returning the target itself prevents overshoot and a division by zero below: going from 0 to
  // 10 with a step of 3 gives 3, but from 8 it lands on 10.
  if (len <= maxStep || len == 0.0f) return to;
  return from + d / len * maxStep;
}

Quat Quat::axisAngle(Vec3 axis, float degrees) {
  Vec3 n = axis.normalized();
  float h = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(h);
  return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::euler(Vec3 d) {
  // The rightmost factor acts first: a vector turns about z, then x, then y. eulerAngles assumes
  // this same order, so the two must change together.
  return axisAngle(Vec3::up(), d.y) * axisAngle(Vec3::right(), d.x) *
         axisAngle(Vec3::forward(), d.z);
}

Quat Quat::normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l < 1e-12f) return identity();
  return {x / l, y / l, z / l, w / l};
}

Vec3 Quat::operator*(Vec3 v) const {
  Vec3 u{x, y, z};
  Vec3 t = cross(u, v) * 2.0f;
  return v + t * w + cross(u, t);
}

// The tolerance makes unit quaternions up to about 0.16 degrees apart count as equal.
bool Quat::operator==(Quat o) const { return std::fabs(dot(*this, o)) > 1.0f - 1e-6f; }

float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

static float wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  // Tiny negative rounding shows as 360 after the wrap; report it as 0.
  if (360.0f - r < 1e-4f || r == 0) r = 0;  // also turns -0 into 0
  return r;
}

Vec3 Quat::eulerAngles() const {
  Quat q = normalized();
  // Rotation matrix entries of R = Ry * Rx * Rz.
  float m02 = 2 * (q.x * q.z + q.w * q.y);
  float m12 = 2 * (q.y * q.z - q.w * q.x);
  float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
  float m10 = 2 * (q.x * q.y + q.w * q.z);
  float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
  float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
  float m20 = 2 * (q.x * q.z - q.w * q.y);
  // Rounding can push the sine just past 1, where asin would give NaN.
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ax = std::asin(sx);
  float ay, az;
  if (std::fabs(sx) < 0.99999f) {
    ay = std::atan2(m02, m22);
    az = std::atan2(m10, m11);
  } else {  // looking straight up or down: fold z into y
    // At the pole y and z turn about the same line, so (90, 30, 10) comes back as about (90, 20,
    // 0).
    ay = std::atan2(-m20, m00);
    az = 0;
  }
  return {wrap360(ax * kRad2Deg), wrap360(ay * kRad2Deg), wrap360(az * kRad2Deg)};
}

Quat Quat::lookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.normalized();
  if (f.sqrLength() == 0) return identity();
  Vec3 r = cross(up, f);
  if (r.sqrLength() < 1e-12f) {
    // up parallel to forward: pick any perpendicular right axis
    r = cross(std::fabs(f.y) < 0.9f ? Vec3::up() : Vec3::right(), f);
  }
  r = r.normalized();
  Vec3 u = cross(f, r);
  // Columns of the rotation matrix are r, u, f.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch starts from a component that is well away from zero, because the others are
  // divided by it. A half turn about y has trace -1, reaches the m11 branch with s = 4 and gives
  // (0, 1, 0, 0).
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

Quat slerp(Quat a, Quat b, float t) {
  float d = dot(a, b);
  if (d < 0) {  // take the short way round
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) approaches zero and would spoil the weights below, so
  // blend linearly and restore unit length.
  if (d > 0.9995f) {
    Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
           a.w + (b.w - a.w) * t};
    return r.normalized();
  }
  float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
      .normalized();
}

float angleBetween(Quat a, Quat b) {
  float d = std::min(std::fabs(dot(a, b)), 1.0f);
  return 2.0f * std::acos(d) * kRad2Deg;
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(i, k) * o.at(k, j);
      r.at(i, j) = s;
    }
  return r;
}

// Scale acts first, then rotation, then translation: the first three columns are the scaled axes
// after turning, the fourth is the offset.
Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
  Mat4 r;
  Vec3 cx = q * Vec3{s.x, 0, 0}, cy = q * Vec3{0, s.y, 0}, cz = q * Vec3{0, 0, s.z};
  r.at(0, 0) = cx.x; r.at(1, 0) = cx.y; r.at(2, 0) = cx.z;
  r.at(0, 1) = cy.x; r.at(1, 1) = cy.y; r.at(2, 1) = cy.z;
  r.at(0, 2) = cz.x; r.at(1, 2) = cz.y; r.at(2, 2) = cz.z;
  r.at(0, 3) = t.x; r.at(1, 3) = t.y; r.at(2, 3) = t.z;
  return r;
}

}  // namespace bl
