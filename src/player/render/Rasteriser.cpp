/*
 * Draws meshes into a render texture in software, and also fills or copies whole textures. A mesh
 * draw shades all vertices, clips each triangle in clip space, snaps it to a fixed-point grid and
 * then lets row workers walk the finished triangle list. Within a row, the covered pixels are
 * solved from the edge functions, tested against stencil and depth, packed into a span, shaded in
 * one call and blended into the target. Workers share the triangles read-only and write only the
 * rows handed to them, so the row ranges must not overlap.
 */
#include "player/render/Rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace player {

namespace {

// One pixel is 256 units, so the centre of pixel 3 lies at 3 * 256 + 128 = 896.
constexpr int kSubBits = 8;
constexpr std::int64_t kSub = 1 << kSubBits;

// A vertex before the division by w. Clipping interpolates linearly, which is right for the
// varyings only in this space.
struct ClipVertex {
  Vector4 c;
  float v[kMaxVaryings];
};

// Values divided by w change linearly across the screen, so varyings are kept in that form with
// 1/w beside them to undo it per pixel.
struct ScreenVertex {
  std::int64_t X, Y;  // fixed point, kSubBits fraction bits
  float z, invW;
  float v[kMaxVaryings];  // varying / w
};

// Once built, the vertices run counter-clockwise whichever way the mesh had them, and the pixel
// bounds are inclusive at both ends.
struct Triangle {
  ScreenVertex p[3];
  std::int64_t area;  // twice the signed area in fixed point squared units, > 0
  int minX, maxX, minY, maxY;
  bool topLeft[3];  // edge i runs from p[i] to p[(i + 1) % 3]
};

// Zero or more means inside: x and y within -w..w, z within 0..w. With x = 3 and w = 2, plane 1
// gives -1, so the point is outside.
float PlaneDistance(const Vector4& c, int plane) {
  switch (plane) {
    case 0:
      return c.x + c.w;
    case 1:
      return c.w - c.x;
    case 2:
      return c.y + c.w;
    case 3:
      return c.w - c.y;
    case 4:
      return c.z;
    default:
      return c.w - c.z;
  }
}

// Sutherland-Hodgman against the six planes. New vertices are computed from the inside end of an
// edge toward the outside end, so two triangles sharing an edge get the same point.
int ClipPolygon(ClipVertex* poly, int count, int varyings, ClipVertex* scratch) {
  // A plane adds at most one vertex to a convex polygon, so a triangle ends with at most 3 + 6 =
  // 9. Both arrays must have room for that.
  for (int plane = 0; plane < 6 && count > 0; ++plane) {
    int out = 0;
    for (int i = 0; i < count; ++i) {
      const ClipVertex& a = poly[i];
      const ClipVertex& b = poly[(i + 1) % count];
      const float da = PlaneDistance(a.c, plane), db = PlaneDistance(b.c, plane);
      // A vertex exactly on the plane counts as inside and is kept as it is.
      const bool ina = da >= 0, inb = db >= 0;
      if (ina) scratch[out++] = a;
      if (ina != inb) {
        const ClipVertex& in = ina ? a : b;
        const ClipVertex& ou = ina ? b : a;
        const float din = ina ? da : db, dout = ina ? db : da;
        // din is at least 0 and dout is below 0, so the divisor is positive. Distances 1 and -3
        // put the new vertex a quarter of the way out.
        const float t = din / (din - dout);
        ClipVertex& n = scratch[out++];
        n.c = in.c + (ou.c - in.c) * t;
        for (int k = 0; k < varyings; ++k) n.v[k] = in.v[k] + (ou.v[k] - in.v[k]) * t;
      }
    }
    // The next plane reads from poly, so the result has to go back there.
    std::copy(scratch, scratch + out, poly);
    count = out;
  }
  return count;
}

// The first value is the incoming one, the second the stored one. The stencil test uses this too,
// as a float holds any byte exactly.
bool Compare(CompareFunction f, float a, float b) {
  switch (f) {
    case CompareFunction::Never:
      return false;
    case CompareFunction::Less:
      return a < b;
    case CompareFunction::Equal:
      return a == b;
    case CompareFunction::LessEqual:
      return a <= b;
    case CompareFunction::Greater:
      return a > b;
    case CompareFunction::NotEqual:
      return a != b;
    case CompareFunction::GreaterEqual:
      return a >= b;
    case CompareFunction::Disabled:
    case CompareFunction::Always:
      return true;
  }
  return true;
}

// Bits outside the write mask keep their old value. Inverting 5 gives 250, but with write mask 15
// only the low four bits change and the result is 10.
std::uint8_t ApplyStencil(StencilOp op, std::uint8_t value, std::uint8_t reference, std::uint8_t writeMask) {
  std::uint8_t result = value;
  switch (op) {
    case StencilOp::Keep:
      return value;
    case StencilOp::Zero:
      result = 0;
      break;
    case StencilOp::Replace:
      result = reference;
      break;
    case StencilOp::IncrementSaturate:
      result = value == 255 ? 255 : static_cast<std::uint8_t>(value + 1);
      break;
    case StencilOp::DecrementSaturate:
      result = value == 0 ? 0 : static_cast<std::uint8_t>(value - 1);
      break;
    case StencilOp::Invert:
      result = static_cast<std::uint8_t>(~value);
      break;
    case StencilOp::IncrementWrap:
      result = static_cast<std::uint8_t>(value + 1);
      break;
    case StencilOp::DecrementWrap:
      result = static_cast<std::uint8_t>(value - 1);
      break;
  }
  return static_cast<std::uint8_t>((value & ~writeMask) | (result & writeMask));
}

// Positive when the point lies left of a to b with y up. The integer arithmetic is exact, so the
// same edge taken in the other direction gives exactly the negated value, and neighbouring
// triangles agree on which side a pixel lies.
std::int64_t Edge(const ScreenVertex& a, const ScreenVertex& b, std::int64_t px, std::int64_t py) {
  return (b.X - a.X) * (py - a.Y) - (b.Y - a.Y) * (px - a.X);
}

bool BuildTriangle(const ClipVertex& c0, const ClipVertex& c1, const ClipVertex& c2, int varyings,
                   const Viewport& vp, CullMode cull, int clipX0, int clipY0, int clipX1, int clipY1,
                   Triangle& t) {
  // False means nothing to draw: no area, culled or no candidate pixels. The caller must have made
  // sure that each w is above 0.
  const ClipVertex* src[3] = {&c0, &c1, &c2};
  for (int i = 0; i < 3; ++i) {
    const Vector4& c = src[i]->c;
    const float invW = 1.0f / c.w;
    // Maps -w..w onto the viewport: x = 0 in a viewport 100 wide starting at 0 lands on 50, stored
    // as 12800.
    const double sx = vp.x + (static_cast<double>(c.x) * invW * 0.5 + 0.5) * vp.width;
    const double sy = vp.y + (static_cast<double>(c.y) * invW * 0.5 + 0.5) * vp.height;
    ScreenVertex& s = t.p[i];
    s.X = std::llround(sx * kSub);
    s.Y = std::llround(sy * kSub);
    s.z = c.z * invW;
    s.invW = invW;
    for (int k = 0; k < varyings; ++k) s.v[k] = src[i]->v[k] * invW;
  }
  // Measured after snapping, so facing and emptiness match the edges used for coverage. A zero
  // area would also break the later division by it.
  std::int64_t area = Edge(t.p[0], t.p[1], t.p[2].X, t.p[2].Y);
  if (area == 0) return false;
  const bool front = area > 0;
  if ((cull == CullMode::Back && !front) || (cull == CullMode::Front && front)) return false;
  // Swapping two vertices of a visible back face turns its winding, so that inside means positive
  // edge values for every triangle kept.
  if (!front) {
    std::swap(t.p[1], t.p[2]);
    area = -area;
  }
  t.area = area;
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& a = t.p[i];
    const ScreenVertex& b = t.p[(i + 1) % 3];
    const std::int64_t dx = b.X - a.X, dy = b.Y - a.Y;
    // Counter-clockwise with y up: a top edge runs in -x, a left edge runs downward.
    t.topLeft[i] = (dy == 0 && dx < 0) || dy < 0;
  }
  const std::int64_t minX = std::min({t.p[0].X, t.p[1].X, t.p[2].X});
  const std::int64_t maxX = std::max({t.p[0].X, t.p[1].X, t.p[2].X});
  const std::int64_t minY = std::min({t.p[0].Y, t.p[1].Y, t.p[2].Y});
  const std::int64_t maxY = std::max({t.p[0].Y, t.p[1].Y, t.p[2].Y});
  // Pixels whose centre (i + 0.5) may lie inside.
  t.minX = std::max(clipX0, static_cast<int>((minX - kSub / 2) >> kSubBits));
  // The shift rounds down and the extra pixel makes the bound generous: a right end at 10.25 gives
  // 9 + 1 = 10, though the centre 10.5 lies outside. The edge tests remove such pixels. The clip
  // end is exclusive, hence the - 1.
  t.maxX = std::min(clipX1 - 1, static_cast<int>((maxX - kSub / 2) >> kSubBits) + 1);
  t.minY = std::max(clipY0, static_cast<int>((minY - kSub / 2) >> kSubBits));
  t.maxY = std::min(clipY1 - 1, static_cast<int>((maxY - kSub / 2) >> kSubBits) + 1);
  return t.minX <= t.maxX && t.minY <= t.maxY;
}

