/*
 * Copies the camera's color target into a temporary texture that is also published as a global
 * under the same name. OnCameraSetup decides size and feasibility, Execute records the copy, and
 * _recording carries the decision between them.
 */
#include "effects/RenderPass/GrabScreen_RenderPass.h"

#include <algorithm>

#include "effects/EffectLog.h"
#include "player/DeviceFacts.h"
#include "player/render/RenderContext.h"

namespace OrvelHot {

int GrabScreen_RenderPass::Divisor(GrabSize size) {
  switch (size) {
    case GrabSize::FULL:
    case GrabSize::HALF:
    case GrabSize::QUARTER:
    case GrabSize::EIGHTH:
      // The enumerators' values are the divisors themselves, so a new size has to be given its
      // divisor as value and be added to the cases above.
      return static_cast<int>(size);
  }
  return 1;
}

void GrabScreen_RenderPass::OnCameraSetup(player::CommandBuffer& cmd, const player::RenderingData& data) {
  _recording = false;
  const player::DeviceInfo& device = player::DeviceFacts::Current();
  const int divisor = Divisor(m_size);
  // Sized from the device screen, not the camera's rectangle: 1920x1080 at EIGHTH gives 240x135.
  // The lower bound of 1 keeps a tiny screen from dividing down to 0.
  const player::RenderTextureDescriptor desc{std::max(1, device.screenWidth / divisor),
                                             std::max(1, device.screenHeight / divisor), 0,
                                             player::FilterMode::Point};
  // Returning here leaves _recording false, so Execute copies nothing for this camera.
  if (data.context && !data.context->Temporaries().Fits(desc)) {
    EffectLog::Failed("grab size", "grab pass: " + std::to_string(desc.width) + "x" +
                                       std::to_string(desc.height) +
                                       " is over the pixel budget; no grab this frame");
    return;
  }
  EffectLog::Succeeded("grab size");
  cmd.GetTemporaryRT(m_GrabPassName, desc);
  // Binds the name before Execute fills the texture; materials see the copy only once that blit
  // has run.
  cmd.SetGlobalTexture(m_GrabPassName, m_GrabPassName);
  currentTarget = data.renderer ? data.renderer->CameraColorTarget() : nullptr;
  _recording = currentTarget != nullptr;
}

void GrabScreen_RenderPass::Execute(player::RenderContext& context, const player::RenderingData& /*data*/) {
  if (!_recording) return;
  player::PooledCommandBuffer list(k_RenderTag);
  list->Blit(currentTarget, m_GrabPassName);
  context.ExecuteCommandBuffer(*list);
}

void GrabScreen_RenderPass::OnCameraCleanup(player::CommandBuffer& cmd) {
  if (_recording) cmd.ReleaseTemporaryRT(m_GrabPassName);
  _recording = false;
  // Drops the reference so this long-lived pass does not hold on to the camera's target between
  // frames.
  currentTarget.reset();
}

}  // namespace OrvelHot
