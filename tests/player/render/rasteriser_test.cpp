// The rasteriser: the top-left fill rule (shared edges and the full-screen triangle cover each
// pixel once), perspective-correct interpolation against a ray-cast reference, homogeneous
// clipping, culling, depth and stencil.
#include <gtest/gtest.h>

#include <cmath>

#include "player/render/Rasteriser.h"

using namespace player;

namespace {

// Vertices given directly in device clip space; varyings 0, 1 carry the mesh uv.
RasterDraw Draw(const Mesh& mesh, RenderState state, SpanShader fragment) {
  RasterDraw d;
  d.mesh = &mesh;
  d.vertex = [](const VertexIn& v) {
    VertexOut o;
    o.clip = {v.position.x, v.position.y, v.position.z, 1};
    o.v[0] = v.uv.x;
    o.v[1] = v.uv.y;
    return o;
  };
  d.varyings = 2;
  d.uvVarying = 0;
  d.fragment = std::move(fragment);
  d.state = state;
  return d;
}

RenderState Additive() {
  RenderState s;
  s.blend = BlendMode::Additive;
  s.zTest = CompareFunction::Always;
  s.zWrite = false;
  s.cull = CullMode::Off;
  return s;
}

SpanShader One() {
  return PerFragment([](const Fragment&) { return Vector4{1, 0, 0, 0}; });
}

Mesh Quad(float x0, float y0, float x1, float y1) {
  Mesh m;
  m.positions = {{x0, y0, 0.5f}, {x1, y0, 0.5f}, {x1, y1, 0.5f}, {x0, y1, 0.5f}};
  m.subMeshes = {{0, 1, 2, 0, 2, 3}};
  return m;
}

}  // namespace

TEST(Rasteriser, SharedEdgesAndTheFullScreenTriangleCoverEachPixelOnce) {
  struct Case {
    const char* name;
    Mesh mesh;
  };
  Mesh fullScreen;
  fullScreen.positions = {{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}};
  fullScreen.subMeshes = {{0, 1, 2}};
  // A fan of six triangles around an off-centre point, all edges shared.
  Mesh fan;
  fan.positions = {{0.13f, -0.21f, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    const float a = static_cast<float>(i) * 1.04719755f + 0.3f;
    fan.positions.push_back({std::cos(a) * 0.9f, std::sin(a) * 0.8f, 0.5f});
  }
  fan.subMeshes = {{}};
  for (std::uint32_t i = 0; i < 6; ++i) {
    fan.subMeshes[0].push_back(0);
    fan.subMeshes[0].push_back(1 + i);
    fan.subMeshes[0].push_back(1 + (i + 1) % 6);
  }
  const Case cases[] = {
      {"full-screen triangle", fullScreen},
      // Edges on exact pixel centres (17 x 13 target: centres at odd multiples of 1/17 in ndc).
      {"quad on pixel centres", Quad(-1 + 3.0f / 17, -1 + 3.0f / 13, 1 - 5.0f / 17, 1 - 1.0f / 13)},
      {"quad at fractions", Quad(-0.61f, -0.37f, 0.83f, 0.71f)},
      {"fan", fan},
  };
  for (const Case& c : cases) {
    RenderTexture target("t", {17, 13, 0, FilterMode::Point});
    RowWorkers rows(1);
    Rasteriser::Draw(target, {0, 0, 17, 13}, Draw(c.mesh, Additive(), One()), rows);
    int covered = 0;
    for (const Vector4& p : target.Pixels()) {
      EXPECT_TRUE(p.x == 0 || p.x == 1) << c.name << ": a pixel was drawn " << p.x << " times";
      covered += p.x == 1;
    }
    if (std::string(c.name) == "full-screen triangle") EXPECT_EQ(covered, 17 * 13);
    EXPECT_GT(covered, 0) << c.name;
  }
}

TEST(Rasteriser, AnEdgeThroughPixelCentresBelongsToTheLeftAndTopEdgesOnly) {
  // A 4 x 4 target; the quad spans pixel centres 0.5 .. 2.5 exactly on both axes: the left and
  // bottom... in y-up terms the rule keeps left and top edges, so columns 0, 1 and rows 1, 2.
  RenderTexture target("t", {4, 4, 0, FilterMode::Point});
  RowWorkers rows(1);
  const float lo = -1 + 0.5f / 2, hi = -1 + 2.5f / 2;  // centres 0.5 and 2.5 in pixels
  Rasteriser::Draw(target, {0, 0, 4, 4}, Draw(Quad(lo, lo, hi, hi), Additive(), One()), rows);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool inside = (x == 0 || x == 1) && (y == 1 || y == 2);
      EXPECT_EQ(target.At(x, y).x, inside ? 1 : 0) << x << "," << y;
    }
}

