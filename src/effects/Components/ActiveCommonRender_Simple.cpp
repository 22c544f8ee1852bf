/*
 * Ties grab-screen, bloom, render-object and water-refraction passes to the enabled state of their
 * components. Enabling resolves the camera and registers it with Common_RenderFeature together
 * with the component's settings; if no camera is found, nothing is registered. Disabling removes
 * it by the handle myCamera.
 */
#include "effects/Components/ActiveCommonRender_Simple.h"

#include "effects/RenderFeature/Common_RenderFeature.h"
#include "player/render/Layers.h"

namespace OrvelHot {

void ActiveCommonRender_GrabScreen::OnEnable() {
  // The render setting is passed as a pointer to this component's own member, or as null when
  // isRenderObject is off.
  if (player::Camera* camera = ResolveCamera())
    Common_RenderFeature::AddCamera_GrabScreen(camera, grabPassEvent, grabSize,
                                               isRenderObject ? &renderSetting : nullptr);
}
void ActiveCommonRender_GrabScreen::OnDisable() {
  Common_RenderFeature::RemoveCamera_GrabScreen(myCamera);
}

void ActiveCommonRender_Bloom::OnEnable() {
  if (player::Camera* camera = ResolveCamera()) Common_RenderFeature::AddCamera_Bloom(camera, setting);
}
void ActiveCommonRender_Bloom::OnDisable() {
  Common_RenderFeature::RemoveCamera_Bloom(myCamera);
}

void ActiveCommonRender_RenderObject::OnEnable() {
  if (player::Camera* camera = ResolveCamera())
    Common_RenderFeature::AddCamera_RenderObject(camera, renderSetting);
}
void ActiveCommonRender_RenderObject::OnDisable() {
  Common_RenderFeature::RemoveCamera_RenderObject(myCamera);
}
void ActiveCommonRender_RenderObject::SetPassNames(std::vector<std::string> names) {
  // Replaces the whole list, then hands the full setting over again, as the two setters below do,
  // with whatever myCamera resolves to at that moment.
  renderSetting.filterSettings.passNames = std::move(names);
  Common_RenderFeature::AddCamera_RenderObject(myCamera.Get(), renderSetting);
}
void ActiveCommonRender_RenderObject::SetOverrideMaterial(player::MaterialPtr mat) {
  renderSetting.overrideMaterial = std::move(mat);
  Common_RenderFeature::AddCamera_RenderObject(myCamera.Get(), renderSetting);
}
void ActiveCommonRender_RenderObject::SetLayMask(const std::vector<std::string>& layerNames) {
  // The mask is built from these names alone; layers set earlier are dropped unless named again.
  renderSetting.filterSettings.layerMask = player::LayerMask::GetMask(layerNames);
  Common_RenderFeature::AddCamera_RenderObject(myCamera.Get(), renderSetting);
}

void ActiveCommonRender_WaterRefractionMask::OnEnable() {
  if (player::Camera* camera = ResolveCamera())
    Common_RenderFeature::AddCamera_WaterRefractionMask(camera, setting);
}
void ActiveCommonRender_WaterRefractionMask::OnDisable() {
  Common_RenderFeature::RemoveCamera_WaterRefractionMask(myCamera);
}

}  // namespace OrvelHot
