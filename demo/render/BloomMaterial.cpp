// "mat_screenBloom.mat". With main = "_MainTex", ts its texel size, B(u, v) a bilinear tap of it,
// base = "_BaseTex" at the pixel (point), s = "_SampleScale":
//   SoftKnee(c): br = max(r, g, b); q = "_Curve".z * clamp(br - "_Curve".x, 0, "_Curve".y)^2;
//                c.rgb * max(q, br - "_Threshold") / max(br, 1e-5), alpha 1
//   pass 0: SoftKnee(main at uv + ts * "_PrefilterOffs")
//   pass 1: SoftKnee(per-channel median of the taps at uv and uv +- one texel in x and in y,
//           all moved by ts * "_PrefilterOffs")
//   pass 2, 4: (1/4) sum over dx, dy in {-1, 1} of B(uv + ts * (dx, dy))
//   pass 3: the same four taps weighted by 1 / (1 + max(r, g, b)) each, normalised
//   pass 5: base + Box(uv),  Box = (1/4) sum over dx, dy in {-1, 1} of B(uv + ts * s/2 * (dx, dy))
//   pass 6: base + Tent(uv), Tent = sum over i, j in {-1, 0, 1} of w_i w_j B(uv + ts * s * (i, j)),
//           w = (1, 2, 1) / 4
//   pass 7: rgb = base.rgb + "_Intensity" * Box(uv), alpha = base.alpha
//   pass 8: rgb = base.rgb + "_Intensity" * Tent(uv), alpha = base.alpha
//   pass 9: (main.rgb, 1), the image copied with a clean alpha
// Box and Tent are separable: per output row the vertical part is mixed once for the whole row.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "demo/render/DemoMaterials.h"

namespace demo {

using namespace player;

namespace {

struct Values {
  const RenderTexture* main;
  const RenderTexture* base;
  Vector4 ts;
  float threshold;
  Vector4 curve;
  float offs;
  float scale;
  float intensity;
};

Values Read(const ShaderInputs& in) {
  return {in.Texture("_MainTex"),   in.Texture("_BaseTex"), in.Vector("_MainTex_TexelSize"),
          in.Float("_Threshold"),   in.Vector("_Curve"),    in.Float("_PrefilterOffs"),
          in.Float("_SampleScale"), in.Float("_Intensity")};
}

Vector4 SoftKnee(Vector4 c, const Values& v) {
  const float br = std::max(c.x, std::max(c.y, c.z));
  float rq = std::clamp(br - v.curve.x, 0.0f, v.curve.y);
  rq = v.curve.z * rq * rq;
  const float m = std::max(rq, br - v.threshold) / std::max(br, 1e-5f);
  return {c.x * m, c.y * m, c.z * m, 1};
}

Vector4 Tap(const RenderTexture& t, float u, float v, bool exact) {
  return exact ? t.Point(u, v) : t.Bilinear(u, v);
}

// The middle of five values in each channel, by a sorting network of nine compare-exchanges.
Vector4 Median5(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, const Vector4& e) {
  Vector4 x[5] = {a, b, c, d, e};
  auto exchange = [&x](int i, int j) {
    const Vector4 p = x[i], q = x[j];
    x[i] = {std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z), std::min(p.w, q.w)};
    x[j] = {std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z), std::max(p.w, q.w)};
  };
  exchange(0, 1);
  exchange(3, 4);
  exchange(2, 4);
  exchange(2, 3);
  exchange(0, 3);
  exchange(0, 2);
  exchange(1, 4);
  exchange(1, 3);
  exchange(1, 2);
  return x[2];
}

float Luma(Vector4 c) {
  return std::max(c.x, std::max(c.y, c.z));
}

// The vertical part of taps at rows v + k * step (k = -1, 0, 1 for a tent; -1, 1 for a box),
// weighted, for every column of `t`: out[x] = sum_k w_k * lerp(row0_k[x], row1_k[x], f_k).
void MixRows(const RenderTexture& t, float v, float step, const float* ks, const float* ws, int n,
             std::vector<Vector4>& out) {
  const int w = t.Width(), h = t.Height();
  out.resize(static_cast<std::size_t>(w));
  std::fill(out.begin(), out.end(), Vector4{});
  for (int k = 0; k < n; ++k) {
    const float y = (v + ks[k] * step) * static_cast<float>(h) - 0.5f;
    const float fy0 = static_cast<float>(RenderTexture::Floor(y));
    const float f = y - fy0;
    const int y0 = std::clamp(static_cast<int>(fy0), 0, h - 1),
              y1 = std::clamp(static_cast<int>(fy0) + 1, 0, h - 1);
    const Vector4* r0 = t.Row(y0);
    const Vector4* r1 = t.Row(y1);
    for (int x = 0; x < w; ++x)
      out[static_cast<std::size_t>(x)] =
          out[static_cast<std::size_t>(x)] + (r0[x] + (r1[x] - r0[x]) * f) * ws[k];
  }
}

