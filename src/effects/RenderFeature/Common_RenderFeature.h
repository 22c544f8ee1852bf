#pragma once
// The one render feature of the game's cameras. Effects are switched per camera: components on
// the cameras register a camera and its settings in the static registries below, and every frame
// the feature queues, for the camera being rendered, the passes its registries hold, in a fixed
// order: grab (and its draw-objects pass), clean alpha and bloom, draw objects, screen effect,
// refraction mask. The registries key by camera id, never reused: an entry whose camera was
// destroyed is pruned at selection and never handed to a later camera. The feature's pass
// objects are made once and reconfigured for each camera before they are queued.
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "effects/RenderPass/Bloom_RenderPass.h"
#include "effects/RenderPass/GrabScreen_RenderPass.h"
#include "effects/RenderPass/ScreenEffect_RenderPass.h"
#include "effects/RenderPass/ScreenMesh_RenderPass.h"
#include "effects/RenderPass/WaterRefractionMask_RenderPass.h"
#include "player/render/Camera.h"
#include "player/render/DrawObjectsPass.h"
#include "player/render/RenderPass.h"

namespace OrvelHot {

class Common_RenderFeature : public player::RenderFeature {
 public:
  template <class T>
  using Registry = std::map<std::uint64_t, T>;

  static inline Registry<std::shared_ptr<GrabScreen_RenderPass::Setting>> cam2GrabScreen;
  static inline Registry<std::shared_ptr<Bloom_RenderPass::Setting>> cam2Bloom;
  static inline Registry<std::shared_ptr<player::DrawObjectsPass>> cam2RenderPass;
  static inline Registry<std::shared_ptr<ScreenEffect_RenderPass::Setting>> cam2ScreenEffect;
  static inline Registry<std::shared_ptr<WaterRefractionMask_RenderPass::Setting>> cam2WaterRefractionMask;

  // Each add replaces the camera's entry; each remove drops it (nothing when absent). A null
  // camera (or an empty handle) throws std::invalid_argument.
  // `renderObjectSetting` may be null; when given, its pass tag becomes "GrabRenderPass" (the
  // caller's record changes) and a draw-objects pass built from it is kept in the setting.
  static void AddCamera_GrabScreen(player::Camera* camera, int grabPassEvent,
                                   GrabScreen_RenderPass::GrabSize size,
                                   player::DrawObjectsSettings* renderObjectSetting);
  // Keeps the caller's setting object itself.
  static void AddCamera_Bloom(player::Camera* camera, std::shared_ptr<Bloom_RenderPass::Setting> setting);
  static void AddCamera_RenderObject(player::Camera* camera, const player::DrawObjectsSettings& settings);
  static void AddCamera_ScreenEffect(player::Camera* camera, int passEvent, RenderAction renderAction);
  static void AddCamera_WaterRefractionMask(player::Camera* camera,
                                            std::shared_ptr<WaterRefractionMask_RenderPass::Setting> setting);
  static void RemoveCamera_GrabScreen(player::CameraHandle camera);
  static void RemoveCamera_Bloom(player::CameraHandle camera);
  static void RemoveCamera_RenderObject(player::CameraHandle camera);
  static void RemoveCamera_ScreenEffect(player::CameraHandle camera);
  static void RemoveCamera_WaterRefractionMask(player::CameraHandle camera);
  // Empties all five registries.
  static void Clear();

  // The draw-objects pass a settings record describes.
  static std::shared_ptr<player::DrawObjectsPass> BuildPass(const player::DrawObjectsSettings& settings);

  std::unique_ptr<GrabScreen_RenderPass> grabPass;
  std::unique_ptr<Bloom_RenderPass> bloomPass;
  std::unique_ptr<CleanAlpha_RenderPass> cleanAlphaPass;
  std::unique_ptr<ScreenEffect_RenderPass> screenEffectPass;
  std::unique_ptr<WaterRefractionMask_RenderPass> waterRefractionMask;

  void Create() override;
  void AddRenderPasses(player::Renderer& renderer, const player::RenderingData& data) override;

 private:
  static std::uint64_t Key(const player::CameraHandle& camera);
  // The draw-objects passes queued for the camera now: a component replacing its entry during
  // the camera's frame does not free a queued pass.
  std::vector<std::shared_ptr<player::DrawObjectsPass>> _queuedDrawPasses;
  static void PruneDestroyedCameras();
};

}  // namespace OrvelHot
