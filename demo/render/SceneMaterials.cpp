// The scene's materials: lit, emissive and shallow water.
//   lit:      colour * (kAmbient + (1 - kAmbient) * max(0, n . L)), alpha 1, L = "_LightDirection"
//             (toward the light, unit length), n the interpolated world normal normalised
//   emissive: "_Color" as it is (values above 1 glow under bloom)
//   water 0:  alpha 0 where the surface covers the image (colour mask A, depth test, no write)
//   water 1:  the refracted image: the world point under the surface, displaced along x and z by
//             a ripple (a parabolic wave), is projected by "MatrixVP" to a grab uv; where the grab's alpha
//             there is 0 (water) that sample is used, else the unrefracted one; then tinted toward
//             "_Color" by the water's thickness, the distance to the ground found by unprojecting
//             the scene depth through "MatrixInvVP".
#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/render/DemoMaterials.h"

namespace demo {

using namespace player;

namespace {

// A sine-like wave of period 2 pi (a parabola per half period), cheap enough per pixel.
float Wave(float x) {
  float t = x * 0.15915494f;                                // periods
  t -= static_cast<float>(RenderTexture::Floor(t + 0.5f));  // -0.5 .. 0.5
  return 8.0f * t * (1.0f - 2.0f * std::fabs(t));
}

// The water's thickness at a fragment and the grab uv its refraction bends to (used where w > 0).
struct Bend {
  float thickness, u, v, w;
};

// The refraction of the water fragment at `world` over the scene depth under it. `c` and `r` are
// the parts of the unprojection inv * (su * 2 - 1, sv * 2 - 1, depth, 1) that depend on the
// column (inv's first column times su * 2 - 1) and on the row (its second times sv * 2 - 1) alone.
[[gnu::always_inline]] inline void Refract(const Matrix4x4& inv, const Matrix4x4& vp, float strength,
                                           const Vector3& world, float sceneDepth, const Vector4& c,
                                           const Vector4& r, Bend& out) {
  // inv.MultiplyPoint, term by term in its order.
  const float hx = c.x + r.x + inv.m[0][2] * sceneDepth + inv.m[0][3];
  const float hy = c.y + r.y + inv.m[1][2] * sceneDepth + inv.m[1][3];
  const float hz = c.z + r.z + inv.m[2][2] * sceneDepth + inv.m[2][3];
  const float hw = c.w + r.w + inv.m[3][2] * sceneDepth + inv.m[3][3];
  const float q = hw != 0 ? 1.0f / hw : 1.0f;
  const float gx = hx * q, gy = hy * q, gz = hz * q;
  const float dx = gx - world.x, dy = gy - world.y, dz = gz - world.z;
  const float thickness = std::min(std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.0f), 2.0f);
  const float ripple = Wave(world.x * 6.0f + world.z * 2.0f) * strength * thickness;
  // vp * (the displaced ground point, 1); clip z is not needed.
  const float px = gx + ripple, py = gy, pz = gz + ripple * 0.5f;
  const float cx = vp.m[0][0] * px + vp.m[0][1] * py + vp.m[0][2] * pz + vp.m[0][3] * 1.0f;
  const float cy = vp.m[1][0] * px + vp.m[1][1] * py + vp.m[1][2] * pz + vp.m[1][3] * 1.0f;
  const float cw = vp.m[3][0] * px + vp.m[3][1] * py + vp.m[3][2] * pz + vp.m[3][3] * 1.0f;
  out.thickness = thickness;
  out.u = cx / cw * 0.5f + 0.5f;
  out.v = cy / cw * 0.5f + 0.5f;
  out.w = cw;
}

// A column of the water's depth texture: its uv, its texel and the column's unprojection term.
struct WaterColumn {
  float su;
  int tx;
  Vector4 c;
};

// Refract over the drawn fragments of one row (depth row `depthRow`, row term `r`), into `out`.
void RefractSpan(const Matrix4x4 inv, const Matrix4x4 vp, float strength, const Fragment* fragments,
                 int count, const WaterColumn* table, const float* depthRow, Vector4 r,
                 Bend* __restrict out) {
  // `out` is the caller's scratch (restrict: no store of the loop reaches what it reads), so
  // clang vectorises the loop.
  for (int i = 0; i < count; ++i) {
    const Fragment& f = fragments[i];
    const WaterColumn& c = table[static_cast<int>(f.x)];
    Refract(inv, vp, strength, {f.v[0], f.v[1], f.v[2]}, depthRow[c.tx], c.c, r, out[i]);
  }
}

// The lit kernel at one fragment: Normalized and Dot written out, in their order.
[[gnu::always_inline]] inline void Light(const Vector4& c, const Vector3& l, const Fragment& f,
                                         Vector4& out) {
  const float x = f.v[3], y = f.v[4], z = f.v[5];
  const float length = std::sqrt(x * x + y * y + z * z);
  float nx = 0, ny = 0, nz = 0;
  if (length > 0) {
    const float inverse = 1.0f / length;
    nx = x * inverse;
    ny = y * inverse;
    nz = z * inverse;
  }
  const float shade = kAmbient + (1 - kAmbient) * std::max(0.0f, nx * l.x + ny * l.y + nz * l.z);
  out = {c.x * shade, c.y * shade, c.z * shade, 1};
}

void LightSpan(const Vector4 c, const Vector3 l, const Fragment* fragments, int count,
               Vector4* __restrict out) {
  // `out` is the rasteriser's shading buffer, apart from the fragments.
  for (int i = 0; i < count; ++i) Light(c, l, fragments[i], out[i]);
}

ShaderPass ForwardPass(const std::string& name, FragmentStage fragment) {
  ShaderPass pass;
  pass.name = name;
  pass.tags = {{"LightMode", "Forward"}};
  pass.fragment = std::move(fragment);
  return pass;
}

}  // namespace