// Depth comparisons as types, so that the pixel loop is made once per comparison rather than
// switching on it per pixel.
template <CompareFunction F>
struct DepthCompare {
  static bool Passes(float a, float b) { return Compare(F, a, b); }
};

// Calls f(DepthCompare<zTest>{}), or f(DepthCompare<Always>{}) when depth is not tested.
template <class F>
void WithDepthCompare(bool depthTest, CompareFunction zTest, F&& f) {
  if (!depthTest) return f(DepthCompare<CompareFunction::Always>{});
  switch (zTest) {
    case CompareFunction::Never:
      return f(DepthCompare<CompareFunction::Never>{});
    case CompareFunction::Less:
      return f(DepthCompare<CompareFunction::Less>{});
    case CompareFunction::Equal:
      return f(DepthCompare<CompareFunction::Equal>{});
    case CompareFunction::LessEqual:
      return f(DepthCompare<CompareFunction::LessEqual>{});
    case CompareFunction::Greater:
      return f(DepthCompare<CompareFunction::Greater>{});
    case CompareFunction::NotEqual:
      return f(DepthCompare<CompareFunction::NotEqual>{});
    case CompareFunction::GreaterEqual:
      return f(DepthCompare<CompareFunction::GreaterEqual>{});
    case CompareFunction::Disabled:
    case CompareFunction::Always:
      return f(DepthCompare<CompareFunction::Always>{});
  }
}

