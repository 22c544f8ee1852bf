#pragma once
// Render passes, render features and the per-camera renderer that queues them (see
// RenderPipeline.h for the order in which the pipeline calls them). A pass is reconfigured for
// each camera before it is queued; the pipeline calls, per camera frame: OnCameraSetup for every
// queued pass, then Configure and Execute pass by pass in event order, then OnCameraCleanup for
// every pass. Commands recorded into the list handed to OnCameraSetup, Configure and
// OnCameraCleanup run right after the call returns. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "player/render/CommandBuffer.h"
#include "player/render/RenderTexture.h"

namespace player {

class Camera;
class RenderContext;
class Renderer;

// Points of a camera's frame; passes run in ascending order, equal events in queue order.
enum RenderPassEvent : int {
  BeforeRendering = 0,
  BeforeRenderingOpaques = 250,
  AfterRenderingOpaques = 300,
  BeforeRenderingTransparents = 450,
  AfterRenderingTransparents = 500,
  AfterRenderingPostProcessing = 600,
  AfterRendering = 1000,
};

struct RenderingData {
  Camera* camera = nullptr;
  // The camera target: its full size, with depth.
  RenderTextureDescriptor cameraTargetDescriptor;
  Renderer* renderer = nullptr;
  // The context the camera renders with (its pool of temporaries, for a budget check).
  RenderContext* context = nullptr;
};

class RenderPass {
 public:
  virtual ~RenderPass() = default;

  int renderPassEvent = AfterRenderingOpaques;
  // The pass's name in the trace.
  virtual std::string Name() const { return "render pass"; }
  // Built-in draws run after the queued passes of their own event.
  virtual bool IsBuiltIn() const { return false; }

  virtual void OnCameraSetup(CommandBuffer& /*cmd*/, const RenderingData& /*data*/) {}
  virtual void Configure(CommandBuffer& /*cmd*/, const RenderTextureDescriptor& /*cameraTarget*/) {}
  virtual void Execute(RenderContext& context, const RenderingData& data) = 0;
  virtual void OnCameraCleanup(CommandBuffer& /*cmd*/) {}

  // The target bound while Execute runs; the camera colour target when none is declared. The
  // declaration holds for the current camera frame only.
  void ConfigureTarget(const RenderTargetId& target) { _declaredTarget = target; }
  const std::optional<RenderTargetId>& DeclaredTarget() const { return _declaredTarget; }
  void ResetTarget() { _declaredTarget.reset(); }

 private:
  std::optional<RenderTargetId> _declaredTarget;
};

class RenderFeature {
 public:
  virtual ~RenderFeature() = default;
  // Once, when the pipeline takes the feature.
  virtual void Create() {}
  // For every camera in every frame: queue the passes this camera needs.
  virtual void AddRenderPasses(Renderer& renderer, const RenderingData& data) = 0;
};

// The per-camera queue of passes, and the camera's targets.
class Renderer {
 public:
  void EnqueuePass(RenderPass* pass);
  const std::vector<RenderPass*>& Queue() const { return _queue; }
  // The camera's colour target (the screen or the camera's own texture) and its depth (the same
  // texture: colour and depth live in one target here).
  const TexturePtr& CameraColorTarget() const { return _colour; }

 private:
  friend class RenderPipeline;
  std::vector<RenderPass*> _queue;
  TexturePtr _colour;
};

}  // namespace player