// The horizontal part: sum_k w_k * (the mixed row read bilinearly at u + k * step).
Vector4 MixColumns(const std::vector<Vector4>& row, float u, float step, const float* ks, const float* ws,
                   int n) {
  const int w = static_cast<int>(row.size());
  Vector4 sum{};
  for (int k = 0; k < n; ++k) {
    const float x = (u + ks[k] * step) * static_cast<float>(w) - 0.5f;
    const float fx0 = static_cast<float>(RenderTexture::Floor(x));
    const float f = x - fx0;
    const int x0 = std::clamp(static_cast<int>(fx0), 0, w - 1),
              x1 = std::clamp(static_cast<int>(fx0) + 1, 0, w - 1);
    const Vector4& a = row[static_cast<std::size_t>(x0)];
    const Vector4& b = row[static_cast<std::size_t>(x1)];
    sum = sum + (a + (b - a) * f) * ws[k];
  }
  return sum;
}

constexpr float kTentK[3] = {-1, 0, 1};
constexpr float kTentW[3] = {0.25f, 0.5f, 0.25f};
constexpr float kBoxK[2] = {-1, 1};
constexpr float kBoxW[2] = {0.5f, 0.5f};

enum class Output { Plain, AddBase, Combine };

// The horizontal part as a table: for each destination column, the weights of the consecutive
// source columns its taps touch (horizontal positions do not change from row to row).
struct ColumnTable {
  static constexpr int kSpan = 8;
  std::once_flag built;
  bool usable = false;
  std::vector<int> first;
  std::vector<int> count;  // source columns with a weight, at most kSpan
  std::vector<std::array<float, kSpan>> weights;

  void Build(int width, int sourceWidth, float stepU, const float* ks, const float* ws, int n) {
    first.assign(static_cast<std::size_t>(width), 0);
    count.assign(static_cast<std::size_t>(width), 0);
    weights.assign(static_cast<std::size_t>(width), {});
    for (int x = 0; x < width; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
      int lo = sourceWidth, hi = -1;
      int i0[8], i1[8];
      float f[8];
      for (int k = 0; k < n; ++k) {
        const float pos = (u + ks[k] * stepU) * static_cast<float>(sourceWidth) - 0.5f;
        const int i = RenderTexture::Floor(pos);
        f[k] = pos - static_cast<float>(i);
        i0[k] = RenderTexture::Clamp(i, sourceWidth);
        i1[k] = RenderTexture::Clamp(i + 1, sourceWidth);
        lo = std::min(lo, i0[k]);
        hi = std::max(hi, i1[k]);
      }
      if (hi - lo + 1 > kSpan) return;  // taps too far apart: per-pixel taps instead
      first[static_cast<std::size_t>(x)] = lo;
      count[static_cast<std::size_t>(x)] = hi - lo + 1;
      auto& w = weights[static_cast<std::size_t>(x)];
      for (int k = 0; k < n; ++k) {
        w[static_cast<std::size_t>(i0[k] - lo)] += ws[k] * (1 - f[k]);
        w[static_cast<std::size_t>(i1[k] - lo)] += ws[k] * f[k];
      }
    }
    usable = true;
  }
};

// A separable filter of bilinear taps at uv + (i * stepU, j * stepV), i and j over `ks` with
// weights `ws`, over whole rows; then the output rule.
SpanShader SeparableKernel(const Values& v, const float* ks, const float* ws, int n, float stepU, float stepV,
                           Output output) {
  auto table = std::make_shared<ColumnTable>();
  return [v, ks, ws, n, stepU, stepV, output, table](const FragmentSpan& span, Vector4* out) {
    thread_local std::vector<Vector4> mixed;
    auto combine = [&](const Vector4& base, const Vector4& glow) {
      if (output == Output::Plain) return glow;
      if (output == Output::AddBase) return base + glow;
      return Vector4{base.x + v.intensity * glow.x, base.y + v.intensity * glow.y,
                     base.z + v.intensity * glow.z, base.w};
    };
    if (span.fragments) {
      for (int i = 0; i < span.count; ++i) {
        const Fragment& f = span.fragments[i];
        MixRows(*v.main, f.uv.y, stepV, ks, ws, n, mixed);
        const Vector4 base = output == Output::Plain ? Vector4{} : v.base->Point(f.uv.x, f.uv.y);
        out[i] = combine(base, MixColumns(mixed, f.uv.x, stepU, ks, ws, n));
      }
      return;
    }
    std::call_once(table->built, [&] { table->Build(span.width, v.main->Width(), stepU, ks, ws, n); });
    const float rowV = (static_cast<float>(span.y) + 0.5f) * span.invHeight;
    MixRows(*v.main, rowV, stepV, ks, ws, n, mixed);
    const bool sameBase =
        output != Output::Plain && v.base->Width() == span.width && v.base->Height() == span.height;
    const Vector4* baseRow = sameBase ? v.base->Row(span.y) : nullptr;
    for (int i = 0; i < span.count; ++i) {
      const int x = span.x0 + i;
      const float u = (static_cast<float>(x) + 0.5f) * span.invWidth;
      Vector4 glow{};
      if (table->usable) {
        const auto& w = table->weights[static_cast<std::size_t>(x)];
        const Vector4* src = mixed.data() + table->first[static_cast<std::size_t>(x)];
        const int count = table->count[static_cast<std::size_t>(x)];
        for (int k = 0; k < count; ++k) glow = glow + src[k] * w[static_cast<std::size_t>(k)];
      } else {
        glow = MixColumns(mixed, u, stepU, ks, ws, n);
      }
      const Vector4 base =
          output == Output::Plain ? Vector4{} : (baseRow ? baseRow[x] : v.base->Point(u, rowV));
      out[i] = combine(base, glow);
    }
  };
}

