/*
 * Records full-screen effects into a camera's command buffer. Enabling a component registers a
 * callback with Common_RenderFeature, which leads to the component's RenderAction; disabling takes
 * the camera out again. The effects work between the camera image, rtSource, and one or two
 * temporary textures of the pass, copying so that no blit reads and writes the same texture.
 * Before they ask for temporaries they check the pixel budget, and materials loaded by file name
 * are fetched on first use. The focus effect also changes scene state, layers and a second camera,
 * when it is added and removed.
 */
#include "effects/Components/ActiveCommonRender_ScreenEffect.h"

#include <algorithm>

#include "dialogs/UICommon.h"
#include "effects/EffectLog.h"
#include "effects/MaterialLoader.h"
#include "effects/RenderFeature/Common_RenderFeature.h"
#include "player/SceneObject.h"
#include "player/render/Layers.h"
#include "player/render/RenderContext.h"

namespace OrvelHot {

namespace {
// Without a context there is no budget to ask, and the size passes. Failure and success are
// reported under the same key, so the log can tell when the condition has cleared.
bool Fits(const player::RenderingData& data, int w, int h, const char* effect) {
  const player::RenderTextureDescriptor desc{w, h, 0, player::FilterMode::Point};
  const std::string key = std::string(effect) + " size";
  if (data.context && !data.context->Temporaries().Fits(desc)) {
    EffectLog::Failed(key, std::string(effect) + ": " + std::to_string(w) + "x" + std::to_string(h) +
                               " is over the pixel budget; nothing recorded this frame");
    return false;
  }
  EffectLog::Succeeded(key);
  return true;
}

bool Loaded(player::MaterialPtr& material, const char* file) {
  // The reference is to the component's own pointer, so a loaded material is kept for later
  // frames, and a failed load is tried again on the next one.
  if (!material) material = LoadEffectMaterial(file);
  const std::string key = std::string(file) + " missing";
  if (!material) {
    EffectLog::Failed(key, std::string(file) + " cannot be loaded; the effect records nothing this frame");
    return false;
  }
  EffectLog::Succeeded(key);
  return true;
}
}  // namespace

void ActiveCommonRender_ScreenEffect::OnEnable() {
  player::Camera* camera = ResolveCamera();
  if (!camera) return;
  // The callback holds a bare `this`, so the registration must not outlive the component;
  // OnDisable ends it.
  Common_RenderFeature::AddCamera_ScreenEffect(
      camera, passEvent,
      [this](player::CommandBuffer& cmd, const player::RenderingData& data, ScreenEffect_RenderPass& pass) {
        RenderAction(cmd, data, pass);
      });
  OnAddCamera();
}

void ActiveCommonRender_ScreenEffect::OnDisable() {
  // Tests the stored id instead of resolving the camera, so the removal does not depend on the
  // camera still being there.
  if (!myCamera.id) return;
  Common_RenderFeature::RemoveCamera_ScreenEffect(myCamera);
  OnRemoveCamera();
}

void ActiveCommonRender_SimpleScreen::RenderAction(player::CommandBuffer& cmd,
                                                   const player::RenderingData& data,
                                                   ScreenEffect_RenderPass& pass) {
  player::RenderTextureDescriptor desc = data.cameraTargetDescriptor;
  desc.filter = player::FilterMode::Point;
  if (!Fits(data, desc.width, desc.height, "material chain")) return;
  cmd.GetTemporaryRT(pass.tempRT.name, desc);
  // Each material reads the temporary and writes the image, and the result is copied back as input
  // for the next. Three materials thus take 1 + 3 x 2 = 7 blits; null entries are skipped.
  cmd.Blit(pass.rtSource, pass.tempRT);
  for (const auto& mat : mats) {
    if (!mat) continue;
    cmd.Blit(pass.tempRT, pass.rtSource, mat, 0);
    cmd.Blit(pass.rtSource, pass.tempRT);
  }
}

void ActiveCommon_BlurScreen::RecordBlur(player::CommandBuffer& cmd, const player::RenderingData& data,
                                         ScreenEffect_RenderPass& pass, player::MaterialPtr& blurMat,
                                         float blurRadius, int downSample, int iteration) {
  if (!Loaded(blurMat, "mat_screenBlur.mat")) return;
  blurMat->SetFloat("_BlurRadius", blurRadius);
  // Shifting an int by a negative count or by its full width is undefined, hence the clamp. At
  // 1920x1080, a downSample of 1 gives 960x540; 12 would give 0x0 and is raised to 1x1.
  const int shift = std::clamp(downSample, 0, 30);
  const int w = std::max(1, data.cameraTargetDescriptor.width >> shift);
  const int h = std::max(1, data.cameraTargetDescriptor.height >> shift);
  if (!Fits(data, w, h, "blur")) return;
  cmd.GetTemporaryRT(pass.tempRT.name, {w, h, 0, player::FilterMode::Point});
  cmd.GetTemporaryRT(pass.tempRT2.name, {w, h, 0, player::FilterMode::Point});
  cmd.Blit(pass.rtSource, pass.tempRT);
  // Pass 0 writes tempRT2 and pass 1 writes back, so the result is in tempRT after any number of
  // rounds and the final blit can rely on it. Three iterations make six blur blits; zero only
  // scales the image down and up.
  for (int i = 0; i < iteration; ++i) {
    cmd.Blit(pass.tempRT, pass.tempRT2, blurMat, 0);
    cmd.Blit(pass.tempRT2, pass.tempRT, blurMat, 1);
  }
  cmd.Blit(pass.tempRT, pass.rtSource);
}

void ActiveCommon_BlurScreen::RenderAction(player::CommandBuffer& cmd, const player::RenderingData& data,
                                           ScreenEffect_RenderPass& pass) {
  RecordBlur(cmd, data, pass, blurMat, blurRadius, downSample, iteration);
}

float ActiveCommon_DepthOfField::FocalDistance() const {
  if (auto focus = focusTransform.lock())
    return player::Length(focus->WorldPosition() - Object().WorldPosition());
  return focalDistance;
}

void ActiveCommon_DepthOfField::RenderAction(player::CommandBuffer& cmd, const player::RenderingData& data,
                                             ScreenEffect_RenderPass& pass) {
  if (!depthMat) {
    blurMat = LoadEffectMaterial("mat_screenBlur.mat");
    depthMat = LoadEffectMaterial("mat_depthField.mat");
  }
  if (!Loaded(blurMat, "mat_screenBlur.mat") || !Loaded(depthMat, "mat_depthField.mat")) return;
  cmd.SetGlobalFloat("_DepthFar", FocalDistance());
  cmd.SetGlobalFloat("_DepthAperture", aperture);
  const int w = std::max(1, data.cameraTargetDescriptor.width / 2);
  const int h = std::max(1, data.cameraTargetDescriptor.height / 2);
  if (!Fits(data, w, h, "depth of field")) return;
  cmd.GetTemporaryRT(pass.tempRT.name, {w, h, 0, player::FilterMode::Point});
  cmd.GetTemporaryRT(pass.tempRT2.name, {w, h, 0, player::FilterMode::Point});
  blurMat->SetFloat("_Offset", blurSize);
  cmd.Blit(pass.rtSource, pass.tempRT);
  cmd.Blit(pass.tempRT, pass.tempRT2, blurMat, 0);
  cmd.Blit(pass.tempRT2, pass.tempRT, blurMat, 1);
  // The blurred texture is temp2, one blur pass short of temp: the depth material was made for it.
  cmd.SetGlobalTexture("_BlurTex", pass.tempRT2);
  // With the blur held in temp2, temp is free to take a fresh copy of the image, so the last blit
  // can write rtSource while reading that copy.
  cmd.Blit(pass.rtSource, pass.tempRT);
  cmd.Blit(pass.tempRT, pass.rtSource, depthMat, 0);
}

void ActiveCommon_FocusObject::OnAddCamera() {
  auto go = focusGo.lock();
  player::Camera* cam = focusCam.Get();
  // Both the object and its camera are needed; lacking either, no layer is touched and nothing is
  // saved for the removal.
  if (!go || !cam) return;
  const int focusLayer = player::LayerMask::NameToLayer("FocusSp");
  if (focusLayer < 0) {
    EffectLog::Failed("FocusSp", "focus object: the layer \"FocusSp\" is not defined; nothing changed");
    return;
  }
  EffectLog::Succeeded("FocusSp");
  layer = go->Layer();
  _savedLayers.clear();
  // Has to run before SetSceneObjectLayer overwrites the layers. Objects are saved one by one
  // because they may differ: a root on layer 0 with a child on layer 5 gets back 0 and 5, which
  // `layer` alone could not restore.
  go->Walk([this](player::SceneObject& o) { _savedLayers.emplace_back(o.weak_from_this(), o.Layer()); });
  UICommon::SetSceneObjectLayer(go.get(), focusLayer);
  cam->SetCullingMask(player::LayerMask::Bit(focusLayer));
  cam->SetEnabled(true);
}

void ActiveCommon_FocusObject::RenderAction(player::CommandBuffer& cmd, const player::RenderingData& data,
                                            ScreenEffect_RenderPass& pass) {
  ActiveCommon_BlurScreen::RecordBlur(cmd, data, pass, blurMat, blurRadius, downSample, iteration);
}

void ActiveCommon_FocusObject::OnRemoveCamera() {
  if (focusGo.expired()) return;
  for (const auto& [object, saved] : _savedLayers)
    if (auto o = object.lock()) o->SetLayer(saved);
  _savedLayers.clear();
  if (player::Camera* cam = focusCam.Get()) cam->SetEnabled(false);
}

}  // namespace OrvelHot
