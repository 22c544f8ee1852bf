/*
 * Compares planes through dot products with tolerances, but hashes the exact bits of their floats.
 */
#include "effects/Water/PlanarDescriptor.h"

#include <bit>
#include <cmath>
#include <limits>

namespace OrvelHot {

namespace {
constexpr float kNormalTolerance = 0.001f;
constexpr float kPositionTolerance = 0.01f;

std::int32_t FloatHash(float f) {
  if (std::isnan(f)) return std::bit_cast<std::int32_t>(std::numeric_limits<float>::infinity());
  // Negative zero has its sign bit set and would otherwise hash differently from the zero it
  // equals.
  if (f == 0.0f) return 0;
  return std::bit_cast<std::int32_t>(f);
}

std::uint32_t VectorHash(player::Vector3 v) {
  const auto x = static_cast<std::uint32_t>(FloatHash(v.x));
  const auto y = static_cast<std::uint32_t>(FloatHash(v.y)) << 2;
  const auto z = static_cast<std::uint32_t>(FloatHash(v.z) >> 2);  // arithmetic on the signed value
  return x ^ y ^ z;
}
}  // namespace

bool PlanarDescriptor::IsNormalEqual(player::Vector3 n1, player::Vector3 n2) {
  return 1.0f - player::Dot(n1, n2) < kNormalTolerance;
}

bool PlanarDescriptor::IsPositionInPlanar(player::Vector3 checkPos, const PlanarDescriptor& planar) {
  return std::fabs(player::Dot(planar.position - checkPos, planar.normal)) < kPositionTolerance;
}

// Only the offset along the normal counts: with normal (0, 1, 0), the points (0, 0, 0) and (5, 0,
// 0) give the same plane.
bool operator==(const PlanarDescriptor& p1, const PlanarDescriptor& p2) {
  return PlanarDescriptor::IsNormalEqual(p1.normal, p2.normal) &&
         std::fabs(player::Dot(p2.position - p1.position, p2.normal)) < kPositionTolerance;
}

bool PlanarDescriptor::Equals(const std::any& obj) const {
  // The pointer form yields null for another type or an empty any, where the value form would
  // throw.
  const auto* other = std::any_cast<PlanarDescriptor>(&obj);
  return other && *other == *this;
}

std::int32_t PlanarDescriptor::GetHashCode() const {
  // Unsigned arithmetic makes overflow wrap instead of being undefined.
  std::uint32_t hash = 17u * 23u + VectorHash(position);
  hash = hash * 23u + VectorHash(normal);
  return static_cast<std::int32_t>(hash);
}

}  // namespace OrvelHot
