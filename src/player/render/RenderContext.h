#pragma once
// Runs command lists and draws for the camera rendering now: resolves targets (temporaries by
// name from the pool, textures as they are), keeps the active target, the view and projection
// matrices, the global shader values and the open profiling markers, and hands blits and draws
// to the rasteriser. Every list it runs is also copied into the frame's trace. Owned by the
// RenderPipeline; main thread only.
#include <optional>
#include <string>
#include <vector>

#include "player/render/CommandBuffer.h"
#include "player/render/Rasteriser.h"
#include "player/render/RenderTrace.h"
#include "player/render/RowWorkers.h"
#include "player/render/TemporaryTargets.h"

namespace player {

class Camera;

class RenderContext {
 public:
  explicit RenderContext(unsigned threads);

  // Runs the list now, in order. A failing command throws; the commands before it have run.
  void ExecuteCommandBuffer(const CommandBuffer& list);

  // Draws `pass` of `material` for one sub-mesh at `matrix` into the active target, in the
  // camera's pixel rectangle. `state` replaces the pass's render state when given.
  void DrawMesh(const Mesh& mesh, int subMesh, const Matrix4x4& matrix, const Material& material, int pass,
                const std::optional<RenderState>& state = std::nullopt);

  PropertyBlock& Globals() { return _globals; }
  TemporaryTargets& Temporaries() { return _temporaries; }
  RowWorkers& Workers() { return _workers; }
  // Resolves a target; throws std::runtime_error for a temporary name not bound now.
  TexturePtr Resolve(const RenderTargetId& id) const;
  const TexturePtr& ActiveTarget() const { return _active; }
  void SetActiveTarget(TexturePtr target) { _active = std::move(target); }
  const Matrix4x4& View() const { return _view; }
  const Matrix4x4& Projection() const { return _projection; }
  void SetViewProjection(const Matrix4x4& view, const Matrix4x4& projection) {
    _view = view;
    _projection = projection;
  }
  // The camera rendering now and the viewport draws use.
  void BeginCamera(Camera* camera, const Viewport& viewport, CameraRecord* record);
  void EndCamera();
  Camera* CurrentCamera() const { return _camera; }
  const Viewport& CurrentViewport() const { return _viewport; }
  // Names of the profiling markers opened and not yet closed in this camera frame.
  const std::vector<std::string>& OpenMarkers() const { return _markers; }
  void NoteList(const std::string& name, const std::vector<Command>& commands);

 private:
  void Run(const Command& command);
  void RunOne(const cmd::GetTemporary& c);
  void RunOne(const cmd::ReleaseTemporary& c);
  void RunOne(const cmd::SetRenderTarget& c);
  void RunOne(const cmd::ClearRenderTarget& c);
  void RunOne(const cmd::Blit& c);
  void RunOne(const cmd::SetGlobalTexture& c);
  void RunOne(const cmd::SetGlobalFloat& c);
  void RunOne(const cmd::SetGlobalVector& c);
  void RunOne(const cmd::SetGlobalMatrix& c);
  void RunOne(const cmd::SetViewProjection& c);
  void RunOne(const cmd::DrawMesh& c);
  void RunOne(const cmd::DrawRenderer& c);
  void RunOne(const cmd::BeginSample& c);
  void RunOne(const cmd::EndSample& c);

  RowWorkers _workers;
  TemporaryTargets _temporaries;
  PropertyBlock _globals;
  TexturePtr _active;
  Matrix4x4 _view = Matrix4x4::Identity();
  Matrix4x4 _projection = Matrix4x4::Identity();
  Camera* _camera = nullptr;
  Viewport _viewport;
  CameraRecord* _record = nullptr;
  std::vector<std::string> _markers;
};

}  // namespace player
