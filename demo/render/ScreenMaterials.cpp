// The screen materials other than bloom: blur, depth of field and clean alpha (formulas in
// DemoMaterials.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/render/DemoMaterials.h"

namespace demo {

using namespace player;

namespace {

ShaderPass BlitPass(const std::string& name, FragmentStage fragment) {
  ShaderPass pass;
  pass.name = name;
  pass.tags = {{"LightMode", "Blit"}};
  pass.state.zWrite = false;
  pass.state.zTest = CompareFunction::Always;
  pass.state.cull = CullMode::Off;
  pass.fragment = std::move(fragment);
  return pass;
}

FragmentStage Blur(bool vertical) {
  return [vertical](const ShaderInputs& in) {
    const RenderTexture* main = in.Texture("_MainTex");
    const Vector4 ts = in.Vector("_MainTex_TexelSize");
    const float d = std::max(0.0f, in.Float("_BlurRadius") + 10.0f * in.Float("_Offset"));
    const float du = vertical ? 0 : d * ts.x, dv = vertical ? d * ts.y : 0;
    return PerFragment([main, du, dv](const Fragment& f) {
      constexpr float kWeights[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};
      Vector4 sum{};
      for (int k = -2; k <= 2; ++k)
        sum = sum + main->Bilinear(f.uv.x + static_cast<float>(k) * du, f.uv.y + static_cast<float>(k) * dv) *
                        kWeights[k + 2];
      return sum;
    });
  };
}

}  // namespace

MaterialPtr MakeScreenBlurMaterial() {
  std::vector<ShaderPass> passes{BlitPass("Blur Horizontal", Blur(false)), BlitPass("Blur Vertical", Blur(true))};
  return std::make_shared<Material>("mat_screenBlur.mat", std::make_shared<Shader>("Hidden/ScreenBlur", passes));
}

MaterialPtr MakeDepthFieldMaterial() {
  std::vector<ShaderPass> passes{BlitPass("Depth Of Field", [](const ShaderInputs& in) {
    const RenderTexture* sharp = in.Texture("_MainTex");
    const RenderTexture* blurred = in.Texture("_BlurTex");
    const RenderTexture* depth = in.Texture("_CameraDepthTexture");
    const Vector4 params = in.Vector("_ProjectionParams");
    const float n = params.y, f = params.z;
    const float focal = in.Float("_DepthFar"), aperture = in.Float("_DepthAperture");
    return PerFragment([=](const Fragment& fr) {
      const float d = depth->DepthPoint(fr.uv.x, fr.uv.y);
      const float ndc = 2 * d - 1;
      const float denominator = f + n - ndc * (f - n);
      const float eye = denominator != 0 ? 2 * n * f / denominator : f;
      const float coc = std::clamp(std::fabs(eye - focal) * aperture * 0.1f, 0.0f, 1.0f);
      const Vector4 a = sharp->Bilinear(fr.uv.x, fr.uv.y);
      const Vector4 b = blurred->Bilinear(fr.uv.x, fr.uv.y);
      return a + (b - a) * coc;
    });
  })};
  return std::make_shared<Material>("mat_depthField.mat", std::make_shared<Shader>("Hidden/DepthOfField", passes));
}

MaterialPtr MakeCleanAlphaMaterial() {
  ShaderPass pass = BlitPass("Clean Alpha", [](const ShaderInputs&) {
    return PerFragment([](const Fragment&) { return Vector4{0, 0, 0, 1}; });
  });
  pass.state.colorMask = kWriteA;
  pass.varyings = 0;
  pass.uvVarying = -1;
  return std::make_shared<Material>("mat_screenCleanAlpha.mat",
                                    std::make_shared<Shader>("Hidden/CleanAlpha", std::vector<ShaderPass>{pass}));
}

}  // namespace demo
