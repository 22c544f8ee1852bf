#pragma once
// Shader passes: tags that draws filter on ("LightMode"), a fixed-function render state, and
// vertex and fragment kernels written as C++ functions. Kernels are made per draw from the draw's
// inputs (`ShaderInputs`: the draw, then the material, then the globals) so that names are looked
// up once per draw, not per pixel. A fragment kernel shades a span of one row; `PerFragment`
// turns a per-pixel function into one. Spans of different rows may be shaded on worker threads
// at once: a kernel reads its captured inputs and writes only `out`.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "player/Spatial.h"
#include "player/render/ShaderProperties.h"

namespace player {

enum class CompareFunction {
  Disabled = 0,
  Never,
  Less,
  Equal,
  LessEqual,
  Greater,
  NotEqual,
  GreaterEqual,
  Always
};
enum class StencilOp {
  Keep,
  Zero,
  Replace,
  IncrementSaturate,
  DecrementSaturate,
  Invert,
  IncrementWrap,
  DecrementWrap
};
// Off: the result replaces the target; Alpha: src * a + dst * (1 - a); Additive: src + dst.
enum class BlendMode { Off, Alpha, Additive };
enum class CullMode { Off, Front, Back };

struct StencilState {
  bool enabled = false;
  std::uint8_t reference = 0;
  std::uint8_t readMask = 0xFF;
  std::uint8_t writeMask = 0xFF;
  CompareFunction compare = CompareFunction::Always;
  StencilOp pass = StencilOp::Keep;
  StencilOp fail = StencilOp::Keep;
  StencilOp depthFail = StencilOp::Keep;
};

// Colour channels a draw writes.
enum ColorWrite : std::uint8_t { kWriteR = 1, kWriteG = 2, kWriteB = 4, kWriteA = 8, kWriteAll = 15 };

struct RenderState {
  BlendMode blend = BlendMode::Off;
  bool zWrite = true;
  CompareFunction zTest = CompareFunction::LessEqual;
  CullMode cull = CullMode::Back;
  std::uint8_t colorMask = kWriteAll;
  StencilState stencil;
};

inline constexpr int kMaxVaryings = 12;

// One fragment of a rasterised triangle: pixel centre, interpolated uv (varyings 0, 1 when the
// vertex kernel writes them there), device depth and the perspective-correct varyings.
struct Fragment {
  float x = 0, y = 0;
  Vector2 uv;
  float depth = 0;
  float v[kMaxVaryings] = {};
};

// A run of fragments on row `y`: for a blit, pixels x0 .. x0 + count - 1 with uv at the texel
// centres (`fragments` null); for a draw, `count` rasterised fragments (not always adjacent).
struct FragmentSpan {
  int y = 0, x0 = 0, count = 0;
  int width = 0, height = 0;  // of the target
  float invWidth = 0, invHeight = 0;
  const Fragment* fragments = nullptr;
};
using SpanShader = std::function<void(const FragmentSpan&, Vector4* out)>;
using FragmentStage = std::function<SpanShader(const ShaderInputs&)>;

struct VertexIn {
  Vector3 position, normal;
  Vector2 uv;
};
struct VertexOut {
  Vector4 clip;  // device clip space (depth 0..w)
  float v[kMaxVaryings] = {};
};
using VertexShader = std::function<VertexOut(const VertexIn&)>;
using VertexStage = std::function<VertexShader(const ShaderInputs&)>;

// Per-pixel function f(const Fragment&) -> Vector4 as a span kernel.
template <class F>
SpanShader PerFragment(F f) {
  return [f](const FragmentSpan& span, Vector4* out) {
    if (span.fragments) {
      for (int i = 0; i < span.count; ++i) out[i] = f(span.fragments[i]);
      return;
    }
    Fragment fr;
    fr.y = static_cast<float>(span.y) + 0.5f;
    fr.uv.y = fr.y * span.invHeight;
    for (int i = 0; i < span.count; ++i) {
      fr.x = static_cast<float>(span.x0 + i) + 0.5f;
      fr.uv.x = fr.x * span.invWidth;
      out[i] = f(fr);
    }
  };
}

// Transforms by "_ObjectToWorld" then "_ViewProjection"; varyings: world position (0..2), world
// normal (3..5), uv (6, 7). `uv` of the fragment is taken from varyings 6, 7.
VertexStage StandardVertexStage();
inline constexpr int kStandardVaryings = 8;

struct ShaderPass {
  std::string name;
  std::map<std::string, std::string> tags;  // "LightMode" is what draws filter on
  RenderState state;
  VertexStage vertex;  // empty: StandardVertexStage
  int varyings = kStandardVaryings;
  int uvVarying = 6;  // where the fragment's uv comes from (-1: none)
  FragmentStage fragment;
  std::string Tag(const std::string& key) const;
};

}  // namespace player
