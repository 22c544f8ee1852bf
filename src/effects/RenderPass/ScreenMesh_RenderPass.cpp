/*
 * Issues one full-screen draw as up to three submissions of the same pooled list: the marker's
 * begin, then the identity matrices and the mesh, then the camera's matrices and the marker's end.
 * The subclass supplies the material through LoadMaterial, which is called for as long as the
 * field is empty.
 */
#include "effects/RenderPass/ScreenMesh_RenderPass.h"

#include <exception>

#include "effects/EffectLog.h"
#include "effects/MaterialLoader.h"
#include "player/render/Camera.h"
#include "player/render/RenderContext.h"

namespace OrvelHot {

const player::MeshPtr& ScreenMesh_RenderPass::FullscreenTriangle() {
  static const player::MeshPtr s_FullscreenTriangle = [] {
    auto mesh = std::make_shared<player::Mesh>();
    mesh->name = "Full Screen Triangle";
    // The long edge from (-1, 3) to (3, -1) is the line x + y = 2, which just touches the corner
    // (1, 1). The uvs run up to 2 so that they reach exactly 1 at that corner.
    mesh->positions = {{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}};
    mesh->uvs = {{0, 0}, {0, 2}, {2, 0}};
    mesh->subMeshes = {{0, 1, 2}};
    return mesh;
  }();
  return s_FullscreenTriangle;
}

void ScreenMesh_RenderPass::Execute(player::RenderContext& context, const player::RenderingData& data) {
  // A load that leaves the material empty is tried again on the next Execute.
  if (!material) LoadMaterial();
  if (!material) {
    EffectLog::Failed(m_ProfilerTag + " material", m_ProfilerTag + ": no material; nothing drawn this frame");
    return;
  }
  EffectLog::Succeeded(m_ProfilerTag + " material");
  player::PooledCommandBuffer list(m_ProfilerTag);
  list->BeginSample(m_ProfilerTag);
  context.ExecuteCommandBuffer(*list);
  // The list is reused, so without this the next submission would begin the marker a second time.
  list->Clear();
  // Holds a failure of the draw until the matrices and the marker have been dealt with; it is
  // rethrown last.
  std::exception_ptr error;
  try {
    list->SetViewProjectionMatrices(player::Matrix4x4::Identity(), player::Matrix4x4::Identity());
    list->DrawMesh(FullscreenTriangle(), player::Matrix4x4::Identity(), material, 0, 0);
    context.ExecuteCommandBuffer(*list);
  } catch (...) {
    error = std::current_exception();
  }
  // Also drops commands that were recorded but not submitted when the draw threw.
  list->Clear();
  const player::Camera* camera = data.camera;
  list->SetViewProjectionMatrices(camera ? camera->WorldToCameraMatrix() : player::Matrix4x4::Identity(),
                                  camera ? camera->ProjectionMatrix() : player::Matrix4x4::Identity());
  list->EndSample(m_ProfilerTag);
  context.ExecuteCommandBuffer(*list);
  if (error) std::rethrow_exception(error);
}

CleanAlpha_RenderPass::CleanAlpha_RenderPass() : ScreenMesh_RenderPass("Clean Alpha") {
  renderPassEvent = player::BeforeRenderingOpaques;
}

void CleanAlpha_RenderPass::LoadMaterial() {
  material = LoadEffectMaterial("mat_screenCleanAlpha.mat");
}

}  // namespace OrvelHot
