/*
 * Collects one draw per visible surface in a single pooled list and submits it once, after the
 * loop. A surface without a renderer throws before that submission, so none of the frame's mask
 * draws reach the context, not even those already recorded for earlier surfaces.
 */
#include "effects/RenderPass/WaterRefractionMask_RenderPass.h"

#include <stdexcept>

#include "effects/Water/ShallowWater.h"
#include "player/SceneObject.h"
#include "player/render/MeshRenderer.h"
#include "player/render/RenderContext.h"

namespace OrvelHot {

void WaterRefractionMask_RenderPass::Execute(player::RenderContext& context,
                                             const player::RenderingData& /*data*/) {
  player::PooledCommandBuffer list(COMMAND_BUFFER_TAG);
  for (const ShallowWater* water : ShallowWater::visibles()) {
    const auto* renderer = water->Object().GetComponent<player::MeshRenderer>();
    if (!renderer)
      throw std::runtime_error("refraction mask: water object " + water->Object().Name() +
                               " has no renderer");
    list->DrawRenderer(renderer, renderer->SharedMaterial(), 0, 0);
  }
  context.ExecuteCommandBuffer(*list);
}

}  // namespace OrvelHot