// Writes the shaded fragments of a row; the common replace-everything case without per-pixel
// tests of the blend mode and mask.
void WriteRow(Vector4* row, const Fragment* frags, const Vector4* shaded, int count,
              const RenderState& state) {
  // Fragment x is a pixel centre, so truncating it gives the column back: 7.5 is column 7.
  if (state.blend == BlendMode::Off && state.colorMask == kWriteAll) {
    for (int i = 0; i < count; ++i) row[static_cast<int>(frags[i].x)] = shaded[i];
    return;
  }
  if (state.blend == BlendMode::Off && state.colorMask == kWriteA) {
    for (int i = 0; i < count; ++i) row[static_cast<int>(frags[i].x)].w = shaded[i].w;
    return;
  }
  for (int i = 0; i < count; ++i)
    Rasteriser::WritePixel(row[static_cast<int>(frags[i].x)], shaded[i], state.blend, state.colorMask);
}

// Covers target rows y0 up to but not including y1. Both buffers must hold at least one full
// target row, since a span can be that long.
template <class Depth, bool kStencil, bool kDepthWrite>
void RasteriseRowsWith(RenderTexture& target, const Triangle& t, const RasterDraw& draw, int y0, int y1,
                       std::vector<Fragment>& frags, std::vector<Vector4>& shaded) {
  const RenderState& state = draw.state;
  const bool hasDepth = target.HasDepth();
  const StencilState& st = state.stencil;
  // The reference is masked for the comparison only; the stencil operations below take it
  // unmasked.
  const std::uint8_t ref = st.reference & st.readMask;
  const float invArea = 1.0f / static_cast<float>(t.area);
  const int varyings = draw.varyings;
  const int uvVarying = draw.uvVarying;
  const float z0 = t.p[0].z, z1 = t.p[1].z, z2 = t.p[2].z;
  const float iw0 = t.p[0].invW, iw1 = t.p[1].invW, iw2 = t.p[2].invW;
  const int rowStart = std::max(y0, t.minY), rowEnd = std::min(y1 - 1, t.maxY);
  for (int y = rowStart; y <= rowEnd; ++y) {
    const std::int64_t py = static_cast<std::int64_t>(y) * kSub + kSub / 2;
    // Edge values are computed once at the centre of the leftmost candidate pixel; moving one
    // pixel right then adds a constant step.
    const std::int64_t px0 = static_cast<std::int64_t>(t.minX) * kSub + kSub / 2;
    // Edge i is opposite vertex (i + 2) % 3: its value weighs that vertex.
    std::int64_t e[3], step[3];
    for (int i = 0; i < 3; ++i) {
      const ScreenVertex& a = t.p[i];
      const ScreenVertex& b = t.p[(i + 1) % 3];
      e[i] = Edge(a, b, px0, py);
      step[i] = -(b.Y - a.Y) * kSub;
    }
    // The pixels of this row inside all three edges, solved per edge: e + step * k >= bias, with
    // bias 0 on a top or left edge (a centre on it belongs to this triangle) and 1 elsewhere.
    std::int64_t lo = 0, hi = t.maxX - t.minX;
    for (int i = 0; i < 3 && lo <= hi; ++i) {
      const std::int64_t bias = t.topLeft[i] ? 0 : 1;
      const std::int64_t need = bias - e[i];  // step * k >= need
      // A horizontal edge has the same value along the row, so it admits either the whole row or
      // none of it.
      if (step[i] == 0) {
        if (need > 0) hi = -1;
      } else if (step[i] > 0) {
        // Division rounded up, written in two forms because integer division truncates toward
        // zero. With step 100 and need 250 the first pixel is 3; with need -250 it is -2, and lo
        // stays as it was.
        lo = std::max(lo, need <= 0 ? -((-need) / step[i]) : (need + step[i] - 1) / step[i]);
      } else {
        // The same solved for a falling edge value, now rounded down. With e = 250, bias 0 and
        // step -100 the last pixel is 2, where the value is 50; at 3 it would be -50.
        const std::int64_t s = -step[i];  // k <= -need / s
        hi = std::min(hi, -need >= 0 ? (-need) / s : -((need + s - 1) / s));
      }
    }
    if (lo > hi) continue;
    float* depthRow = hasDepth ? target.DepthRow(y) : nullptr;
    std::uint8_t* stencilRow = kStencil ? target.StencilRow(y) : nullptr;
    int count = 0;
    // Two edges are enough to step along, as the third weight follows from the other two.
    std::int64_t e0 = e[0] + step[0] * lo, e1 = e[1] + step[1] * lo;
    const std::int64_t step0 = step[0], step1 = step[1];
    const float fy = static_cast<float>(y) + 0.5f;
    const int xStart = t.minX + static_cast<int>(lo), xEnd = t.minX + static_cast<int>(hi);
    Fragment* out = frags.data();
    for (int x = xStart; x <= xEnd; ++x, e0 += step0, e1 += step1) {
      // Weights of vertices 2, 0, 1 are e[0], e[1], e[2].
      const float w2 = static_cast<float>(e0) * invArea;
      const float w0 = static_cast<float>(e1) * invArea;
      // Taken as the remainder, so the three weights sum to 1 up to rounding.
      const float w1 = 1.0f - w0 - w2;
      const float z = w0 * z0 + w1 * z1 + w2 * z2;
      if constexpr (kStencil) {
        std::uint8_t& s = stencilRow[x];
        // The reference is on the left, so Less passes where the reference is below the stored
        // value.
        if (!Compare(st.compare, ref, static_cast<float>(s & st.readMask))) {
          s = ApplyStencil(st.fail, s, st.reference, st.writeMask);
          continue;
        }
      }
      // Without a depth buffer the comparison chosen is Always, so the 1.0 doesn't affect the
      // result.
      if (!Depth::Passes(z, hasDepth ? depthRow[x] : 1.0f)) {
        if constexpr (kStencil)
          stencilRow[x] = ApplyStencil(st.depthFail, stencilRow[x], st.reference, st.writeMask);
        continue;
      }
      if constexpr (kStencil)
        stencilRow[x] = ApplyStencil(st.pass, stencilRow[x], st.reference, st.writeMask);
      // Stencil and depth are settled before shading, so the fragment shader runs only for pixels
      // that passed both tests.
      if constexpr (kDepthWrite) depthRow[x] = z;
      // Rejected pixels leave no gaps in the buffer, so an index there is not a column; each
      // fragment carries its own x.
      Fragment& f = out[count++];
      f.x = static_cast<float>(x) + 0.5f;
      f.y = fy;
      f.depth = z;
      const float invW = w0 * iw0 + w1 * iw1 + w2 * iw2;
      // Undoes the division by w. Halfway between w = 1 with varying 0 and w = 3 with varying 1,
      // the sums are 2/3 and 1/6, giving 0.25: the nearer vertex counts for more.
      const float wc = 1.0f / invW;
      for (int k = 0; k < varyings; ++k)
        f.v[k] = (w0 * t.p[0].v[k] + w1 * t.p[1].v[k] + w2 * t.p[2].v[k]) * wc;
      if (uvVarying >= 0) f.uv = {f.v[uvVarying], f.v[uvVarying + 1]};
    }
    if (count == 0) continue;
    FragmentSpan span;
    span.y = y;
    span.count = count;
    span.width = target.Width();
    span.height = target.Height();
    span.invWidth = 1.0f / static_cast<float>(target.Width());
    span.invHeight = 1.0f / static_cast<float>(target.Height());
    span.fragments = frags.data();
    // One call shades the whole packed span into shaded, whose entries match the fragments index
    // for index.
    draw.fragment(span, shaded.data());
    WriteRow(target.Row(y), frags.data(), shaded.data(), count, state);
  }
}

