#pragma once
// Copies the camera image into the shared texture "_GrabPassTexture" (a fraction of the device
// screen's size), which every material drawn later in the same camera frame can sample.
// Reconfigured by the render feature for each camera. Main thread only.
#include <memory>
#include <string>

#include "player/render/DrawObjectsPass.h"
#include "player/render/RenderPass.h"

namespace OrvelHot {

class GrabScreen_RenderPass : public player::RenderPass {
 public:
  // The divisor of the screen size.
  enum class GrabSize { FULL = 1, HALF = 2, QUARTER = 4, EIGHTH = 8 };
  // The divisor of a size; a value outside the four is 1.
  static int Divisor(GrabSize size);

  struct Setting {
    int grabPassEvent = player::AfterRenderingTransparents;
    GrabSize size = GrabSize::HALF;
    std::shared_ptr<player::DrawObjectsPass> renderObjectPass;  // may be empty
  };

  static inline const std::string k_RenderTag = "grab pass";
  const std::string m_GrabPassName = "_GrabPassTexture";
  GrabSize m_size = GrabSize::HALF;
  player::TexturePtr currentTarget;

  std::string Name() const override { return k_RenderTag; }
  void SetGrabSize(GrabSize size) { m_size = size; }
  void OnCameraSetup(player::CommandBuffer& cmd, const player::RenderingData& data) override;
  void Execute(player::RenderContext& context, const player::RenderingData& data) override;
  void OnCameraCleanup(player::CommandBuffer& cmd) override;

 private:
  bool _recording = false;
};

}  // namespace OrvelHot