// Where a bilinear tap at a coordinate reads: the two texels and the fraction between them, as
// RenderTexture::Bilinear computes them along one axis.
struct TapAxis {
  int i0, i1;
  float f;
};

TapAxis Axis(float coordinate, int size) {
  const float p = coordinate * static_cast<float>(size) - 0.5f;
  const int i = RenderTexture::Floor(p);
  return {RenderTexture::Clamp(i, size), RenderTexture::Clamp(i + 1, size), p - static_cast<float>(i)};
}

// The Karis-weighted four-tap downsample (pass 3) over whole rows: the taps' columns are found
// once per blit and their rows once per span, the arithmetic per tap as in the per-pixel kernel.
SpanShader KarisDownsample(const Values& v, SpanShader generic) {
  struct Columns {
    std::once_flag built;
    std::vector<std::array<TapAxis, 2>> taps;  // dx = -1, 1
  };
  auto columns = std::make_shared<Columns>();
  return [v, generic, columns](const FragmentSpan& span, Vector4* out) {
    if (span.fragments) return generic(span, out);
    const RenderTexture& main = *v.main;
    std::call_once(columns->built, [&] {
      columns->taps.resize(static_cast<std::size_t>(span.width));
      for (int x = 0; x < span.width; ++x) {
        const float u = (static_cast<float>(x) + 0.5f) * span.invWidth;
        columns->taps[static_cast<std::size_t>(x)] = {Axis(u + -1.0f * v.ts.x, main.Width()),
                                                      Axis(u + 1.0f * v.ts.x, main.Width())};
      }
    });
    const float rowV = (static_cast<float>(span.y) + 0.5f) * span.invHeight;
    const TapAxis rows[2] = {Axis(rowV + -1.0f * v.ts.y, main.Height()),
                             Axis(rowV + 1.0f * v.ts.y, main.Height())};
    const Vector4* r0[2] = {main.Row(rows[0].i0), main.Row(rows[1].i0)};
    const Vector4* r1[2] = {main.Row(rows[0].i1), main.Row(rows[1].i1)};
    for (int i = 0; i < span.count; ++i) {
      const auto& taps = columns->taps[static_cast<std::size_t>(span.x0 + i)];
      Vector4 sum{};
      float weights = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const TapAxis& t = taps[static_cast<std::size_t>(dx)];
          const Vector4 bottom = r0[dy][t.i0] + (r0[dy][t.i1] - r0[dy][t.i0]) * t.f;
          const Vector4 top = r1[dy][t.i0] + (r1[dy][t.i1] - r1[dy][t.i0]) * t.f;
          const Vector4 c = bottom + (top - bottom) * rows[dy].f;
          const float w = 1.0f / (1.0f + Luma(c));
          sum = sum + c * w;
          weights += w;
        }
      out[i] = sum * (1.0f / weights);
    }
  };
}

enum class Upsample { Box, Tent };

// Passes 5..8.
SpanShader UpsampleKernel(const ShaderInputs& in, Upsample kind, Output output) {
  const Values v = Read(in);
  const bool tent = kind == Upsample::Tent;
  const float scale = tent ? v.scale : v.scale * 0.5f;
  return SeparableKernel(v, tent ? kTentK : kBoxK, tent ? kTentW : kBoxW, tent ? 3 : 2, scale * v.ts.x,
                         scale * v.ts.y, output);
}

}  // namespace