void RasteriseRows(RenderTexture& target, const Triangle& t, const RasterDraw& draw, int y0, int y1,
                   std::vector<Fragment>& frags, std::vector<Vector4>& shaded) {
  // The choices that hold for the whole draw are made here, so that the pixel loop is compiled
  // without them. Stencil works only on a target with depth.
  const RenderState& state = draw.state;
  const bool hasDepth = target.HasDepth();
  const bool depthTest =
      hasDepth && state.zTest != CompareFunction::Always && state.zTest != CompareFunction::Disabled;
  // Depth is still written when the test is Always or Disabled, as long as zWrite is on.
  const bool depthWrite = hasDepth && state.zWrite;
  const bool stencil = hasDepth && state.stencil.enabled;
  WithDepthCompare(depthTest, state.zTest, [&](auto depth) {
    using Depth = decltype(depth);
    if (stencil) {
      if (depthWrite) return RasteriseRowsWith<Depth, true, true>(target, t, draw, y0, y1, frags, shaded);
      return RasteriseRowsWith<Depth, true, false>(target, t, draw, y0, y1, frags, shaded);
    }
    if (depthWrite) return RasteriseRowsWith<Depth, false, true>(target, t, draw, y0, y1, frags, shaded);
    return RasteriseRowsWith<Depth, false, false>(target, t, draw, y0, y1, frags, shaded);
  });
}

}  // namespace

