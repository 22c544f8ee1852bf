#pragma once
// The demo script layer's materials: CPU kernels served by its resource manager under the names
// the effects load ("mat_screenBlur.mat", "mat_depthField.mat", "mat_screenBloom.mat",
// "mat_screenCleanAlpha.mat") and the scene's own (lit, emissive, shallow water). Temporary
// targets are point-filtered, so kernels that need bilinear taps filter by hand
// (RenderTexture::Bilinear). Each kernel's formula is written above its pass in the .cpp files;
// the tests check them against double-precision references. Main thread makes them; kernels run
// on worker rows.
#include <string>

#include "player/render/Material.h"

namespace demo {

// Passes 0 (horizontal) and 1 (vertical): five taps weighted (1, 4, 6, 4, 1) / 16, spaced
// d = max(0, "_BlurRadius" + 10 * "_Offset") texels of "_MainTex", each tap bilinear.
player::MaterialPtr MakeScreenBlurMaterial();
// Pass 0: mixes the sharp "_MainTex" (bilinear) toward "_BlurTex" (bilinear) by the circle of
// confusion coc = clamp(|z - "_DepthFar"| * "_DepthAperture" * 0.1, 0, 1), z the eye depth of
// "_CameraDepthTexture" at the pixel ("_ProjectionParams" near, far).
player::MaterialPtr MakeDepthFieldMaterial();
// Passes 0..9 of the bloom (see BloomMaterial.cpp).
player::MaterialPtr MakeBloomMaterial();
// Pass 0: writes alpha 1 (colour mask A), no depth, no culling.
player::MaterialPtr MakeCleanAlphaMaterial();
// A diffuse material: colour * (ambient + (1 - ambient) * max(0, n . "_LightDirection")).
player::MaterialPtr MakeLitMaterial(const std::string& name, player::Vector4 colour);
// An unlit material whose colour may be brighter than 1.
player::MaterialPtr MakeEmissiveMaterial(const std::string& name, player::Vector4 colour);
// Shallow water: pass 0 ("RefractionMask") writes alpha 0 where water covers the image; pass 1
// (transparent queue) refracts "_GrabPassTexture" through "MatrixVP" and "MatrixInvVP".
player::MaterialPtr MakeWaterMaterial();

// A pass for blits: tagged "Blit" (no draw of the scene picks it), no depth, no culling.
player::ShaderPass BlitPass(const std::string& name, player::FragmentStage fragment);

// The lit kernel's ambient share.
inline constexpr float kAmbient = 0.35f;

}  // namespace demo
