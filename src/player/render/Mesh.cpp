/*
 * Generates the built-in shapes as indexed triangles in one sub-mesh. Each builder appends
 * positions, normals and uvs in step, so that one index addresses all three, and winds its
 * triangles counter-clockwise seen from the side the normals point to, which the rasteriser counts
 * as front.
 */
#include "player/render/Mesh.h"

#include <cmath>
#include <numbers>

namespace player {

std::shared_ptr<Mesh> Mesh::Cube() {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Cube";
  mesh->subMeshes.emplace_back();
  // u cross v equals the normal on each face; a face that broke this would be wound inside out.
  struct Face {
    Vector3 normal, u, v;
  };
  const Face faces[] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (const Face& f : faces) {
    // Taken before the face's corners are added: 0, 4, 8 and so on. Faces share no vertices
    // because their normals differ at the common corners.
    const auto base = static_cast<std::uint32_t>(mesh->positions.size());
    const Vector2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Vector2& c : corners) {
      // Corner (1, 0) of the +z face comes out at (0.5, -0.5, 0.5).
      mesh->positions.push_back(f.normal * 0.5f + f.u * (c.x - 0.5f) + f.v * (c.y - 0.5f));
      mesh->normals.push_back(f.normal);
      mesh->uvs.push_back(c);
    }
    // Counter-clockwise seen from outside.
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh->subMeshes[0].push_back(base + i);
  }
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Plane(int cells) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Plane";
  mesh->subMeshes.emplace_back();
  // Zero or negative counts become 1, which also keeps the division below valid.
  cells = cells < 1 ? 1 : cells;
  const float step = 1.0f / static_cast<float>(cells);
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float u = static_cast<float>(i) * step, v = static_cast<float>(j) * step;
      // z falls as v rises; with the index order below this makes the triangles face +y.
      mesh->positions.push_back({u - 0.5f, 0, 0.5f - v});
      mesh->normals.push_back({0, 1, 0});
      mesh->uvs.push_back({u, v});
    }
  // Vertices per row, one more than the cells: Plane(2) has 3 per row and 9 in all.
  const auto row = static_cast<std::uint32_t>(cells + 1);
  for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(cells); ++j)
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(cells); ++i) {
      // In Plane(2), cell i = 0, j = 1 has corners 3, 4, 7 and 6.
      const std::uint32_t a = j * row + i, b = a + 1, c = a + row + 1, d = a + row;
      for (std::uint32_t k : {a, b, c, a, c, d}) mesh->subMeshes[0].push_back(k);
    }
  return mesh;
}

std::shared_ptr<Mesh> Mesh::Sphere(int bands) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "Sphere";
  mesh->subMeshes.emplace_back();
  // Fewer than three bands would enclose no volume.
  bands = bands < 3 ? 3 : bands;
  const float pi = std::numbers::pi_v<float>;
  for (int lat = 0; lat <= bands; ++lat) {
    const float theta = static_cast<float>(lat) * pi / static_cast<float>(bands);
    // The last column repeats the first one's positions with u = 1 instead of 0, so the texture
    // doesn't run backwards across the seam. 16 bands give 17 x 17 = 289 vertices.
    for (int lon = 0; lon <= bands; ++lon) {
      const float phi = static_cast<float>(lon) * 2 * pi / static_cast<float>(bands);
      // The minus on z makes longitude run to the right seen from outside, which the index order
      // below depends on.
      const Vector3 n{std::cos(phi) * std::sin(theta), std::cos(theta), -std::sin(phi) * std::sin(theta)};
      mesh->positions.push_back(n * 0.5f);
      mesh->normals.push_back(n);
      mesh->uvs.push_back({static_cast<float>(lon) / static_cast<float>(bands),
                           1.0f - static_cast<float>(lat) / static_cast<float>(bands)});
    }
  }
  const auto row = static_cast<std::uint32_t>(bands + 1);
  for (std::uint32_t lat = 0; lat < static_cast<std::uint32_t>(bands); ++lat)
    for (std::uint32_t lon = 0; lon < static_cast<std::uint32_t>(bands); ++lon) {
      const std::uint32_t a = lat * row + lon, b = a + row, c = b + 1, d = a + 1;
      // At the poles one side of the quad shrinks to a point, so one of its two triangles has
      // practically no area.
      for (std::uint32_t k : {a, b, c, a, c, d}) mesh->subMeshes[0].push_back(k);
    }
  return mesh;
}

}  // namespace player