MaterialPtr MakeBloomMaterial() {
  std::vector<ShaderPass> passes;
  passes.push_back(BlitPass("Prefilter", [](const ShaderInputs& in) -> SpanShader {
    const Values v = Read(in);
    const bool exact = v.offs == 0;
    const SpanShader generic = PerFragment([v, exact](const Fragment& f) {
      return SoftKnee(Tap(*v.main, f.uv.x + v.ts.x * v.offs, f.uv.y + v.ts.y * v.offs, exact), v);
    });
    return [v, exact, generic](const FragmentSpan& span, Vector4* out) {
      if (span.fragments || !exact || span.width != v.main->Width() || span.height != v.main->Height())
        return generic(span, out);
      const Vector4* row = v.main->Row(span.y);
      for (int i = 0; i < span.count; ++i) out[i] = SoftKnee(row[span.x0 + i], v);
    };
  }));
  passes.push_back(BlitPass("Prefilter Anti-flicker", [](const ShaderInputs& in) -> SpanShader {
    const Values v = Read(in);
    const bool exact = v.offs == 0;
    const SpanShader generic = PerFragment([v, exact](const Fragment& f) {
      const float u = f.uv.x + v.ts.x * v.offs, w = f.uv.y + v.ts.y * v.offs;
      const Vector4 c = Tap(*v.main, u, w, exact), l = Tap(*v.main, u - v.ts.x, w, exact),
                    r = Tap(*v.main, u + v.ts.x, w, exact), d = Tap(*v.main, u, w - v.ts.y, exact),
                    t = Tap(*v.main, u, w + v.ts.y, exact);
      Vector4 m = Median5(c, l, r, d, t);
      m.w = 1;
      return SoftKnee(m, v);
    });
    // Same size and no offset: the five taps are texels of the rows above, at and below.
    return [v, exact, generic](const FragmentSpan& span, Vector4* out) {
      const int w = v.main->Width(), h = v.main->Height();
      if (span.fragments || !exact || span.width != w || span.height != h) return generic(span, out);
      const Vector4* row = v.main->Row(span.y);
      const Vector4* below = v.main->Row(RenderTexture::Clamp(span.y - 1, h));
      const Vector4* above = v.main->Row(RenderTexture::Clamp(span.y + 1, h));
      for (int i = 0; i < span.count; ++i) {
        const int x = span.x0 + i;
        const Vector4 &c = row[x], &l = row[RenderTexture::Clamp(x - 1, w)],
                      &r = row[RenderTexture::Clamp(x + 1, w)];
        const Vector4 &d = below[x], &t = above[x];
        Vector4 m = Median5(c, l, r, d, t);
        m.w = 1;
        out[i] = SoftKnee(m, v);
      }
    };
  }));
  auto down = [](bool karis) {
    return [karis](const ShaderInputs& in) -> SpanShader {
      const Values v = Read(in);
      // Equal weights make the four taps separable.
      if (!karis) return SeparableKernel(v, kBoxK, kBoxW, 2, v.ts.x, v.ts.y, Output::Plain);
      const SpanShader generic = PerFragment([v, karis](const Fragment& f) {
        Vector4 sum{};
        float weights = 0;
        for (float dy : {-1.0f, 1.0f})
          for (float dx : {-1.0f, 1.0f}) {
            const Vector4 c = v.main->Bilinear(f.uv.x + dx * v.ts.x, f.uv.y + dy * v.ts.y);
            const float w = karis ? 1.0f / (1.0f + Luma(c)) : 1.0f;
            sum = sum + c * w;
            weights += w;
          }
        return sum * (1.0f / weights);
      });
      return KarisDownsample(v, generic);
    };
  };
  passes.push_back(BlitPass("Downsample", down(false)));
  passes.push_back(BlitPass("Downsample Anti-flicker", down(true)));
  passes.push_back(BlitPass("Downsample", down(false)));
  passes.push_back(BlitPass(
      "Upsample", [](const ShaderInputs& in) { return UpsampleKernel(in, Upsample::Box, Output::AddBase); }));
  passes.push_back(BlitPass("Upsample High Quality", [](const ShaderInputs& in) {
    return UpsampleKernel(in, Upsample::Tent, Output::AddBase);
  }));
  passes.push_back(BlitPass(
      "Combine", [](const ShaderInputs& in) { return UpsampleKernel(in, Upsample::Box, Output::Combine); }));
  passes.push_back(BlitPass("Combine High Quality", [](const ShaderInputs& in) {
    return UpsampleKernel(in, Upsample::Tent, Output::Combine);
  }));
  passes.push_back(BlitPass("Copy Clean Alpha", [](const ShaderInputs& in) {
    const RenderTexture* main = in.Texture("_MainTex");
    return PerFragment([main](const Fragment& f) {
      Vector4 c = main->Point(f.uv.x, f.uv.y);
      c.w = 1;
      return c;
    });
  }));
  auto shader = std::make_shared<Shader>("Hidden/ScreenBloom", std::move(passes));
  return std::make_shared<Material>("mat_screenBloom.mat", shader);
}

}  // namespace demo
