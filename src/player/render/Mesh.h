#pragma once
// Triangle meshes: positions, normals, uvs and one index list per sub-mesh. Plain data; a mesh is
// built on the main thread and read by draws (also from worker rows).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/Spatial.h"

namespace player {

struct Mesh {
  std::string name;
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;                       // empty or one per position
  std::vector<Vector2> uvs;                           // empty or one per position
  std::vector<std::vector<std::uint32_t>> subMeshes;  // three indices per triangle

  // A unit cube centred on the origin, 24 vertices with face normals and per-face uvs.
  static std::shared_ptr<Mesh> Cube();
  // A square of side 1 in the x-z plane facing +y, centred on the origin, `cells` quads a side.
  static std::shared_ptr<Mesh> Plane(int cells = 1);
  // A sphere of radius 0.5 from latitude and longitude bands.
  static std::shared_ptr<Mesh> Sphere(int bands = 16);
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace player
