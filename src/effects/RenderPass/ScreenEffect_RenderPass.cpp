/*
 * Runs a caller-supplied drawing action against the camera's image. The pass gathers the color
 * target and pixel size first, then hands the action a command buffer, the rendering data and
 * itself, and submits what was recorded.
 */
#include "effects/RenderPass/ScreenEffect_RenderPass.h"

#include "effects/EffectLog.h"
#include "player/render/Camera.h"
#include "player/render/RenderContext.h"

namespace OrvelHot {

void ScreenEffect_RenderPass::OnCameraSetup(player::CommandBuffer& /*cmd*/,
                                            const player::RenderingData& data) {
  rtSource =
      data.renderer ? player::RenderTargetId(data.renderer->CameraColorTarget()) : player::RenderTargetId();
}

void ScreenEffect_RenderPass::Configure(player::CommandBuffer& /*cmd*/,
                                        const player::RenderTextureDescriptor& cameraTarget) {
  ConfigureTarget(rtSource);
  // The current camera's rectangle takes precedence over the target's size, because a camera may
  // cover only part of its target; fractions of a pixel are cut off.
  if (const player::Camera* camera = player::Camera::Current()) {
    const player::PixelRect rect = camera->GetPixelRect();
    screenWidth = static_cast<int>(rect.width);
    screenHeight = static_cast<int>(rect.height);
  } else {
    screenWidth = cameraTarget.width;
    screenHeight = cameraTarget.height;
  }
}

void ScreenEffect_RenderPass::Execute(player::RenderContext& context, const player::RenderingData& data) {
  if (!renderAction) {
    EffectLog::Failed("screen effect action",
                      "screen effect: the setting has no render action; nothing recorded");
    return;
  }
  EffectLog::Succeeded("screen effect action");
  player::PooledCommandBuffer list(k_RenderTag);
  // Runs synchronously, before the buffer is submitted, so the action's commands all land in this
  // one list.
  renderAction(*list, data, *this);
  context.ExecuteCommandBuffer(*list);
}

void ScreenEffect_RenderPass::OnCameraCleanup(player::CommandBuffer& cmd) {
  // Both names are released on each cleanup, so an action that allocates temporaries under them
  // leaves the release to this step.
  cmd.ReleaseTemporaryRT(tempRT.name);
  cmd.ReleaseTemporaryRT(tempRT2.name);
}

}  // namespace OrvelHot