void Rasteriser::WritePixel(Vector4& dst, const Vector4& src, BlendMode blend, std::uint8_t colorMask) {
  // Blending covers all four channels and doesn't clamp, so Additive can go above 1. Alpha with
  // source 1 at alpha 0.25 over 0.6 gives 0.25 + 0.45 = 0.7. Channels missing from the mask keep
  // the old value.
  Vector4 value = src;
  if (blend == BlendMode::Alpha) {
    value = src * src.w + dst * (1.0f - src.w);
  } else if (blend == BlendMode::Additive) {
    value = src + dst;
  }
  if (colorMask == kWriteAll) {
    dst = value;
    return;
  }
  if (colorMask & kWriteR) dst.x = value.x;
  if (colorMask & kWriteG) dst.y = value.y;
  if (colorMask & kWriteB) dst.z = value.z;
  if (colorMask & kWriteA) dst.w = value.w;
}

void Rasteriser::Draw(RenderTexture& target, const Viewport& viewport, const RasterDraw& draw,
                      RowWorkers& rows) {
  if (!draw.mesh || draw.subMesh < 0 || static_cast<std::size_t>(draw.subMesh) >= draw.mesh->subMeshes.size())
    return;
  const Mesh& mesh = *draw.mesh;
  // Limits the count to the fixed arrays in the vertex and fragment records, which the loops below
  // index without checks.
  const int varyings = std::clamp(draw.varyings, 0, kMaxVaryings);
  RasterDraw d = draw;
  d.varyings = varyings;
  // A uv takes two neighbouring varyings. With 3 varyings, uvVarying 2 would need a fourth, so it
  // is turned off.
  if (d.uvVarying + 1 >= varyings) d.uvVarying = -1;

  // Each vertex is shaded once, however many triangles share it. A missing normal or uv is passed
  // as a default value.
  std::vector<ClipVertex> verts(mesh.positions.size());
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    VertexIn in{mesh.positions[i], i < mesh.normals.size() ? mesh.normals[i] : Vector3{},
                i < mesh.uvs.size() ? mesh.uvs[i] : Vector2{}};
    const VertexOut out = draw.vertex(in);
    verts[i].c = out.clip;
    std::copy(out.v, out.v + kMaxVaryings, verts[i].v);
  }

  // The viewport cut to the target, widened to whole pixels and exclusive at the end: x = 10.5
  // with width 20 covers columns 10 to 30.
  const int clipX0 = std::max(0, static_cast<int>(std::floor(viewport.x)));
  const int clipY0 = std::max(0, static_cast<int>(std::floor(viewport.y)));
  const int clipX1 = std::min(target.Width(), static_cast<int>(std::ceil(viewport.x + viewport.width)));
  const int clipY1 = std::min(target.Height(), static_cast<int>(std::ceil(viewport.y + viewport.height)));
  if (clipX0 >= clipX1 || clipY0 >= clipY1) return;

  std::vector<Triangle> triangles;
  const auto& indices = mesh.subMeshes[static_cast<std::size_t>(draw.subMesh)];
  ClipVertex poly[12], scratch[12];
  // One or two indices left over at the end are ignored, and a triangle with an index past the
  // vertices is skipped.
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    if (indices[i] >= verts.size() || indices[i + 1] >= verts.size() || indices[i + 2] >= verts.size())
      continue;
    poly[0] = verts[indices[i]];
    poly[1] = verts[indices[i + 1]];
    poly[2] = verts[indices[i + 2]];
    // Triangles wholly inside skip the clipper. The negated comparison also sends a NaN distance
    // to the clipper rather than accepting it as inside.
    bool inside = true;
    for (int v = 0; v < 3 && inside; ++v)
      for (int plane = 0; plane < 6; ++plane)
        if (!(PlaneDistance(poly[v].c, plane) >= 0)) {
          inside = false;
          break;
        }
    const int count = inside ? 3 : ClipPolygon(poly, 3, varyings, scratch);
    // Splits the clipped convex polygon into a fan around its first vertex: five vertices give
    // 0-1-2, 0-2-3 and 0-3-4. It relies on the clipper keeping the vertex order.
    for (int k = 1; k + 1 < count; ++k) {
      Triangle t;
      // A point with all four coordinates 0 passes every clip plane, yet the division by w needs w
      // above 0.
      if (!(poly[0].c.w > 0) || !(poly[k].c.w > 0) || !(poly[k + 1].c.w > 0)) continue;
      if (BuildTriangle(poly[0], poly[k], poly[k + 1], varyings, viewport, draw.state.cull, clipX0, clipY0,
                        clipX1, clipY1, t))
        triangles.push_back(t);
    }
  }
  if (triangles.empty()) return;
  const int width = target.Width();
  // Each worker goes through the triangles in mesh order for its own rows, so overlaps and
  // blending come out the same however the rows are split. The list and d are captured by
  // reference, so Run must not return before all rows are done.
  rows.Run(clipY1 - clipY0, [&](int r0, int r1) {
    // Kept per thread between draws and only ever grown, so most rows need no allocation.
    thread_local std::vector<Fragment> frags;
    thread_local std::vector<Vector4> shaded;
    if (frags.size() < static_cast<std::size_t>(width)) {
      frags.resize(static_cast<std::size_t>(width));
      shaded.resize(static_cast<std::size_t>(width));
    }
    // Run counts rows from 0, while the rasteriser wants target rows, hence the clipY0 offset.
    for (const Triangle& t : triangles) RasteriseRows(target, t, d, clipY0 + r0, clipY0 + r1, frags, shaded);
  });
}

