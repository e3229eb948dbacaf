#pragma once
// Small vector, quaternion and colour types of the game world.
// y is up, z is forward, x is right (left-handed); angles in degrees; Euler
// angles apply z, then x, then y.
#include <cmath>
#include <limits>

namespace bl {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  float length() const { return std::sqrt(x * x + y * y); }
  // Equal means squared distance below 1e-10, as everywhere in the game.
  bool operator==(Vec2 o) const {
    Vec2 d = *this - o;
    return d.x * d.x + d.y * d.y < 1e-10f;
  }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr float sqrLength() const { return x * x + y * y + z * z; }
  float length() const { return std::sqrt(sqrLength()); }
  Vec3 normalized() const {
    float l = length();
    return l > 1e-5f ? *this / l : Vec3{};
  }
  bool operator==(Vec3 o) const { return (*this - o).sqrLength() < 1e-10f; }
  bool operator!=(Vec3 o) const { return !(*this == o); }

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 infinity() {
    return {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
            std::numeric_limits<float>::max()};
  }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
constexpr Vec3 scaled(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
// Moves `from` toward `to` by at most `maxStep`, never past it.
Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep);

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {}; }
  static Quat axisAngle(Vec3 axis, float degrees);
  // Rotation that applies z, then x, then y (degrees).
  static Quat euler(Vec3 degrees);
  static Quat euler(float x, float y, float z) { return euler(Vec3{x, y, z}); }
  // Rotation whose forward (+z) points along `forward` and whose up leans to `up`.
  static Quat lookRotation(Vec3 forward, Vec3 up = Vec3::up());
  // Euler angles in degrees, each in [0, 360).
  Vec3 eulerAngles() const;
  Quat inverse() const { return {-x, -y, -z, w}; }
  Quat normalized() const;
  Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  Vec3 operator*(Vec3 v) const;
  bool operator==(Quat o) const;  // same rotation within a small tolerance
};

float dot(Quat a, Quat b);
// Spherical interpolation along the shortest arc.
Quat slerp(Quat a, Quat b, float t);
float angleBetween(Quat a, Quat b);  // degrees

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
};

// Column-major 4x4 matrix, used for camera projections.
struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const;
  static Mat4 trs(Vec3 t, Quat r, Vec3 s);
};

}  // namespace bl