MaterialPtr MakeLitMaterial(const std::string& name, Vector4 colour) {
  ShaderPass pass = ForwardPass("Lit", [](const ShaderInputs& in) {
    const Vector4 c = in.Vector("_Color");
    const Vector4 l4 = in.Vector("_LightDirection");
    const Vector3 l{l4.x, l4.y, l4.z};
    const SpanShader generic = PerFragment([c, l](const Fragment& f) {
      Vector4 out;
      Light(c, l, f, out);
      return out;
    });
    return SpanShader([c, l, generic](const FragmentSpan& span, Vector4* out) {
      if (!span.fragments) return generic(span, out);
      LightSpan(c, l, span.fragments, span.count, out);
    });
  });
  pass.varyings = 6;  // world position and normal; no uv
  pass.uvVarying = -1;
  auto material =
      std::make_shared<Material>(name, std::make_shared<Shader>("Demo/Lit", std::vector<ShaderPass>{pass}));
  material->SetVector("_Color", colour);
  return material;
}

MaterialPtr MakeEmissiveMaterial(const std::string& name, Vector4 colour) {
  ShaderPass pass = ForwardPass("Emissive", [](const ShaderInputs& in) {
    const Vector4 c = in.Vector("_Color");
    return PerFragment([c](const Fragment&) { return c; });
  });
  auto material = std::make_shared<Material>(
      name, std::make_shared<Shader>("Demo/Emissive", std::vector<ShaderPass>{pass}));
  material->SetVector("_Color", colour);
  return material;
}

