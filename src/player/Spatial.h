#pragma once
// Small value types of 3D space used by scene objects and the render pipeline: vectors, a
// rotation quaternion and a 4x4 matrix. Matrices are column-vector style (a point x maps to
// M * x), stored row by row in `m[row][column]`. Plain values; any thread.
#include <cmath>

namespace player {

struct Vector2 {
  float x = 0, y = 0;
  bool operator==(const Vector2&) const = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vector3&) const = default;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Vector4&) const = default;
};

inline Vector3 operator+(Vector3 a, Vector3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vector3 operator-(Vector3 a, Vector3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vector3 operator*(Vector3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline float Dot(Vector3 a, Vector3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Length(Vector3 a) {
  return std::sqrt(Dot(a, a));
}
inline Vector3 Normalized(Vector3 a) {
  const float len = Length(a);
  return len > 0 ? a * (1.0f / len) : Vector3{};
}

inline Vector4 operator+(Vector4 a, Vector4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vector4 operator-(Vector4 a, Vector4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector4 operator*(Vector4 a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline Vector4 operator*(Vector4 a, Vector4 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

// A rotation as a unit quaternion (x, y, z vector part, w scalar part).
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quaternion&) const = default;

  static Quaternion Identity() { return {}; }
  // Rotation by `degrees` about `axis` (right-handed: counter-clockwise looking down the axis).
  static Quaternion AngleAxis(float degrees, Vector3 axis);
  // Rotations about x, then y, then z (each in degrees), applied to a point in that order.
  static Quaternion Euler(float xDegrees, float yDegrees, float zDegrees);
  // The rotation whose -z axis points along `forward` with +y as near `up` as it can be.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = {0, 1, 0});
};

Quaternion operator*(Quaternion a, Quaternion b);
Vector3 Rotate(Quaternion q, Vector3 v);

struct Matrix4x4 {
  float m[4][4] = {};

  static Matrix4x4 Identity();
  static Matrix4x4 Translate(Vector3 t);
  static Matrix4x4 Scale(Vector3 s);
  static Matrix4x4 Rotation(Quaternion q);
  // Translation * rotation * scale.
  static Matrix4x4 TRS(Vector3 t, Quaternion r, Vector3 s);
  // Right-handed perspective projection looking down -z: clip depth -1 at `nearPlane`, +1 at
  // `farPlane`; `fovYDegrees` is the full vertical angle.
  static Matrix4x4 Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane);
  // Orthographic projection looking down -z, `halfHeight` the half of the view's height.
  static Matrix4x4 Orthographic(float halfHeight, float aspect, float nearPlane, float farPlane);

  // The inverse; a singular matrix gives all zeros. Computed in double precision.
  Matrix4x4 Inverse() const;
  Vector4 operator*(Vector4 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3] * v.w,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3] * v.w,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3] * v.w,
            m[3][0] * v.x + m[3][1] * v.y + m[3][2] * v.z + m[3][3] * v.w};
  }
  Matrix4x4 operator*(const Matrix4x4& b) const;
  // With the perspective divide (none when w is 0).
  Vector3 MultiplyPoint(Vector3 p) const {
    const Vector4 h = *this * Vector4{p.x, p.y, p.z, 1};
    const float inv = h.w != 0 ? 1.0f / h.w : 1.0f;
    return {h.x * inv, h.y * inv, h.z * inv};
  }
  Vector3 MultiplyVector(Vector3 v) const;  // no translation
  Vector3 Position() const { return {m[0][3], m[1][3], m[2][3]}; }
  bool operator==(const Matrix4x4&) const = default;
};

}  // namespace player