TEST(Rasteriser, InterpolatesPerspectiveCorrectlyAndClipsAtTheNearPlane) {
  // A floor plane y = -1 seen by a camera at the origin looking down -z; uv = (x, z) of the
  // world point. Clip space is given by a device projection (depth 0..1).
  const float n = 0.5f, f = 20;
  const Matrix4x4 p = Matrix4x4::Perspective(90, 1, n, f);
  Mesh floor;
  // It reaches behind the camera (z = +4): the near plane must clip it.
  floor.positions = {{-6, -1, 4}, {6, -1, 4}, {6, -1, -16}, {-6, -1, -16}};
  floor.uvs = {{-6, 4}, {6, 4}, {6, -16}, {-6, -16}};
  floor.subMeshes = {{0, 1, 2, 0, 2, 3}};
  RasterDraw d;
  d.mesh = &floor;
  const Matrix4x4 device = [&] {
    Matrix4x4 r = Matrix4x4::Identity();
    r.m[2][2] = 0.5f;
    r.m[2][3] = 0.5f;
    return r * p;
  }();
  d.vertex = [device](const VertexIn& v) {
    VertexOut o;
    o.clip = device * Vector4{v.position.x, v.position.y, v.position.z, 1};
    o.v[0] = v.uv.x;
    o.v[1] = v.uv.y;
    return o;
  };
  d.varyings = 2;
  d.uvVarying = 0;
  d.state.cull = CullMode::Off;
  d.fragment = PerFragment([](const Fragment& fr) { return Vector4{fr.uv.x, fr.uv.y, fr.depth, 1}; });
  const int size = 32;
  RenderTexture target("t", {size, size, 24, FilterMode::Point});
  RowWorkers rows(1);
  Rasteriser::Draw(target, {0, 0, size, size}, d, rows);
  int checked = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The ray through the pixel centre: direction (ndcX, ndcY, -1) for a 90 degree view.
      const double ndcX = (x + 0.5) / size * 2 - 1, ndcY = (y + 0.5) / size * 2 - 1;
      const Vector4 got = target.At(x, y);
      if (ndcY >= 0) {
        EXPECT_EQ(got.w, 0) << "above the horizon nothing is drawn: " << x << "," << y;
        continue;
      }
      const double t = 1.0 / -ndcY;  // the ray meets y = -1
      const double wx = ndcX * t, wz = -t;
      if (t < n || t > f || std::fabs(wx) > 6 || wz < -16) continue;
      ASSERT_EQ(got.w, 1) << x << "," << y;
      EXPECT_NEAR(got.x, wx, 1e-3 * t) << x << "," << y;
      EXPECT_NEAR(got.y, wz, 1e-3 * t) << x << "," << y;
      const double ndcZ = ((f + n) / (n - f) * wz + 2 * f * n / (n - f)) / -wz;
      // Vertices are snapped to 1/256 pixel: near the horizon depth changes fast across a pixel.
      EXPECT_NEAR(got.z, 0.5 * ndcZ + 0.5, 1e-4) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 300);
}