MaterialPtr MakeWaterMaterial() {
  ShaderPass mask;
  mask.name = "Refraction Mask";
  mask.tags = {{"LightMode", "RefractionMask"}};
  mask.state.zWrite = false;
  mask.state.colorMask = kWriteA;
  mask.fragment = [](const ShaderInputs&) { return PerFragment([](const Fragment&) { return Vector4{}; }); };

  ShaderPass surface = ForwardPass("Shallow Water", [](const ShaderInputs& in) {
    const RenderTexture* grab = in.Texture("_GrabPassTexture");
    const RenderTexture* depth = in.Texture("_CameraDepthTexture");
    const Matrix4x4 vp = in.Matrix("MatrixVP"), inv = in.Matrix("MatrixInvVP");
    const Vector4 tint = in.Vector("_Color");
    const float strength = in.Float("_Refraction");
    auto colour = [=](const Bend& b, float su, float sv) {
      Vector2 uv{su, sv};
      if (b.w > 0 && grab->Point(b.u, b.v).w == 0) uv = {b.u, b.v};  // refract only from under the water
      const Vector4 seen = grab->Bilinear(uv.x, uv.y);
      const float k = std::clamp(0.25f + b.thickness * 0.35f, 0.0f, 0.85f) * tint.w;
      return Vector4{seen.x + (tint.x - seen.x) * k, seen.y + (tint.y - seen.y) * k,
                     seen.z + (tint.z - seen.z) * k, 1};
    };
    auto column = [=](float su) {
      const float a = su * 2 - 1;
      return Vector4{inv.m[0][0] * a, inv.m[1][0] * a, inv.m[2][0] * a, inv.m[3][0] * a};
    };
    auto row = [=](float sv) {
      const float b = sv * 2 - 1;
      return Vector4{inv.m[0][1] * b, inv.m[1][1] * b, inv.m[2][1] * b, inv.m[3][1] * b};
    };
    auto single = [=](const Fragment& f) {
      const float su = f.x / static_cast<float>(depth->Width()),
                  sv = f.y / static_cast<float>(depth->Height());
      // The scene point under this pixel, from the depth the opaque draw left.
      const float sceneDepth = depth->DepthPoint(su, sv);
      Bend b;
      Refract(inv, vp, strength, {f.v[0], f.v[1], f.v[2]}, sceneDepth, column(su), row(sv), b);
      return colour(b, su, sv);
    };
    // Drawn fragments sit at pixel centres of the depth texture's size: their columns' uv, texel
    // and unprojection terms come from a table made once per draw, the row's once per span. The
    // refraction runs over the whole span first (a loop of plain arithmetic), then the taps.
    std::vector<WaterColumn> columns(static_cast<std::size_t>(std::max(0, depth->Width())));
    for (std::size_t x = 0; x < columns.size(); ++x) {
      const float su = (static_cast<float>(x) + 0.5f) / static_cast<float>(depth->Width());
      columns[x] = {su, depth->TexelX(su), column(su)};
    }
    const SpanShader generic = PerFragment(single);
    return SpanShader([=, columns = std::move(columns)](const FragmentSpan& span, Vector4* out) {
      if (!span.fragments || span.width != depth->Width() || span.height != depth->Height() ||
          !depth->HasDepth())
        return generic(span, out);
      const float sv = span.fragments[0].y / static_cast<float>(depth->Height());
      const float* depthRow = depth->DepthRow(depth->TexelY(sv));
      const Vector4 r = row(sv);
      thread_local std::vector<Bend> bends;
      if (bends.size() < static_cast<std::size_t>(span.count))
        bends.resize(static_cast<std::size_t>(span.count));
      RefractSpan(inv, vp, strength, span.fragments, span.count, columns.data(), depthRow, r, bends.data());
      for (int i = 0; i < span.count; ++i)
        out[i] = colour(bends[static_cast<std::size_t>(i)],
                        columns[static_cast<std::size_t>(span.fragments[i].x)].su, sv);
    });
  });
  surface.varyings = 3;  // the world position alone
  surface.uvVarying = -1;
  mask.varyings = 0;
  mask.uvVarying = -1;
  auto shader = std::make_shared<Shader>("Demo/ShallowWater", std::vector<ShaderPass>{mask, surface}, 3000);
  auto material = std::make_shared<Material>("mat_shallowWater", shader);
  material->SetVector("_Color", {0.10f, 0.45f, 0.55f, 1});
  material->SetFloat("_Refraction", 0.04f);
  return material;
}

}  // namespace demo