void Rasteriser::Blit(RenderTexture& target, const SpanShader& shader, const RenderState& state,
                      RowWorkers& rows) {
  const int width = target.Width();
  // When the result simply replaces the target, the shader writes straight into the row and must
  // fill each pixel of it. Otherwise it writes to a buffer, because blending and masking still
  // need the old contents.
  const bool direct = state.blend == BlendMode::Off && state.colorMask == kWriteAll;
  const float invW = 1.0f / static_cast<float>(width), invH = 1.0f / static_cast<float>(target.Height());
  rows.Run(target.Height(), [&](int y0, int y1) {
    thread_local std::vector<Vector4> buffer;
    // The buffer may be longer than the row after a wider target; only the first width entries are
    // used.
    if (!direct && buffer.size() < static_cast<std::size_t>(width))
      buffer.resize(static_cast<std::size_t>(width));
    for (int y = y0; y < y1; ++y) {
      FragmentSpan span;
      span.y = y;
      span.x0 = 0;
      span.count = width;
      span.width = width;
      span.height = target.Height();
      span.invWidth = invW;
      span.invHeight = invH;
      Vector4* row = target.Row(y);
      if (direct) {
        shader(span, row);
        continue;
      }
      shader(span, buffer.data());
      for (int x = 0; x < width; ++x)
        WritePixel(row[x], buffer[static_cast<std::size_t>(x)], state.blend, state.colorMask);
    }
  });
}

