// The screen materials other than bloom: blur, depth of field and clean alpha (formulas in
// DemoMaterials.h).
#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/render/DemoMaterials.h"

namespace demo {

using namespace player;

// With depth test and culling out of play each covered pixel is shaded, and the target's depth is
// left as it was. The function stays outside the unnamed namespace, so other source files can link
// to it.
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

namespace {

// One axis of a separable five-tap blur. The setup runs once and fixes the taps; the returned
// shader then handles each span, either tap by tap through uv or by mixing whole rows.
FragmentStage Blur(bool vertical) {
  return [vertical](const ShaderInputs& in) -> SpanShader {
    const RenderTexture* main = in.Texture("_MainTex");
    const Vector4 ts = in.Vector("_MainTex_TexelSize");
    // Tap spacing in texels: radius 2 with offset 0.1 gives 3. Keeping it from going negative also
    // makes offset[0] the lowest and offset[4] the highest, which the column bounds below rely on.
    // At 0 the taps coincide and the image is unchanged.
    const float d = std::max(0.0f, in.Float("_BlurRadius") + 10.0f * in.Float("_Offset"));
    const float du = vertical ? 0 : d * ts.x, dv = vertical ? d * ts.y : 0;
    // The weights add up to 1, so flat areas keep their brightness.
    static constexpr float kWeights[5] = {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f};
    const SpanShader generic = PerFragment([main, du, dv](const Fragment& f) {
      Vector4 sum{};
      for (int k = -2; k <= 2; ++k)
        sum = sum + main->Bilinear(f.uv.x + static_cast<float>(k) * du, f.uv.y + static_cast<float>(k) * dv) *
                        kWeights[k + 2];
      return sum;
    });
    // Between targets of one size the taps sit at the same texel offset and fraction for every
    // pixel: whole rows are mixed without per-tap addressing.
    int offset[5];
    float fraction[5];
    // Splits each tap into a whole texel and a fraction toward the next one. With d = 1.5, k = -1
    // lands at -1.5: offset -2, fraction 0.5. Floor, unlike truncation, keeps the fraction from
    // going negative.
    for (int k = -2; k <= 2; ++k) {
      const float at = static_cast<float>(k) * d;
      offset[k + 2] = RenderTexture::Floor(at);
      fraction[k + 2] = at - static_cast<float>(offset[k + 2]);
    }
    // Captures by value, since the offset and fraction arrays end with the enclosing call.
    return [=](const FragmentSpan& span, Vector4* out) {
      if (span.fragments || span.width != main->Width() || span.height != main->Height())
        return generic(span, out);
      const int w = main->Width(), h = main->Height();
      if (!vertical) {
        const Vector4* row = main->Row(span.y);
        // `at` maps a column to a valid index, so one body serves both the edges and the interior.
        auto pixel = [&](int x, auto at) {
          Vector4 sum{};
          for (int k = 0; k < 5; ++k) {
            const Vector4& a = row[at(x + offset[k])];
            const Vector4& b = row[at(x + offset[k] + 1)];
            sum = sum + (a + (b - a) * fraction[k]) * kWeights[k];
          }
          return sum;
        };
        auto clamped = [w](int x) { return RenderTexture::Clamp(x, w); };
        auto inside = [](int x) { return x; };
        // Columns whose taps all lie inside the row need no clamping.
        const int end = span.x0 + span.count;
        // The upper bound leaves room for the extra neighbour at offset + 1. For w = 640 and d =
        // 1.5 the outer offsets are -3 and 3, so a full row runs unclamped from 3 up to 636, and
        // column 635 reads 638 and 639. Bounding hi by lo keeps the three ranges in order when the
        // taps span more than the row.
        const int lo = std::clamp(-offset[0], span.x0, end), hi = std::clamp(w - 1 - offset[4], lo, end);
        for (int x = span.x0; x < lo; ++x) out[x - span.x0] = pixel(x, clamped);
        for (int x = lo; x < hi; ++x) out[x - span.x0] = pixel(x, inside);
        for (int x = hi; x < end; ++x) out[x - span.x0] = pixel(x, clamped);
        return;
      }
      const Vector4* r0[5];
      const Vector4* r1[5];
      // A span lies in one row, so clamping is needed only here, once per tap.
      for (int k = 0; k < 5; ++k) {
        r0[k] = main->Row(RenderTexture::Clamp(span.y + offset[k], h));
        r1[k] = main->Row(RenderTexture::Clamp(span.y + offset[k] + 1, h));
      }
      for (int i = 0; i < span.count; ++i) {
        const int x = span.x0 + i;
        Vector4 sum{};
        for (int k = 0; k < 5; ++k)
          sum = sum + (r0[k][x] + (r1[k][x] - r0[k][x]) * fraction[k]) * kWeights[k];
        out[i] = sum;
      }
    };
  };
}

}  // namespace

MaterialPtr MakeScreenBlurMaterial() {
  // A full blur needs both passes, the second reading the first's result.
  std::vector<ShaderPass> passes{BlitPass("Blur Horizontal", Blur(false)),
                                 BlitPass("Blur Vertical", Blur(true))};
  return std::make_shared<Material>("mat_screenBlur.mat",
                                    std::make_shared<Shader>("Hidden/ScreenBlur", passes));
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
      // Inverts the perspective depth: 0 gives n and 1 gives f. With n = 1 and f = 100, a depth of
      // 0.5 is only about 1.98 away.
      const float denominator = f + n - ndc * (f - n);
      const float eye = denominator != 0 ? 2 * n * f / denominator : f;
      // Blend weight, 0 at the focal distance: 5 units off with aperture 1 gives 0.5, and from 10
      // units on only the blurred image shows.
      const float coc = std::clamp(std::fabs(eye - focal) * aperture * 0.1f, 0.0f, 1.0f);
      const Vector4 a = sharp->Bilinear(fr.uv.x, fr.uv.y);
      const Vector4 b = blurred->Bilinear(fr.uv.x, fr.uv.y);
      return a + (b - a) * coc;
    });
  })};
  return std::make_shared<Material>("mat_depthField.mat",
                                    std::make_shared<Shader>("Hidden/DepthOfField", passes));
}

MaterialPtr MakeCleanAlphaMaterial() {
  ShaderPass pass = BlitPass("Clean Alpha", [](const ShaderInputs&) {
    return PerFragment([](const Fragment&) { return Vector4{0, 0, 0, 1}; });
  });
  // Only alpha is written, so the zeros in the colour never reach the target.
  pass.state.colorMask = kWriteA;
  pass.varyings = 0;
  pass.uvVarying = -1;
  return std::make_shared<Material>(
      "mat_screenCleanAlpha.mat",
      std::make_shared<Shader>("Hidden/CleanAlpha", std::vector<ShaderPass>{pass}));
}

}  // namespace demo
