#pragma once
// Command lists: what a render pass records for the render context to run. A list runs when it is
// submitted (`RenderContext::ExecuteCommandBuffer`), in recording order. Commands are plain values
// so that a list can be read back: tests and the trace inspect the recorded sizes, passes and the
// material values a blit saw (each material blit keeps a copy of its material's values as they
// were when it was recorded). Lists come from `CommandBufferPool` and go back to it. Main thread.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "player/Spatial.h"
#include "player/render/Material.h"
#include "player/render/Mesh.h"
#include "player/render/RenderTexture.h"

namespace player {

class MeshRenderer;

// A target: a temporary by name, or a texture itself (the camera's colour target, for one).
struct RenderTargetId {
  std::string name;
  TexturePtr texture;
  RenderTargetId() = default;
  RenderTargetId(std::string temporaryName) : name(std::move(temporaryName)) {}  // NOLINT: names convert
  RenderTargetId(const char* temporaryName) : name(temporaryName) {}             // NOLINT
  RenderTargetId(TexturePtr target)
      : name(target ? target->Name() : ""), texture(std::move(target)) {}  // NOLINT
  bool IsTemporary() const { return !texture; }
  bool operator==(const RenderTargetId& o) const { return name == o.name && texture == o.texture; }
};

namespace cmd {
struct GetTemporary {
  std::string name;
  RenderTextureDescriptor desc;
};
struct ReleaseTemporary {
  std::string name;
};
struct SetRenderTarget {
  RenderTargetId target;
};
struct ClearRenderTarget {
  bool clearDepth = true, clearColor = true;
  Vector4 colour;
  float depth = 1;
};
// material null: a plain copy by point samples. Otherwise `pass` of the material runs per
// destination pixel with "_MainTex" = source; `values` is the material's values at recording.
struct Blit {
  RenderTargetId source, dest;
  MaterialPtr material;
  int pass = 0;
  PropertyBlock values;
};
struct SetGlobalTexture {
  std::string name;
  RenderTargetId target;
};
struct SetGlobalFloat {
  std::string name;
  float value = 0;
};
struct SetGlobalVector {
  std::string name;
  Vector4 value;
};
struct SetGlobalMatrix {
  std::string name;
  Matrix4x4 value;
};
// `projection` with clip depth -1..1, as a camera's; the device conversion happens when drawing.
struct SetViewProjection {
  Matrix4x4 view, projection;
};
struct DrawMesh {
  MeshPtr mesh;
  Matrix4x4 matrix;
  MaterialPtr material;
  int subMesh = 0, pass = 0;
};
struct DrawRenderer {
  const MeshRenderer* renderer = nullptr;
  std::string objectName;
  MeshPtr mesh;
  Matrix4x4 matrix;
  MaterialPtr material;
  int subMesh = 0, pass = 0;
};
struct BeginSample {
  std::string name;
};
struct EndSample {
  std::string name;
};
}  // namespace cmd

using Command = std::variant<cmd::GetTemporary, cmd::ReleaseTemporary, cmd::SetRenderTarget,
                             cmd::ClearRenderTarget, cmd::Blit, cmd::SetGlobalTexture, cmd::SetGlobalFloat,
                             cmd::SetGlobalVector, cmd::SetGlobalMatrix, cmd::SetViewProjection,
                             cmd::DrawMesh, cmd::DrawRenderer, cmd::BeginSample, cmd::EndSample>;

// One line describing a command, for the trace.
std::string Describe(const Command& command);

class CommandBuffer {
 public:
  explicit CommandBuffer(std::string name = "") : _name(std::move(name)) {}

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  const std::vector<Command>& Commands() const { return _commands; }
  void Clear() { _commands.clear(); }

  void GetTemporaryRT(const std::string& name, const RenderTextureDescriptor& desc) {
    _commands.emplace_back(cmd::GetTemporary{name, desc});
  }
  void ReleaseTemporaryRT(const std::string& name) { _commands.emplace_back(cmd::ReleaseTemporary{name}); }
  void SetRenderTarget(const RenderTargetId& target) { _commands.emplace_back(cmd::SetRenderTarget{target}); }
  void ClearRenderTarget(bool clearDepth, bool clearColor, Vector4 colour, float depth = 1) {
    _commands.emplace_back(cmd::ClearRenderTarget{clearDepth, clearColor, colour, depth});
  }
  void Blit(const RenderTargetId& source, const RenderTargetId& dest) {
    _commands.emplace_back(cmd::Blit{source, dest, nullptr, 0, {}});
  }
  // Throws std::invalid_argument for a null material or a pass it does not have.
  void Blit(const RenderTargetId& source, const RenderTargetId& dest, const MaterialPtr& material,
            int pass = 0);
  void SetGlobalTexture(const std::string& name, const RenderTargetId& target) {
    _commands.emplace_back(cmd::SetGlobalTexture{name, target});
  }
  void SetGlobalFloat(const std::string& name, float value) {
    _commands.emplace_back(cmd::SetGlobalFloat{name, value});
  }
  void SetGlobalVector(const std::string& name, Vector4 value) {
    _commands.emplace_back(cmd::SetGlobalVector{name, value});
  }
  void SetGlobalMatrix(const std::string& name, const Matrix4x4& value) {
    _commands.emplace_back(cmd::SetGlobalMatrix{name, value});
  }
  void SetViewProjectionMatrices(const Matrix4x4& view, const Matrix4x4& projection) {
    _commands.emplace_back(cmd::SetViewProjection{view, projection});
  }
  // Throws std::invalid_argument for a null mesh or material, or a pass it does not have.
  void DrawMesh(const MeshPtr& mesh, const Matrix4x4& matrix, const MaterialPtr& material, int subMesh,
                int pass);
  // Throws std::invalid_argument for a null renderer, material or pass it does not have.
  void DrawRenderer(const MeshRenderer* renderer, const MaterialPtr& material, int subMesh, int pass);
  void BeginSample(const std::string& name) { _commands.emplace_back(cmd::BeginSample{name}); }
  void EndSample(const std::string& name) { _commands.emplace_back(cmd::EndSample{name}); }

 private:
  std::string _name;
  std::vector<Command> _commands;
};

using CommandBufferPtr = std::shared_ptr<CommandBuffer>;

// Lists reused frame after frame. `Outstanding` counts lists taken and not yet returned.
class CommandBufferPool {
 public:
  static CommandBufferPtr Get(const std::string& name = "");
  static void Release(const CommandBufferPtr& list);
  static int Outstanding();
};

// Returns its list to the pool when it goes out of scope, on every path.
class PooledCommandBuffer {
 public:
  explicit PooledCommandBuffer(const std::string& name) : _list(CommandBufferPool::Get(name)) {}
  ~PooledCommandBuffer() { CommandBufferPool::Release(_list); }
  PooledCommandBuffer(const PooledCommandBuffer&) = delete;
  PooledCommandBuffer& operator=(const PooledCommandBuffer&) = delete;
  CommandBuffer& operator*() const { return *_list; }
  CommandBuffer* operator->() const { return _list.get(); }

 private:
  CommandBufferPtr _list;
};

}  // namespace player
