#pragma once
// The pipeline's own pass that draws the scene's renderers: those on the camera's culling mask
// and the filter's layer mask, whose material's queue lies in the filter's range, with the
// material passes whose "LightMode" tag is one of the filter's pass names (an untagged pass
// counts as "Forward"). Opaque queues draw front to back, transparent ones back to front, each
// sorted by queue first. Overrides: a material and its pass index (drawn instead of the
// renderer's own), the depth state (write flag, compare function), the stencil state and the
// camera's field of view and offset. The built-in opaque and transparent draws are two of these.
// Main thread only.
#include <string>
#include <vector>

#include "player/render/Material.h"
#include "player/render/RenderPass.h"

namespace player {

enum class RenderQueueType { Opaque, Transparent };

struct RenderQueueRange {
  int lower = 0, upper = 2500;
  static RenderQueueRange Opaque() { return {0, 2500}; }
  static RenderQueueRange Transparent() { return {2501, 5000}; }
  static RenderQueueRange All() { return {0, 5000}; }
};

// The settings record of a draw-objects pass, as render features build them.
struct DrawObjectsSettings {
  struct FilterSettings {
    RenderQueueType renderQueueType = RenderQueueType::Opaque;
    int layerMask = -1;
    std::vector<std::string> passNames;  // empty: "Forward" and "Unlit"
  };
  struct StencilSettings {
    bool overrideStencilState = false;
    int stencilReference = 0;
    CompareFunction stencilCompareFunction = CompareFunction::Always;
    StencilOp passOperation = StencilOp::Keep;
    StencilOp failOperation = StencilOp::Keep;
    StencilOp zFailOperation = StencilOp::Keep;
  };
  struct CameraSettings {
    bool overrideCamera = false;
    bool restoreCamera = true;
    Vector4 offset;
    float cameraFieldOfView = 60;
  };

  std::string passTag = "DrawObjects";
  int Event = AfterRenderingOpaques;
  FilterSettings filterSettings;
  MaterialPtr overrideMaterial;
  int overrideMaterialPassIndex = 0;
  bool overrideDepthState = false;
  bool enableWrite = true;
  CompareFunction depthCompareFunction = CompareFunction::LessEqual;
  StencilSettings stencilSettings;
  CameraSettings cameraSettings;
};

class DrawObjectsPass : public RenderPass {
 public:
  DrawObjectsPass(std::string name, int event, std::vector<std::string> shaderPassNames,
                  RenderQueueRange range, int layerMask, DrawObjectsSettings::CameraSettings camera = {},
                  bool builtIn = false);

  std::string Name() const override { return _name; }
  bool IsBuiltIn() const override { return _builtIn; }
  void SetOverrideMaterial(MaterialPtr material, int passIndex) {
    _overrideMaterial = std::move(material);
    _overridePass = passIndex;
  }
  void SetDepthState(bool write, CompareFunction compare);
  void SetStencilState(int reference, CompareFunction compare, StencilOp pass, StencilOp fail,
                       StencilOp zFail);

  const std::vector<std::string>& ShaderPassNames() const { return _passNames; }
  RenderQueueRange QueueRange() const { return _range; }
  int LayerMask() const { return _layerMask; }
  const MaterialPtr& OverrideMaterial() const { return _overrideMaterial; }
  int OverrideMaterialPassIndex() const { return _overridePass; }
  const std::optional<std::pair<bool, CompareFunction>>& DepthOverride() const { return _depth; }
  const std::optional<StencilState>& StencilOverride() const { return _stencil; }
  const DrawObjectsSettings::CameraSettings& CameraOverride() const { return _camera; }

  void Execute(RenderContext& context, const RenderingData& data) override;

 private:
  std::string _name;
  std::vector<std::string> _passNames;
  RenderQueueRange _range;
  int _layerMask;
  DrawObjectsSettings::CameraSettings _camera;
  bool _builtIn;
  MaterialPtr _overrideMaterial;
  int _overridePass = 0;
  std::optional<std::pair<bool, CompareFunction>> _depth;
  std::optional<StencilState> _stencil;
};

}  // namespace player
