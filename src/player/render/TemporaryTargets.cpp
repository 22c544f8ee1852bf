#include "player/render/TemporaryTargets.h"

#include <algorithm>
#include <stdexcept>

namespace player {

bool TemporaryTargets::Fits(const RenderTextureDescriptor& desc) const {
  return desc.width > 0 && desc.height > 0 &&
         static_cast<long long>(desc.width) * static_cast<long long>(desc.height) <= _pixelBudget;
}

TexturePtr TemporaryTargets::Get(const std::string& name, const RenderTextureDescriptor& desc) {
  if (!Fits(desc))
    throw std::length_error("temporary target " + name + " of " + std::to_string(desc.width) + "x" +
                            std::to_string(desc.height) + " is outside the pixel budget");
  Release(name);
  TexturePtr target;
  auto it =
      std::find_if(_free.begin(), _free.end(), [&](const TexturePtr& t) { return t->Descriptor() == desc; });
  if (it != _free.end()) {
    target = *it;
    _free.erase(it);
  } else {
    target = std::make_shared<RenderTexture>(name, desc);
  }
  _bound[name] = target;
  return target;
}

TexturePtr TemporaryTargets::Find(const std::string& name) const {
  auto it = _bound.find(name);
  return it == _bound.end() ? nullptr : it->second;
}

void TemporaryTargets::Release(const std::string& name) {
  auto it = _bound.find(name);
  if (it == _bound.end()) return;
  _free.push_back(std::move(it->second));
  _bound.erase(it);
  // Keep the free list from growing without bound when sizes change often.
  if (_free.size() > 32) _free.erase(_free.begin());
}

void TemporaryTargets::ReleaseAll() {
  for (auto& [name, target] : _bound) _free.push_back(std::move(target));
  _bound.clear();
  while (_free.size() > 32) _free.erase(_free.begin());
}

std::vector<std::string> TemporaryTargets::BoundNames() const {
  std::vector<std::string> names;
  for (const auto& [name, target] : _bound) names.push_back(name);
  return names;
}

}  // namespace player
