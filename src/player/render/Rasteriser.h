#pragma once
// The software rasteriser and the per-pixel blit. Triangles come from a vertex kernel in device
// clip space (x, y in -w..w, depth 0..w); they are clipped against the view volume in homogeneous
// coordinates, mapped to the viewport (pixel rows counted from the bottom), culled by winding
// (counter-clockwise on screen is the front face) and filled by the top-left rule: a pixel whose
// centre lies exactly on an edge belongs to the triangle only on a top or left edge, so triangles
// that share an edge cover each pixel once. Interpolants are perspective-correct; depth is
// interpolated linearly in screen space. Then stencil test, depth test, fragment kernel, blend
// and colour mask, depth write and stencil operations, as the render state says.
// Draws and blits run their rows on `RowWorkers`; called on the main thread.
#include "player/render/Material.h"
#include "player/render/Mesh.h"
#include "player/render/RenderTexture.h"
#include "player/render/RowWorkers.h"

namespace player {

struct Viewport {
  float x = 0, y = 0, width = 0, height = 0;  // pixels, from the bottom-left corner of the target
};

struct RasterDraw {
  const Mesh* mesh = nullptr;
  int subMesh = 0;
  VertexShader vertex;
  int varyings = 0;
  int uvVarying = -1;
  SpanShader fragment;
  RenderState state;
};

class Rasteriser {
 public:
  // Draws one sub-mesh into `target` (its depth and stencil too, when it has them), inside the
  // viewport. A sub-mesh index the mesh lacks draws nothing.
  static void Draw(RenderTexture& target, const Viewport& viewport, const RasterDraw& draw, RowWorkers& rows);
  // Runs `shader` for every pixel of `target` (uv at texel centres), blended as `state` says
  // (blend and colour mask only).
  static void Blit(RenderTexture& target, const SpanShader& shader, const RenderState& state,
                   RowWorkers& rows);
  // A plain copy by point samples; `target` and `source` may differ in size.
  static void Copy(const RenderTexture& source, RenderTexture& target, RowWorkers& rows);
  // Writes `src` over `dst` as the blend mode and colour mask say.
  static void WritePixel(Vector4& dst, const Vector4& src, BlendMode blend, std::uint8_t colorMask);
};

}  // namespace player
