#include "player/render/ShaderProperties.h"

namespace player {

namespace {
const RenderTexture& BlackTexel() {
  static const RenderTexture black("black", RenderTextureDescriptor{1, 1, 0, FilterMode::Point});
  return black;
}
}  // namespace

float ShaderInputs::Float(const std::string& name) const {
  for (const PropertyBlock* layer : _layers)
    if (layer)
      if (const float* value = layer->FindFloat(name)) return *value;
  return 0;
}

Vector4 ShaderInputs::Vector(const std::string& name) const {
  for (const PropertyBlock* layer : _layers)
    if (layer)
      if (const Vector4* value = layer->FindVector(name)) return *value;
  return {};
}

Matrix4x4 ShaderInputs::Matrix(const std::string& name) const {
  for (const PropertyBlock* layer : _layers)
    if (layer)
      if (const Matrix4x4* value = layer->FindMatrix(name)) return *value;
  return {};
}

const RenderTexture* ShaderInputs::Texture(const std::string& name) const {
  for (const PropertyBlock* layer : _layers)
    if (layer)
      if (const TexturePtr* value = layer->FindTexture(name); value && *value) return value->get();
  return &BlackTexel();
}

bool ShaderInputs::HasTexture(const std::string& name) const {
  return Texture(name) != &BlackTexel();
}

}  // namespace player
