#pragma once
// Hands a command list and the scratch targets "temp" and "temp2" to a component's render
// action, which records its effect on the camera image (blur, depth of field, material chains).
// Reconfigured by the render feature for each camera. Main thread only.
#include <functional>
#include <string>

#include "player/render/RenderPass.h"

namespace OrvelHot {

class ScreenEffect_RenderPass;

// Records an effect's commands: (command list, rendering data, the screen-effect pass).
using RenderAction =
    std::function<void(player::CommandBuffer&, const player::RenderingData&, ScreenEffect_RenderPass&)>;

class ScreenEffect_RenderPass : public player::RenderPass {
 public:
  struct Setting {
    int passEvent = player::AfterRenderingTransparents;
    RenderAction renderAction;
  };

  static inline const std::string k_RenderTag = "Screen Effect";
  player::RenderTargetId rtSource;
  const player::RenderTargetId tempRT{"temp"};
  const player::RenderTargetId tempRT2{"temp2"};
  RenderAction renderAction;
  int screenWidth = 0, screenHeight = 0;

  std::string Name() const override { return k_RenderTag; }
  void OnCameraSetup(player::CommandBuffer& cmd, const player::RenderingData& data) override;
  void Configure(player::CommandBuffer& cmd, const player::RenderTextureDescriptor& cameraTarget) override;
  void Execute(player::RenderContext& context, const player::RenderingData& data) override;
  void OnCameraCleanup(player::CommandBuffer& cmd) override;
};

}  // namespace OrvelHot