TEST(Rasteriser, CullsByWindingAndSkipsTrianglesBehindTheEye) {
  Mesh ccw;
  ccw.positions = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {0, 1, 0.5f}};
  ccw.subMeshes = {{0, 1, 2}};
  Mesh cw = ccw;
  cw.subMeshes = {{0, 2, 1}};
  struct Case {
    const Mesh* mesh;
    CullMode cull;
    bool drawn;
  };
  const Case cases[] = {{&ccw, CullMode::Back, true},
                        {&cw, CullMode::Back, false},
                        {&ccw, CullMode::Front, false},
                        {&cw, CullMode::Front, true},
                        {&cw, CullMode::Off, true}};
  for (const Case& c : cases) {
    RenderTexture target("t", {8, 8, 0, FilterMode::Point});
    RowWorkers rows(1);
    RenderState s = Additive();
    s.cull = c.cull;
    Rasteriser::Draw(target, {0, 0, 8, 8}, Draw(*c.mesh, s, One()), rows);
    EXPECT_EQ(target.At(4, 3).x, c.drawn ? 1 : 0);
  }
  // w < 0 everywhere: behind the eye, nothing is drawn and nothing breaks.
  RasterDraw behind = Draw(ccw, Additive(), One());
  behind.vertex = [](const VertexIn& v) {
    VertexOut o;
    o.clip = {v.position.x, v.position.y, 0.5f, -1};
    return o;
  };
  RenderTexture target("t", {8, 8, 0, FilterMode::Point});
  RowWorkers rows(1);
  Rasteriser::Draw(target, {0, 0, 8, 8}, behind, rows);
  for (const Vector4& p : target.Pixels()) EXPECT_EQ(p.x, 0);
}

TEST(Rasteriser, DepthAndStencilFollowTheRenderState) {
  struct Case {
    const char* name;
    CompareFunction zTest;
    bool zWrite;
    StencilState stencil;
    float expectColour;  // red after drawing the far quad (0.8) over the near one (0.3)
    float expectDepth;
    int expectStencil;
  };
  auto stencil = [](CompareFunction compare, StencilOp pass, StencilOp fail, StencilOp zFail, int ref) {
    StencilState s;
    s.enabled = true;
    s.reference = static_cast<std::uint8_t>(ref);
    s.compare = compare;
    s.pass = pass;
    s.fail = fail;
    s.depthFail = zFail;
    return s;
  };
  const Case cases[] = {
      {"less-equal hides the far quad", CompareFunction::LessEqual, true, {}, 1, 0.3f, 0},
      {"greater lets the far quad through", CompareFunction::Greater, true, {}, 2, 0.8f, 0},
      {"greater without depth write", CompareFunction::Greater, false, {}, 2, 0.3f, 0},
      {"depth fail replaces the stencil", CompareFunction::Less, true,
       stencil(CompareFunction::Always, StencilOp::Keep, StencilOp::Keep, StencilOp::Replace, 7), 1, 0.3f, 7},
      {"stencil fail keeps colour and depth", CompareFunction::Always, true,
       stencil(CompareFunction::Equal, StencilOp::Keep, StencilOp::IncrementSaturate, StencilOp::Keep, 9), 1,
       0.3f, 1},
      {"stencil pass inverts", CompareFunction::Always, true,
       stencil(CompareFunction::Always, StencilOp::Invert, StencilOp::Keep, StencilOp::Keep, 0), 2, 0.8f,
       255},
  };
  for (const Case& c : cases) {
    RenderTexture target("t", {6, 6, 24, FilterMode::Point});
    RowWorkers rows(1);
    RenderState near;
    near.cull = CullMode::Off;
    Mesh nearQuad = Quad(-1, -1, 1, 1);
    for (auto& p : nearQuad.positions) p.z = 0.3f;
    Rasteriser::Draw(target, {0, 0, 6, 6}, Draw(nearQuad, near, PerFragment([](const Fragment&) {
                                                  return Vector4{1, 0, 0, 1};
                                                })),
                     rows);
    RenderState far;
    far.cull = CullMode::Off;
    far.zTest = c.zTest;
    far.zWrite = c.zWrite;
    far.stencil = c.stencil;
    Mesh farQuad = Quad(-1, -1, 1, 1);
    for (auto& p : farQuad.positions) p.z = 0.8f;
    Rasteriser::Draw(target, {0, 0, 6, 6}, Draw(farQuad, far, PerFragment([](const Fragment&) {
                                                  return Vector4{2, 0, 0, 1};
                                                })),
                     rows);
    EXPECT_EQ(target.At(2, 2).x, c.expectColour) << c.name;
    EXPECT_FLOAT_EQ(target.DepthRow(2)[2], c.expectDepth) << c.name;
    EXPECT_EQ(target.StencilRow(2)[2], c.expectStencil) << c.name;
  }
}
