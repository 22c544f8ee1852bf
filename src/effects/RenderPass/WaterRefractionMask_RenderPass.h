#pragma once
// Draws every visible shallow-water surface (ShallowWater::visibles, in their order) with pass 0
// of its renderer's shared material into the camera colour target, after opaque geometry. A
// water object without a renderer fails that frame's mask (the list still goes back to the pool).
// Main thread only.
#include <string>

#include "player/render/RenderPass.h"

namespace OrvelHot {

class WaterRefractionMask_RenderPass : public player::RenderPass {
 public:
  struct Setting {
    int passEvent = player::AfterRenderingOpaques;
  };

  static inline const std::string COMMAND_BUFFER_TAG = "RefractionMaskPass";

  WaterRefractionMask_RenderPass() { renderPassEvent = player::AfterRenderingOpaques; }
  std::string Name() const override { return COMMAND_BUFFER_TAG; }
  void Execute(player::RenderContext& context, const player::RenderingData& data) override;
};

}  // namespace OrvelHot
