/*
 * Renders a frame: base cameras in ascending depth, each followed by the overlays of its stack.
 * For each camera it prepares the context and clears the camera's rectangle, lets subscribers and
 * features contribute, sorts the queued passes together with the two built-in draws, and runs
 * their stages. All cameras share one context, so globals set for one remain visible to the next
 * until overwritten, while temporaries are released after each camera. Attach makes Render the
 * engine's render step, and the trace is rebuilt on every Render.
 */
#include "player/render/RenderPipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "player/DeviceFacts.h"
#include "player/Engine.h"
#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/SceneObject.h"

namespace player {

namespace {
// Ids start at 1 and count up without reuse on removal, and the map is ordered by id, so callbacks
// run in the order they subscribed.
struct Subscribers {
  std::map<int, RenderPipeline::BeginCameraCallback> callbacks;
  int nextId = 1;
};
// One static list serves every pipeline in the process; it is created on first use.
Subscribers& BeginCamera() {
  static Subscribers subscribers;
  return subscribers;
}
}  // namespace

RenderPipeline::RenderPipeline(unsigned threads)
    : _context(threads),
      _opaque("Draw Opaque Objects", BeforeRenderingOpaques, {}, RenderQueueRange::Opaque(), -1, {}, true),
      _transparent("Draw Transparent Objects", BeforeRenderingTransparents, {},
                   RenderQueueRange::Transparent(), -1, {}, true) {}

RenderPipeline::~RenderPipeline() {
  Detach();
}

void RenderPipeline::AddFeature(std::shared_ptr<RenderFeature> feature) {
  if (!feature) return;
  CallGuarded("RenderFeature.Create", [&] { feature->Create(); });
  _features.push_back(std::move(feature));
}

// The step captures a raw `this`, which is why the destructor detaches. Detaching first also keeps
// a previously attached engine from calling this pipeline.
void RenderPipeline::Attach(Engine& engine) {
  Detach();
  _engine = &engine;
  engine.SetRenderStep([this] { Render(); });
}

void RenderPipeline::Detach() {
  if (_engine) _engine->SetRenderStep(nullptr);
  _engine = nullptr;
}

int RenderPipeline::AddBeginCameraRendering(BeginCameraCallback callback) {
  Subscribers& s = BeginCamera();
  const int id = s.nextId++;
  s.callbacks[id] = std::move(callback);
  return id;
}

void RenderPipeline::RemoveBeginCameraRendering(int id) {
  BeginCamera().callbacks.erase(id);
}

std::size_t RenderPipeline::BeginCameraRenderingCount() {
  return BeginCamera().callbacks.size();
}

// The target is replaced only when the device size changes. Sizes are raised to at least 1, so a
// device reporting 0 x 0 gets a 1 x 1 target.
const TexturePtr& RenderPipeline::Screen() {
  const DeviceInfo& device = DeviceFacts::Current();
  const int w = std::max(1, device.screenWidth), h = std::max(1, device.screenHeight);
  if (!_screen || _screen->Width() != w || _screen->Height() != h)
    _screen = std::make_shared<RenderTexture>("Screen", RenderTextureDescriptor{w, h, 24, FilterMode::Point});
  return _screen;
}

void RenderPipeline::Render() {
  _trace = FrameTrace{};
  // Called for its effect: RenderCamera reads `_screen` directly and relies on it existing at the
  // current size.
  Screen();
  std::vector<Camera*> bases;
  for (Camera* camera : Camera::AllEnabled())
    if (camera->RenderType() == CameraRenderType::Base) bases.push_back(camera);
  // Cameras of equal depth keep the order in which AllEnabled lists them.
  std::stable_sort(bases.begin(), bases.end(), [](Camera* a, Camera* b) { return a->Depth() < b->Depth(); });
  // Cameras disabled by an earlier camera's callbacks are skipped by id lookup.
  std::vector<CameraHandle> order;
  for (Camera* base : bases) order.emplace_back(base);
  for (const CameraHandle& handle : order) {
    Camera* base = handle.Get();
    if (!base || !base->IsActiveAndEnabled()) continue;
    RenderCamera(*base, false);
    // The stack is copied after the base camera has rendered, so changes made by that camera's
    // callbacks count, while edits made during the overlays do not disturb this loop.
    const CameraStack stack = *base->Stack();
    for (const CameraHandle& overlayHandle : stack) {
      Camera* overlay = overlayHandle.Get();
      if (overlay && overlay->IsActiveAndEnabled() && overlay->RenderType() == CameraRenderType::Overlay)
        RenderCamera(*overlay, true);
    }
  }
}

// Recording and running share one guarded call, so the commands take effect before the next stage
// starts. A stage that records nothing leaves no list in the trace.
void RenderPipeline::RunStage(const char* stage, RenderPass& pass,
                              const std::function<void(CommandBuffer&)>& call) {
  PooledCommandBuffer list(pass.Name() + " / " + stage);
  CallGuarded(pass.Name() + "." + stage, [&] {
    call(*list);
    if (!list->Commands().empty()) _context.ExecuteCommandBuffer(*list);
  });
}

void RenderPipeline::RenderCamera(Camera& camera, bool overlay) {
  _trace.cameras.emplace_back();
  // The context keeps the address of this record until EndCamera, so the record must stay in place
  // while the camera renders.
  CameraRecord& record = _trace.cameras.back();
  record.camera = camera.Object().Name();
  record.id = camera.Id();
  record.overlay = overlay;

  TexturePtr target = camera.TargetTexture() ? camera.TargetTexture() : _screen;
  const PixelRect rect = camera.GetPixelRect();
  _context.BeginCamera(&camera, Viewport{rect.x, rect.y, rect.width, rect.height}, &record);
  Camera::SetCurrent(&camera);
  _context.SetActiveTarget(target);
  _context.SetViewProjection(camera.WorldToCameraMatrix(), camera.ProjectionMatrix());
  const Vector3 eye = camera.Object().WorldPosition();
  _context.Globals().SetVector("_WorldSpaceCameraPos", {eye.x, eye.y, eye.z, 1});
  // For a 1920 x 1080 rectangle this gives (1920, 1080, about 1.00052, about 1.00093); the max
  // calls prevent a division by zero for an empty rectangle.
  _context.Globals().SetVector("_ScreenParams", {rect.width, rect.height, 1 + 1 / std::max(rect.width, 1.0f),
                                                 1 + 1 / std::max(rect.height, 1.0f)});

  // Clear inside the camera's rectangle: a base camera its colour and depth, an overlay its depth.
  {
    // Bounds round outwards and are clamped to the target: x = 10.5 with width 20 clears columns
    // 10 to 30. A rectangle wholly outside leaves the loops nothing to do.
    const int x0 = std::max(0, static_cast<int>(std::floor(rect.x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(rect.y)));
    const int x1 = std::min(target->Width(), static_cast<int>(std::ceil(rect.x + rect.width)));
    const int y1 = std::min(target->Height(), static_cast<int>(std::ceil(rect.y + rect.height)));
    const Vector4 clear = camera.ClearColor();
    for (int y = y0; y < y1; ++y) {
      if (!overlay)
        for (int x = x0; x < x1; ++x) target->At(x, y) = clear;
      if (target->HasDepth())
        for (int x = x0; x < x1; ++x) {
          target->DepthRow(y)[x] = 1.0f;
          target->StencilRow(y)[x] = 0;
        }
    }
  }

  // Iterating over a copy lets a callback subscribe or unsubscribe while it runs; one removed
  // during the loop still gets this camera's call. The init-capture is there because lambdas
  // cannot capture structured bindings before C++20.
  for (const auto& [id, callback] : std::map(BeginCamera().callbacks))
    CallGuarded("beginCameraRendering", [&, cb = callback] { cb(_context, camera); });

  Renderer renderer;
  renderer._colour = target;
  RenderingData data;
  data.camera = &camera;
  data.cameraTargetDescriptor = target->Descriptor();
  data.renderer = &renderer;
  data.context = &_context;
  renderer.EnqueuePass(&_opaque);
  renderer.EnqueuePass(&_transparent);
  for (const auto& feature : _features)
    CallGuarded("RenderFeature.AddRenderPasses", [&] { feature->AddRenderPasses(renderer, data); });

  std::vector<RenderPass*> passes = renderer.Queue();
  for (RenderPass* pass : passes) record.queued.push_back({pass->Name(), pass->renderPassEvent});
  // Doubling the event leaves room for the built-in flag: at event 250 a feature's pass gets 500
  // and the built-in draw 501, while event 251 gets 502. The stable sort keeps queue order for
  // equal keys, and long long keeps the doubling from overflowing.
  std::stable_sort(passes.begin(), passes.end(), [](const RenderPass* a, const RenderPass* b) {
    const long long ka = 2LL * a->renderPassEvent + (a->IsBuiltIn() ? 1 : 0);
    const long long kb = 2LL * b->renderPassEvent + (b->IsBuiltIn() ? 1 : 0);
    return ka < kb;
  });
  for (RenderPass* pass : passes) record.run.push_back({pass->Name(), pass->renderPassEvent});

  for (RenderPass* pass : passes) {
    // Passes outlive the frame, so last frame's target is dropped before OnCameraSetup can declare
    // a new one.
    pass->ResetTarget();
    RunStage("OnCameraSetup", *pass, [&](CommandBuffer& cmd) { pass->OnCameraSetup(cmd, data); });
  }
  for (std::size_t i = 0; i < passes.size(); ++i) {
    RenderPass* pass = passes[i];
    const auto start = std::chrono::steady_clock::now();
    RunStage("Configure", *pass,
             [&](CommandBuffer& cmd) { pass->Configure(cmd, data.cameraTargetDescriptor); });
    CallGuarded(pass->Name() + ".Execute", [&] {
      TexturePtr bound = target;
      // Resolved only after the Configure commands have run, so a temporary obtained there can be
      // the declared target.
      if (pass->DeclaredTarget()) bound = _context.Resolve(*pass->DeclaredTarget());
      // Rebinding for each pass stops a target left by an earlier blit from carrying over; view
      // and projection changes do carry over.
      _context.SetActiveTarget(bound);
      pass->Execute(_context, data);
    });
    // `run` was filled from the sorted passes, so index i matches. The time covers Configure and
    // Execute, not setup or cleanup.
    record.run[i].milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // These globals are set once the opaque draw is done; passes sorted before it see whatever
    // values were there already. The depth texture is the camera target itself, since colour and
    // depth share one texture.
    if (pass == &_opaque) {
      _context.Globals().SetTexture("_CameraDepthTexture", target);
      _context.Globals().SetVector(
          "_ProjectionParams", {1, camera.NearClipPlane(), camera.FarClipPlane(), 1 / camera.FarClipPlane()});
    }
  }
  // Cleanup waits until the last pass has executed, so a temporary released here was still
  // available to later passes.
  for (RenderPass* pass : passes)
    RunStage("OnCameraCleanup", *pass, [&](CommandBuffer& cmd) { pass->OnCameraCleanup(cmd); });

  // This check has to precede EndCamera, which clears the markers.
  if (!_context.OpenMarkers().empty()) {
    std::string open;
    for (const auto& name : _context.OpenMarkers()) open += " \"" + name + "\"";
    EngineLog::Error("camera " + record.camera + " left profiling markers open:" + open);
  }
  // Whatever a pass forgot to release does not outlive the camera frame.
  _context.Temporaries().ReleaseAll();
  Camera::SetCurrent(nullptr);
  _context.EndCamera();
}

}  // namespace player
