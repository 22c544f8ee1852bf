#pragma once
// What the render tests share: an engine on virtual time with a render pipeline attached and a
// device screen of the given size, seeded test images, and probe materials whose kernels write
// what they were given. Tests only; main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/DeviceFacts.h"
#include "player/render/Camera.h"
#include "player/render/Material.h"
#include "player/render/RenderPipeline.h"
#include "support/TestEngine.h"

namespace testsupport {

class RenderFixture {
 public:
  RenderFixture(int screenWidth, int screenHeight, unsigned threads = 1);
  ~RenderFixture();

  player::Engine& Engine() { return _test.Engine(); }
  player::RenderPipeline& Pipeline() { return _pipeline; }
  // Runs one frame: updates, then the pipeline.
  void RunFrame() { _test.RunFrame(); }
  const player::FrameTrace& Trace() const { return _pipeline.LastFrame(); }
  const player::TexturePtr& Screen() { return _pipeline.Screen(); }

  // A camera on a new object at `position` looking toward -z (rotated by `rotation`).
  player::Camera* AddCamera(const std::string& name, player::Vector3 position = {},
                            player::Quaternion rotation = {});

 private:
  player::DeviceInfo _savedDevice;
  TestEngine _test;
  player::RenderPipeline _pipeline;
};

// A feature whose one pass (at event 0 unless changed) copies `image` onto the camera target, so
// that the passes after it start from a known picture.
class PainterFeature : public player::RenderFeature, public player::RenderPass {
 public:
  explicit PainterFeature(player::TexturePtr picture) : image(std::move(picture)) { renderPassEvent = 0; }
  player::TexturePtr image;
  std::string Name() const override { return "painter"; }
  void Execute(player::RenderContext& context, const player::RenderingData& data) override;
  void AddRenderPasses(player::Renderer& renderer, const player::RenderingData&) override {
    renderer.EnqueuePass(this);
  }
};

// width x height texels of uniform random values in [0, 1) per channel (alpha too), from `seed`.
player::TexturePtr SeededImage(int width, int height, std::uint32_t seed, float scale = 1.0f);
// Every texel `colour`.
player::TexturePtr ConstantImage(int width, int height, player::Vector4 colour);

// A shader pass whose fragment kernel is `pixel` (called per fragment).
player::ShaderPass ProbePass(const std::string& name,
                             std::function<player::Vector4(const player::Fragment&)> pixel);
// A material of `passes` probe passes: pass k turns the red value r of "_MainTex" (point) into
// 10 r + k + 1, so after a chain of blits the red value spells the passes in order (0, 1, 0: 121).
player::MaterialPtr OrderProbeMaterial(const std::string& name, int passes);

}  // namespace testsupport
