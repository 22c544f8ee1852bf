#pragma once
// A soft glow around the bright parts of a camera's image: a soft-knee prefilter, a pyramid of
// up to three ever smaller blurred copies, added back up level by level, and combined with the
// camera image in place. The filtering is the work of "mat_screenBloom.mat" (passes 0..9); this
// pass decides the sizes, the draws, the pass indices and the material values. Iterations <= 0
// draw nothing (the image stays bit for bit), above 3 count as 3; a camera 0 pixels wide or high
// gets no bloom; an image scale below 1 is 1; a level that would halve to 0 pixels is 1 pixel.
// Reconfigured by the render feature for each camera. Main thread only.
#include <memory>
#include <string>

#include "player/render/Material.h"
#include "player/render/RenderPass.h"

namespace OrvelHot {

class Bloom_RenderPass : public player::RenderPass {
 public:
  // One per bloom component; shared with the registry, so changes show on the next frame.
  struct Setting {
    int rpEvent = player::AfterRenderingPostProcessing;
    float _threshold = 0.8f;
    float _softKnee = 0.5f;
    float _radius = 2.5f;
    float _intensity = 0.8f;
    bool _highQuality = true;
    bool _antiFlicker = true;
    int _imageScale = 2;
    int _iterations = 3;
    bool _needCleanAlpha = false;

    float thresholdGamma() const { return _threshold > 0 ? _threshold : 0; }
    void thresholdGamma(float value) { _threshold = value; }
    float thresholdLinear() const { return GammaToLinear(thresholdGamma()); }
    void thresholdLinear(float value) { _threshold = LinearToGamma(value); }
    float softKnee() const { return _softKnee; }
    void softKnee(float value) { _softKnee = value; }
    float radius() const { return _radius; }
    void radius(float value) { _radius = value; }
    float intensity() const { return _intensity > 0 ? _intensity : 0; }
    void intensity(float value) { _intensity = value; }
    bool highQuality() const { return _highQuality; }
    void highQuality(bool value) { _highQuality = value; }
    bool antiFlicker() const { return _antiFlicker; }
    void antiFlicker(bool value) { _antiFlicker = value; }
    bool cleanAlpha() const { return _needCleanAlpha; }
    void cleanAlpha(bool value) { _needCleanAlpha = value; }

    // The sRGB transfer functions (piecewise: linear near 0, a 2.4 power above).
    static float LinearToGamma(float x);
    static float GammaToLinear(float x);
  };

  static constexpr int kMaxIterations = 3;
  static inline const std::string k_RenderTag = "bloom pass";
  // Shared by every bloom pass; loaded on first use and kept.
  static inline player::MaterialPtr Mat;

  std::shared_ptr<Setting> setting;
  player::TexturePtr source;
  const std::string bloomBuffer = "Bloom Buffer";
  const std::string _blurBuffer1[kMaxIterations] = {"Blur 10", "Blur 11", "Blur 12"};
  const std::string _blurBuffer2[kMaxIterations] = {"Blur 20", "Blur 21", "Blur 22"};
  const std::string prefiltered = "prefiltered";
  int targetWidth = 0, targetHeight = 0;

  // The values the material gets for a camera `height` pixels high.
  struct Values {
    float threshold;
    player::Vector4 curve;
    float prefilterOffs;
    float sampleScale;
    float intensity;
  };
  static Values MaterialValues(const Setting& s, int height);

  std::string Name() const override { return k_RenderTag; }
  void OnCameraSetup(player::CommandBuffer& cmd, const player::RenderingData& data) override;
  void Configure(player::CommandBuffer& cmd, const player::RenderTextureDescriptor& cameraTarget) override;
  void Execute(player::RenderContext& context, const player::RenderingData& data) override;
  void OnCameraCleanup(player::CommandBuffer& cmd) override;

 private:
  player::RenderContext* _context = nullptr;
  bool _configured = false;
  int _iterations = 0;
};

}  // namespace OrvelHot