void Rasteriser::Copy(const RenderTexture& source, RenderTexture& target, RowWorkers& rows) {
  // Copying a texture onto itself would change nothing, and memcpy doesn't allow overlapping
  // memory.
  if (&source == &target) return;
  const int width = target.Width();
  const bool same = source.Width() == width && source.Height() == target.Height();
  const float invW = 1.0f / static_cast<float>(width), invH = 1.0f / static_cast<float>(target.Height());
  // Between sizes, each destination column reads the same source column on every row.
  std::vector<int> columns;
  if (!same) {
    columns.resize(static_cast<std::size_t>(width));
    // Pixel centres are passed as fractions of the width: a target 2 wide asks for 0.25 and 0.75.
    for (int x = 0; x < width; ++x)
      columns[static_cast<std::size_t>(x)] = source.TexelX((static_cast<float>(x) + 0.5f) * invW);
  }
  rows.Run(target.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      Vector4* out = target.Row(y);
      if (same) {
        std::memcpy(out, source.Row(y), sizeof(Vector4) * static_cast<std::size_t>(width));
        continue;
      }
      // One source texel is taken for each target pixel, with no filtering between sizes.
      const Vector4* in = source.Row(source.TexelY((static_cast<float>(y) + 0.5f) * invH));
      const int* column = columns.data();
      for (int x = 0; x < width; ++x) out[x] = in[column[x]];
    }
  });
}

}  // namespace player
