/*
 * Implements the rotation and matrix arithmetic behind object transforms and camera projections.
 * Angles in degrees become quaternions, quaternions become matrices, and matrices are chained by
 * multiplication. In each product, of quaternions or matrices, the right-hand factor acts on a
 * point first. Rotations are expected to be unit quaternions, and the conversion to a matrix does
 * not normalize them.
 */
#include "player/Spatial.h"

#include <numbers>

namespace player {

namespace {
constexpr float kDegToRad = static_cast<float>(std::numbers::pi / 180.0);
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  const Vector3 a = Normalized(axis);
  // A quaternion stores half the angle: 90 degrees about z gives about (0, 0, 0.707, 0.707). A
  // zero axis leaves the vector part zero, which Rotation turns into the identity matrix.
  const float half = degrees * kDegToRad * 0.5f;
  const float s = std::sin(half);
  return {a.x * s, a.y * s, a.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDegrees, float yDegrees, float zDegrees) {
  // The x rotation stands rightmost because it must be applied first; reordering the factors
  // changes the result.
  return AngleAxis(zDegrees, {0, 0, 1}) * AngleAxis(yDegrees, {0, 1, 0}) * AngleAxis(xDegrees, {1, 0, 0});
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  const Vector3 back = Normalized(forward * -1.0f);  // the rotation's +z axis
  Vector3 right = Normalized(Cross(up, back));
  // A forward parallel to up gives a zero cross product. Looking straight up with the default up,
  // this fallback makes the view's +y axis point along world +z.
  if (Length(right) == 0) right = {1, 0, 0};
  // Both inputs are unit length and perpendicular in the usual case, so the product needs no
  // normalizing.
  const Vector3 trueUp = Cross(back, right);
  // Rotation matrix columns right, trueUp, back to a quaternion.
  const float m00 = right.x, m01 = trueUp.x, m02 = back.x;
  const float m10 = right.y, m11 = trueUp.y, m12 = back.y;
  const float m20 = right.z, m21 = trueUp.z, m22 = back.z;
  const float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch solves for one component first and divides by s, four times that component. The
  // trace equals 4w² - 1, so this branch runs when w is above one half; the others pick the
  // largest diagonal entry, keeping s well away from zero. A half turn about y has trace -1 and
  // m11 = 1, so s = 4, y = 1 and w = 0.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q;
}

Quaternion operator*(Quaternion a, Quaternion b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vector3 Rotate(Quaternion q, Vector3 v) {
  return Matrix4x4::Rotation(q).MultiplyVector(v);
}

Matrix4x4 Matrix4x4::Identity() {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
  return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 t) {
  Matrix4x4 r = Identity();
  r.m[0][3] = t.x;
  r.m[1][3] = t.y;
  r.m[2][3] = t.z;
  return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 s) {
  Matrix4x4 r = Identity();
  r.m[0][0] = s.x;
  r.m[1][1] = s.y;
  r.m[2][2] = s.z;
  return r;
}

Matrix4x4 Matrix4x4::Rotation(Quaternion q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4x4 r = Identity();
  // These terms hold for a unit quaternion only. For 90 degrees about z, m[1][0] is 1 and m[0][1]
  // is -1, taking +x to +y.
  r.m[0][0] = 1 - 2 * (y * y + z * z);
  r.m[0][1] = 2 * (x * y - z * w);
  r.m[0][2] = 2 * (x * z + y * w);
  r.m[1][0] = 2 * (x * y + z * w);
  r.m[1][1] = 1 - 2 * (x * x + z * z);
  r.m[1][2] = 2 * (y * z - x * w);
  r.m[2][0] = 2 * (x * z - y * w);
  r.m[2][1] = 2 * (y * z + x * w);
  r.m[2][2] = 1 - 2 * (x * x + y * y);
  return r;
}

Matrix4x4 Matrix4x4::TRS(Vector3 t, Quaternion r, Vector3 s) {
  // Scale acts first, so it follows the object's own axes. With scale 2, 90 degrees about z and
  // translation (10, 0, 0), the point (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (10, 2,
  // 0).
  return Translate(t) * Rotation(r) * Scale(s);
}

Matrix4x4 Matrix4x4::Perspective(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
  const float f = 1.0f / std::tan(fovYDegrees * kDegToRad * 0.5f);
  // Starts from zeros, not identity, because m[3][3] must stay 0 for w to become -z. With planes 1
  // and 3 the depth row is -2, -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1. The
  // planes must differ and aspect must not be zero.
  Matrix4x4 r;
  r.m[0][0] = f / aspect;
  r.m[1][1] = f;
  r.m[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
  r.m[2][3] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
  r.m[3][2] = -1;
  return r;
}

Matrix4x4 Matrix4x4::Orthographic(float halfHeight, float aspect, float nearPlane, float farPlane) {
  Matrix4x4 r = Identity();
  // With half height 5 and aspect 2, x = 10 maps to 1. The last row stays that of the identity, so
  // w remains 1 and size does not depend on depth.
  r.m[0][0] = 1.0f / (halfHeight * aspect);
  r.m[1][1] = 1.0f / halfHeight;
  r.m[2][2] = -2.0f / (farPlane - nearPlane);
  r.m[2][3] = -(farPlane + nearPlane) / (farPlane - nearPlane);
  return r;
}

Matrix4x4 Matrix4x4::Inverse() const {
  // Gauss-Jordan elimination with partial pivoting on [A | I].
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    // Taking the largest entry as pivot limits rounding error and avoids dividing by a zero that a
    // row swap can move away.
    for (int row = col + 1; row < 4; ++row)
      if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
    // Only an exact zero counts as singular, as with a scale of 0 on one axis; a nearly singular
    // matrix still yields an inverse, with very large entries.
    if (a[pivot][col] == 0.0) return Matrix4x4{};
    if (pivot != col)
      for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
    const double inv = 1.0 / a[col][col];
    for (int j = 0; j < 8; ++j) a[col][j] *= inv;
    // Clears the column above and below the pivot, so the left half ends as the identity and the
    // right half is the inverse with no back substitution.
    for (int row = 0; row < 4; ++row) {
      if (row == col) continue;
      const double factor = a[row][col];
      for (int j = 0; j < 8; ++j) a[row][j] -= factor * a[col][j];
    }
  }
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = static_cast<float>(a[i][j + 4]);
  return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
  Matrix4x4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  return r;
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

}  // namespace player
