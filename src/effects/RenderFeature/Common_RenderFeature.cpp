/*
 * Keeps the per-camera effect registries and turns them into queued passes. Adds and removals only
 * edit the static maps, which all instances of the feature share; nothing is drawn until
 * AddRenderPasses looks up the id of the camera being rendered. It then copies the registered
 * settings into the pass objects made by Create, so Create has to run first. Draw-objects passes
 * are the exception: they are built at registration, stored in the registry and queued as they
 * are.
 */
#include "effects/RenderFeature/Common_RenderFeature.h"

#include <stdexcept>

namespace OrvelHot {

// Removal works from the stored id without resolving the camera, so an entry can still be dropped
// after its camera was destroyed.
std::uint64_t Common_RenderFeature::Key(const player::CameraHandle& camera) {
  if (camera.id == 0) throw std::invalid_argument("camera is empty");
  return camera.id;
}

namespace {
// Adding, unlike removal, needs the live camera object, since the id is read from it.
std::uint64_t LiveKey(player::Camera* camera) {
  if (!camera) throw std::invalid_argument("camera is empty");
  return camera->Id();
}
template <class R>
void Prune(R& registry) {
  // An id that no longer resolves to a camera marks a dead entry; erasing it also drops the
  // registry's share of the setting or pass.
  std::erase_if(registry, [](const auto& entry) { return player::Camera::FromId(entry.first) == nullptr; });
}
}  // namespace

// Translates a settings record into a pass. A queue type other than Transparent selects the opaque
// range, and depth and stencil state are touched only when their override flags are set, so
// otherwise the pass keeps what its constructor gave it.
std::shared_ptr<player::DrawObjectsPass> Common_RenderFeature::BuildPass(
    const player::DrawObjectsSettings& s) {
  const player::RenderQueueRange range =
      s.filterSettings.renderQueueType == player::RenderQueueType::Transparent
          ? player::RenderQueueRange::Transparent()
          : player::RenderQueueRange::Opaque();
  auto pass = std::make_shared<player::DrawObjectsPass>(s.passTag, s.Event, s.filterSettings.passNames, range,
                                                        s.filterSettings.layerMask, s.cameraSettings);
  pass->SetOverrideMaterial(s.overrideMaterial, s.overrideMaterialPassIndex);
  if (s.overrideDepthState) pass->SetDepthState(s.enableWrite, s.depthCompareFunction);
  const auto& st = s.stencilSettings;
  if (st.overrideStencilState)
    pass->SetStencilState(st.stencilReference, st.stencilCompareFunction, st.passOperation, st.failOperation,
                          st.zFailOperation);
  return pass;
}

void Common_RenderFeature::AddCamera_GrabScreen(player::Camera* camera, int grabPassEvent,
                                                GrabScreen_RenderPass::GrabSize size,
                                                player::DrawObjectsSettings* renderObjectSetting) {
  // Resolved before anything else, so a null camera throws before the caller's record is changed.
  const std::uint64_t key = LiveKey(camera);
  auto setting = std::make_shared<GrabScreen_RenderPass::Setting>();
  setting->grabPassEvent = grabPassEvent;
  setting->size = size;
  if (renderObjectSetting) {
    // The tag has to be written before BuildPass, which hands it to the pass's constructor.
    renderObjectSetting->passTag = "GrabRenderPass";
    setting->renderObjectPass = BuildPass(*renderObjectSetting);
  }
  cam2GrabScreen[key] = std::move(setting);
}

void Common_RenderFeature::AddCamera_Bloom(player::Camera* camera,
                                           std::shared_ptr<Bloom_RenderPass::Setting> setting) {
  // LiveKey throws before the map is indexed, so a null camera leaves no empty entry behind.
  cam2Bloom[LiveKey(camera)] = std::move(setting);
}

void Common_RenderFeature::AddCamera_RenderObject(player::Camera* camera,
                                                  const player::DrawObjectsSettings& settings) {
  // The registry holds the built pass and not the record, so a later change to the settings needs
  // another add to show.
  cam2RenderPass[LiveKey(camera)] = BuildPass(settings);
}

void Common_RenderFeature::AddCamera_ScreenEffect(player::Camera* camera, int passEvent,
                                                  RenderAction renderAction) {
  auto setting = std::make_shared<ScreenEffect_RenderPass::Setting>();
  setting->passEvent = passEvent;
  setting->renderAction = std::move(renderAction);
  cam2ScreenEffect[LiveKey(camera)] = std::move(setting);
}

void Common_RenderFeature::AddCamera_WaterRefractionMask(
    player::Camera* camera, std::shared_ptr<WaterRefractionMask_RenderPass::Setting> setting) {
  cam2WaterRefractionMask[LiveKey(camera)] = std::move(setting);
}

void Common_RenderFeature::RemoveCamera_GrabScreen(player::CameraHandle camera) {
  cam2GrabScreen.erase(Key(camera));
}
void Common_RenderFeature::RemoveCamera_Bloom(player::CameraHandle camera) {
  cam2Bloom.erase(Key(camera));
}
void Common_RenderFeature::RemoveCamera_RenderObject(player::CameraHandle camera) {
  cam2RenderPass.erase(Key(camera));
}
void Common_RenderFeature::RemoveCamera_ScreenEffect(player::CameraHandle camera) {
  cam2ScreenEffect.erase(Key(camera));
}
void Common_RenderFeature::RemoveCamera_WaterRefractionMask(player::CameraHandle camera) {
  cam2WaterRefractionMask.erase(Key(camera));
}

void Common_RenderFeature::Clear() {
  cam2GrabScreen.clear();
  cam2Bloom.clear();
  cam2RenderPass.clear();
  cam2ScreenEffect.clear();
  cam2WaterRefractionMask.clear();
}

void Common_RenderFeature::PruneDestroyedCameras() {
  Prune(cam2GrabScreen);
  Prune(cam2Bloom);
  Prune(cam2RenderPass);
  Prune(cam2ScreenEffect);
  Prune(cam2WaterRefractionMask);
}

void Common_RenderFeature::Create() {
  grabPass = std::make_unique<GrabScreen_RenderPass>();
  cleanAlphaPass = std::make_unique<CleanAlpha_RenderPass>();
  bloomPass = std::make_unique<Bloom_RenderPass>();
  screenEffectPass = std::make_unique<ScreenEffect_RenderPass>();
  waterRefractionMask = std::make_unique<WaterRefractionMask_RenderPass>();
  // A starting value only: AddRenderPasses overwrites it with the registered setting's event
  // before queuing the pass.
  waterRefractionMask->renderPassEvent = player::AfterRenderingOpaques;
}

void Common_RenderFeature::AddRenderPasses(player::Renderer& renderer, const player::RenderingData& data) {
  // Create fills all the pass pointers together, so testing grabPass stands for testing that
  // Create has run.
  if (!data.camera || !grabPass) return;
  PruneDestroyedCameras();
  // Lets go of the draw passes held for the previous selection. Those queued below are held until
  // the next call, because the renderer is given only raw pointers.
  _queuedDrawPasses.clear();
  const std::uint64_t camera = data.camera->Id();

  if (auto it = cam2GrabScreen.find(camera); it != cam2GrabScreen.end()) {
    // The pass object is shared by all cameras, so event and size are rewritten on each selection;
    // otherwise it would keep the values of the camera selected before.
    grabPass->renderPassEvent = it->second->grabPassEvent;
    grabPass->m_size = it->second->size;
    renderer.EnqueuePass(grabPass.get());
    if (it->second->renderObjectPass) {
      _queuedDrawPasses.push_back(it->second->renderObjectPass);
      renderer.EnqueuePass(it->second->renderObjectPass.get());
    }
  }
  // Registration accepts a null setting, so an entry can exist without one; such a camera gets no
  // bloom.
  if (auto it = cam2Bloom.find(camera); it != cam2Bloom.end() && it->second) {
    bloomPass->setting = it->second;
    bloomPass->renderPassEvent = it->second->rpEvent;
    // Queued ahead of bloom, and only when the setting asks for it; the same flag also adds an
    // extra first draw inside the bloom pass.
    if (it->second->_needCleanAlpha) renderer.EnqueuePass(cleanAlphaPass.get());
    renderer.EnqueuePass(bloomPass.get());
  }
  if (auto it = cam2RenderPass.find(camera); it != cam2RenderPass.end() && it->second) {
    _queuedDrawPasses.push_back(it->second);
    renderer.EnqueuePass(it->second.get());
  }
  if (auto it = cam2ScreenEffect.find(camera); it != cam2ScreenEffect.end() && it->second) {
    screenEffectPass->renderPassEvent = it->second->passEvent;
    // The pass gets its own copy of the action, so replacing the registry entry later in the frame
    // does not change what this camera draws.
    screenEffectPass->renderAction = it->second->renderAction;
    renderer.EnqueuePass(screenEffectPass.get());
  }
  if (auto it = cam2WaterRefractionMask.find(camera); it != cam2WaterRefractionMask.end() && it->second) {
    waterRefractionMask->renderPassEvent = it->second->passEvent;
    renderer.EnqueuePass(waterRefractionMask.get());
  }
}

}  // namespace OrvelHot
