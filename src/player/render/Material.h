#pragma once
// A material: a shader (its passes) plus the material's own property values, shared by every
// renderer that uses it. Edited on the main thread only.
#include <memory>
#include <string>

#include "player/assets/EngineAsset.h"
#include "player/render/Shader.h"
#include "player/render/ShaderProperties.h"

namespace player {

class Material : public EngineAsset {
 public:
  Material(std::string name, std::shared_ptr<const Shader> shader);
  // A copy with its own property values and the same shader.
  Material(const Material& other);
  Material& operator=(const Material&) = delete;

  const Shader& GetShader() const { return *_shader; }
  int PassCount() const { return static_cast<int>(_shader->passes.size()); }
  const ShaderPass& Pass(int index) const { return _shader->passes.at(static_cast<std::size_t>(index)); }
  // Index of the first pass with that LightMode tag, or -1.
  int FindPassByLightMode(const std::string& lightMode) const;
  int RenderQueue() const { return _renderQueue >= 0 ? _renderQueue : _shader->renderQueue; }
  void SetRenderQueue(int queue) { _renderQueue = queue; }

  void SetFloat(const std::string& name, float value) { _properties.SetFloat(name, value); }
  void SetVector(const std::string& name, Vector4 value) { _properties.SetVector(name, value); }
  void SetMatrix(const std::string& name, const Matrix4x4& value) { _properties.SetMatrix(name, value); }
  void SetTexture(const std::string& name, TexturePtr texture) {
    _properties.SetTexture(name, std::move(texture));
  }
  float GetFloat(const std::string& name) const;
  Vector4 GetVector(const std::string& name) const;
  Matrix4x4 GetMatrix(const std::string& name) const;
  const PropertyBlock& Properties() const { return _properties; }

 private:
  std::shared_ptr<const Shader> _shader;
  PropertyBlock _properties;
  int _renderQueue = -1;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace player
