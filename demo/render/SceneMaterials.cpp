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
    return PerFragment([c, l](const Fragment& f) {
      const Vector3 n = Normalized(Vector3{f.v[3], f.v[4], f.v[5]});
      const float shade = kAmbient + (1 - kAmbient) * std::max(0.0f, Dot(n, l));
      return Vector4{c.x * shade, c.y * shade, c.z * shade, 1};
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
    return PerFragment([=](const Fragment& f) {
      const Vector3 world{f.v[0], f.v[1], f.v[2]};
      // The scene point under this pixel, from the depth the opaque draw left.
      const float su = f.x / static_cast<float>(depth->Width()),
                  sv = f.y / static_cast<float>(depth->Height());
      const float sceneDepth = depth->DepthPoint(su, sv);
      const Vector3 ground = inv.MultiplyPoint({su * 2 - 1, sv * 2 - 1, sceneDepth});
      const float thickness = std::clamp(Length(ground - world), 0.0f, 2.0f);
      const float ripple = Wave(world.x * 6.0f + world.z * 2.0f) * strength * thickness;
      const Vector4 clip = vp * Vector4{ground.x + ripple, ground.y, ground.z + ripple * 0.5f, 1};
      Vector2 uv{su, sv};
      if (clip.w > 0) {
        const Vector2 bent{clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f};
        if (grab->Point(bent.x, bent.y).w == 0) uv = bent;  // refract only from under the water
      }
      const Vector4 seen = grab->Bilinear(uv.x, uv.y);
      const float k = std::clamp(0.25f + thickness * 0.35f, 0.0f, 0.85f) * tint.w;
      return Vector4{seen.x + (tint.x - seen.x) * k, seen.y + (tint.y - seen.y) * k,
                     seen.z + (tint.z - seen.z) * k, 1};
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
