#pragma once
// The components that switch one registry entry of the render feature for their camera: enabled,
// they register the camera with their settings; disabled, they remove it (an empty camera then
// raises, which the lifecycle boundary logs). Without a camera they register nothing.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "effects/Components/CameraComponent.h"
#include "effects/RenderPass/Bloom_RenderPass.h"
#include "effects/RenderPass/GrabScreen_RenderPass.h"
#include "effects/RenderPass/WaterRefractionMask_RenderPass.h"
#include "player/render/DrawObjectsPass.h"

namespace OrvelHot {

class ActiveCommonRender_GrabScreen : public CameraComponent {
 public:
  int grabPassEvent = player::AfterRenderingTransparents;
  GrabScreen_RenderPass::GrabSize grabSize = GrabScreen_RenderPass::GrabSize::HALF;
  player::DrawObjectsSettings renderSetting;
  bool isRenderObject = false;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class ActiveCommonRender_Bloom : public CameraComponent {
 public:
  std::shared_ptr<Bloom_RenderPass::Setting> setting = std::make_shared<Bloom_RenderPass::Setting>();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class ActiveCommonRender_RenderObject : public CameraComponent {
 public:
  player::DrawObjectsSettings renderSetting;

  // Each changes `renderSetting` and registers it for `myCamera` at once, enabled or not.
  void SetPassNames(std::vector<std::string> names);
  void SetOverrideMaterial(player::MaterialPtr mat);
  void SetLayMask(const std::vector<std::string>& layerNames);

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class ActiveCommonRender_WaterRefractionMask : public CameraComponent {
 public:
  std::shared_ptr<WaterRefractionMask_RenderPass::Setting> setting =
      std::make_shared<WaterRefractionMask_RenderPass::Setting>();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace OrvelHot
