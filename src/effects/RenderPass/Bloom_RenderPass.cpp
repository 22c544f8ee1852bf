/*
 * Records the bloom draws for one camera and computes the material values they use. OnCameraSetup
 * takes the camera's color target, Configure sizes and requests the temporaries, Execute records
 * the chain of blits, and OnCameraCleanup returns the temporaries. The flag _configured links
 * these steps: it is set only at the end of Configure, so an early return there makes both Execute
 * and cleanup do nothing for that camera.
 */
#include "effects/RenderPass/Bloom_RenderPass.h"

#include <algorithm>
#include <cmath>

#include "effects/EffectLog.h"
#include "effects/MaterialLoader.h"
#include "player/render/Camera.h"
#include "player/render/RenderContext.h"

namespace OrvelHot {

float Bloom_RenderPass::Setting::LinearToGamma(float x) {
  if (x <= 0.0031308f) return 12.92f * x;
  return 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

float Bloom_RenderPass::Setting::GammaToLinear(float x) {
  if (x <= 0.04045f) return x / 12.92f;
  return std::pow((x + 0.055f) / 1.055f, 2.4f);
}

Bloom_RenderPass::Values Bloom_RenderPass::MaterialValues(const Setting& s, int height) {
  Values v;
  const float t = s.thresholdGamma();
  v.threshold = t;
  // The small constant keeps knee above zero when threshold or soft knee is 0, since the curve
  // divides by it. With the defaults 0.8 and 0.5, knee is 0.40001 and the curve starts at 0.39999
  // with a width of 0.80002.
  const float knee = t * s._softKnee + 0.00001f;
  v.curve = {t - knee, 2 * knee, 0.25f / knee, 0};
  v.prefilterOffs = !s._highQuality && s._antiFlicker ? -0.5f : 0.0f;
  // The logarithm is taken in double precision and rounded to float before the sum.
  const float logh = static_cast<float>(std::log2(static_cast<double>(height))) + s._radius - 8;
  // Keeps only the fractional part of logh and adds 0.5. A height of 1024 with radius 2.5 gives 10
  // + 2.5 - 8 = 4.5, hence a scale of 1.0.
  v.sampleScale = 0.5f + logh - std::trunc(logh);
  v.intensity = s.intensity();
  return v;
}

void Bloom_RenderPass::OnCameraSetup(player::CommandBuffer& /*cmd*/, const player::RenderingData& data) {
  source = data.renderer ? data.renderer->CameraColorTarget() : nullptr;
  _context = data.context;
  _configured = false;
}

void Bloom_RenderPass::Configure(player::CommandBuffer& cmd,
                                 const player::RenderTextureDescriptor& cameraTarget) {
  _configured = false;
  if (!setting || !source) return;
  if (const player::Camera* camera = player::Camera::Current()) {
    const player::PixelRect rect = camera->GetPixelRect();
    targetWidth = static_cast<int>(rect.width);
    targetHeight = static_cast<int>(rect.height);
  } else {
    targetWidth = cameraTarget.width;
    targetHeight = cameraTarget.height;
  }
  _iterations = std::min(setting->_iterations, kMaxIterations);
  if (_iterations <= 0 || targetWidth <= 0 || targetHeight <= 0) return;
  const player::RenderTextureDescriptor full{targetWidth, targetHeight, 0, player::FilterMode::Point};
  // Tests the full camera size, the largest one requested below, before anything is allocated, so
  // a refusal leaves nothing to release.
  if (_context && !_context->Temporaries().Fits(full)) {
    EffectLog::Failed("bloom size", "bloom pass: " + std::to_string(targetWidth) + "x" +
                                        std::to_string(targetHeight) +
                                        " is over the pixel budget; no bloom this frame");
    return;
  }
  EffectLog::Succeeded("bloom size");
  const int scale = std::max(1, setting->_imageScale);
  for (const auto* names : {&_blurBuffer1, &_blurBuffer2}) {
    int w = std::max(1, targetWidth / scale), h = std::max(1, targetHeight / scale);
    // Requests all three levels whatever _iterations is, matching the fixed loop in cleanup. A
    // 1920x1080 camera at image scale 2 gets 960x540, 480x270 and 240x135.
    for (int i = 0; i < kMaxIterations; ++i) {
      cmd.GetTemporaryRT((*names)[i], {w, h, 0, player::FilterMode::Point});
      w = std::max(1, static_cast<int>(static_cast<float>(w) * 0.5f));
      h = std::max(1, static_cast<int>(static_cast<float>(h) * 0.5f));
    }
  }
  if (setting->_needCleanAlpha) {
    cmd.GetTemporaryRT(bloomBuffer, full);
    ConfigureTarget(bloomBuffer);
  }
  cmd.GetTemporaryRT(prefiltered, full);
  ConfigureTarget(prefiltered);
  _configured = true;
}

void Bloom_RenderPass::Execute(player::RenderContext& context, const player::RenderingData& /*data*/) {
  if (!_configured) return;
  // Mat is static, so one successful load serves all bloom passes, while a failed load is tried
  // again on the next Execute.
  if (!Mat) Mat = LoadEffectMaterial("mat_screenBloom.mat");
  if (!Mat) {
    EffectLog::Failed("bloom material", "bloom pass: mat_screenBloom.mat is missing; no bloom this frame");
    return;
  }
  EffectLog::Succeeded("bloom material");
  const Setting& s = *setting;
  player::PooledCommandBuffer list(k_RenderTag);
  const Values v = MaterialValues(s, targetHeight);
  Mat->SetFloat("_Threshold", v.threshold);
  Mat->SetVector("_Curve", v.curve);
  Mat->SetFloat("_PrefilterOffs", v.prefilterOffs);
  Mat->SetFloat("_SampleScale", v.sampleScale);
  Mat->SetFloat("_Intensity", v.intensity);

  const int p = s._antiFlicker ? 1 : 0;
  if (s._needCleanAlpha) {
    list->Blit(source, bloomBuffer, Mat, 9);
    list->Blit(bloomBuffer, prefiltered, Mat, p);
  } else {
    list->Blit(source, prefiltered, Mat, p);
  }
  std::string last = prefiltered;
  // Downward half: each level reads the one before. With three iterations and anti-flicker on,
  // prefiltered goes to Blur 10 with pass 3, then to Blur 11 and Blur 12 with pass 4.
  for (int level = 0; level < _iterations; ++level) {
    const int pass = level == 0 ? (s._antiFlicker ? 3 : 2) : 4;
    list->Blit(last, _blurBuffer1[level], Mat, pass);
    last = _blurBuffer1[level];
  }
  // Upward half: Blur 12 is combined with Blur 11 into Blur 21, and that with Blur 10 into Blur
  // 20. A second set of buffers is needed because the first is still being sampled as _BaseTex.
  // With one iteration the loop is skipped and Blur 10 is the result.
  for (int level = _iterations - 2; level >= 0; --level) {
    list->SetGlobalTexture("_BaseTex", _blurBuffer1[level]);
    list->Blit(last, _blurBuffer2[level], Mat, s._highQuality ? 6 : 5);
    last = _blurBuffer2[level];
  }
  // The final draw writes into source and so cannot sample it as well. The copy reuses
  // prefiltered, whose contents were already consumed by the first blur level.
  list->Blit(source, prefiltered);
  list->SetGlobalTexture("_BaseTex", prefiltered);
  list->Blit(last, source, Mat, s._highQuality ? 8 : 7);
  context.ExecuteCommandBuffer(*list);
}

void Bloom_RenderPass::OnCameraCleanup(player::CommandBuffer& cmd) {
  if (!_configured) return;
  for (int i = 0; i < kMaxIterations; ++i) {
    cmd.ReleaseTemporaryRT(_blurBuffer1[i]);
    cmd.ReleaseTemporaryRT(_blurBuffer2[i]);
  }
  cmd.ReleaseTemporaryRT(prefiltered);
  cmd.ReleaseTemporaryRT(bloomBuffer);
  _configured = false;
}

}  // namespace OrvelHot
