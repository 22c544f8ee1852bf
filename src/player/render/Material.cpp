/*
 * Builds and copies materials, and looks up passes and property values by name with a fallback for
 * names that aren't found.
 */
#include "player/render/Material.h"

#include <stdexcept>

namespace player {

Material::Material(std::string name, std::shared_ptr<const Shader> shader)
    : EngineAsset(std::move(name), AssetType::Material), _shader(std::move(shader)) {
  // The other methods dereference the shader unchecked and rely on this throw. Name() is used
  // because the parameter has been moved from.
  if (!_shader) throw std::invalid_argument("material " + Name() + " has no shader");
}

// The queue is copied raw, so a -1 still defers to the shader's queue in the copy.
Material::Material(const Material& other)
    : EngineAsset(other.Name(), AssetType::Material),
      _shader(other._shader),
      _properties(other._properties),
      _renderQueue(other._renderQueue) {}

int Material::FindPassByLightMode(const std::string& lightMode) const {
  // Compares the tag exactly; an untagged pass isn't treated as "Forward" here.
  for (std::size_t i = 0; i < _shader->passes.size(); ++i)
    if (_shader->passes[i].Tag("LightMode") == lightMode) return static_cast<int>(i);
  return -1;
}

// A missing property reads as 0, so callers can't tell it from a stored 0.
float Material::GetFloat(const std::string& name) const {
  const float* v = _properties.FindFloat(name);
  return v ? *v : 0;
}

Vector4 Material::GetVector(const std::string& name) const {
  const Vector4* v = _properties.FindVector(name);
  return v ? *v : Vector4{};
}

Matrix4x4 Material::GetMatrix(const std::string& name) const {
  const Matrix4x4* v = _properties.FindMatrix(name);
  return v ? *v : Matrix4x4{};
}

}  // namespace player
