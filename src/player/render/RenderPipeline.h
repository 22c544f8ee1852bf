#pragma once
// The render pipeline: draws every enabled camera once per frame, after the updates (the engine
// calls Render from its frame; see Engine.h). The contract every pass and effect relies on:
//
// 1. Frame. Base cameras render in ascending depth (equal depths in the order they were enabled),
//    each followed by the live cameras of its stack in stack order, drawn over its image without
//    clearing colour (their depth is cleared). A camera runs to its end before the next starts:
//    the begin-rendering notification (every subscriber, with the context and the camera); pass
//    selection (the built-in opaque and transparent draws, then each feature's AddRenderPasses);
//    a stable sort by event, a built-in draw after the queued passes of its own event (both
//    orders are kept in the trace); OnCameraSetup of every pass; Configure then Execute pass by
//    pass; OnCameraCleanup of every pass. The built-in opaque draw (queues 0..2500) has event 250,
//    so it runs after passes at events <= 250 and before 300; the transparent one (2501..5000,
//    blended, back to front) has event 450, before 500. A command list runs when submitted.
// 2. Spaces. Scene objects compose local position, rotation and scale through their parents;
//    view space looks down -z; a camera's projection gives clip depth -1..1; the device uses
//    depth 0..1 with y up and no flip for textures, and GetDeviceProjectionMatrix converts.
// 3. Targets. RGBA 32-bit float in gamma space (what a PNG shows), optional float depth and 8-bit
//    stencil. The screen is device-sized; a camera draws in its pixel rectangle. Temporaries by
//    name from the pool (size, depth bits, point or bilinear). Texel centres at (i + 0.5) / n,
//    clamp addressing, uv origin bottom-left; a PNG's rows are written top first.
// 4. A blit runs a pass kernel per destination pixel with the source bound as "_MainTex" and its
//    size as "_MainTex_TexelSize"; a plain blit copies by point samples. Material values are read
//    from the draw, then the material, then the globals; a missing one is 0.
// 5. Rasteriser: see Rasteriser.h. After the opaque draw the globals hold "_CameraDepthTexture"
//    (the camera target, its depth) and "_ProjectionParams" (1, near, far, 1 / far).
// 6. Cameras: see Camera.h. Command lists come from CommandBufferPool; profiling markers a camera
//    frame leaves open are logged as an error and closed.
// 7. Every callback into passes, features and subscribers runs in the lifecycle boundary: an
//    exception is logged and the frame goes on with the next call.
// 8. Kernel rows may run on worker threads; results are the same bit for bit at any count.
//
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "player/render/Camera.h"
#include "player/render/DrawObjectsPass.h"
#include "player/render/RenderContext.h"
#include "player/render/RenderPass.h"
#include "player/render/RenderTrace.h"

namespace player {

class Engine;

class RenderPipeline {
 public:
  // `threads` for kernel rows, counting the main thread; 0 picks the usable cores (at most 8).
  explicit RenderPipeline(unsigned threads = 0);
  ~RenderPipeline();
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;

  // Takes the feature and calls its Create.
  void AddFeature(std::shared_ptr<RenderFeature> feature);
  // Makes `engine` render through this pipeline every frame (until Detach or destruction).
  void Attach(Engine& engine);
  void Detach();

  // Renders every camera once.
  void Render();

  // The device-sized screen target (made on first use, resized with the device's screen).
  const TexturePtr& Screen();
  const FrameTrace& LastFrame() const { return _trace; }
  RenderContext& Context() { return _context; }
  unsigned Threads() { return _context.Workers().Threads(); }

  using BeginCameraCallback = std::function<void(RenderContext&, Camera&)>;
  // The notification that a camera begins rendering. Returns an id for Remove.
  static int AddBeginCameraRendering(BeginCameraCallback callback);
  static void RemoveBeginCameraRendering(int id);
  static std::size_t BeginCameraRenderingCount();

 private:
  void RenderCamera(Camera& camera, bool overlay);
  void RunStage(const char* stage, RenderPass& pass, const std::function<void(CommandBuffer&)>& call);

  RenderContext _context;
  std::vector<std::shared_ptr<RenderFeature>> _features;
  DrawObjectsPass _opaque;
  DrawObjectsPass _transparent;
  TexturePtr _screen;
  FrameTrace _trace;
  Engine* _engine = nullptr;
};

}  // namespace player
