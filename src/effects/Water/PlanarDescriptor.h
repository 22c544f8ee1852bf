#pragma once
// A plane given by a point and a (unit) normal, with tolerant comparisons for planar effects:
// normals are equal when 1 - n1 . n2 < 0.001; a point lies in a plane when its distance from the
// plane, taken as an absolute value on either side, is below 0.01. Plain value; any thread.
#include <any>
#include <cstdint>
#include <string>

#include "player/Spatial.h"

namespace OrvelHot {

struct PlanarDescriptor {
  player::Vector3 position;
  player::Vector3 normal;

  static bool IsNormalEqual(player::Vector3 n1, player::Vector3 n2);
  static bool IsPositionInPlanar(player::Vector3 checkPos, const PlanarDescriptor& planar);

  // The normals are equal and p1's point lies in p2's plane.
  friend bool operator==(const PlanarDescriptor& p1, const PlanarDescriptor& p2);
  friend bool operator!=(const PlanarDescriptor& p1, const PlanarDescriptor& p2) { return !(p1 == p2); }
  // False unless `obj` holds a PlanarDescriptor; otherwise obj == *this.
  bool Equals(const std::any& obj) const;
  // (17 * 23 + H(position)) * 23 + H(normal), wrapping, with H(v) = h(x) ^ (h(y) << 2) ^
  // (h(z) >> 2 arithmetic) and h the float's bits as a signed integer (both zeros 0, every
  // not-a-number the bits of +infinity). Descriptors equal within the tolerances may differ.
  std::int32_t GetHashCode() const;
  std::string ToString() const { return "PlanarDescriptor"; }
};

}  // namespace OrvelHot
