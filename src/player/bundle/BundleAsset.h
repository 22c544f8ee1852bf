#pragma once
// Assets taken from a resource bundle: text assets (bytes), scene descriptions and object
// template descriptions. Assets are immutable and shared: the bundle, the loaded-asset list and
// every caller hold the same object; they are engine assets of the type their kind names.
// Main thread only (like the bundle that makes them).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/assets/EngineAsset.h"
#include "player/bundle/BundleFormat.h"
#include "player/scene/SceneDescription.h"

namespace player {

class SceneObject;

class BundleAsset : public EngineAsset {
 public:
  BundleAssetKind Kind() const { return _kind; }

 protected:
  // The bundle kinds and their asset types share their numbers.
  BundleAsset(std::string name, BundleAssetKind kind)
      : EngineAsset(std::move(name), static_cast<AssetType>(kind)), _kind(kind) {}

 private:
  BundleAssetKind _kind;
};
static_assert(static_cast<int>(BundleAssetKind::TextAsset) == static_cast<int>(AssetType::TextAsset) &&
              static_cast<int>(BundleAssetKind::Scene) == static_cast<int>(AssetType::Scene) &&
              static_cast<int>(BundleAssetKind::ObjectTemplate) ==
                  static_cast<int>(AssetType::ObjectTemplate));

class TextAsset final : public BundleAsset {
 public:
  TextAsset(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes)
      : BundleAsset(std::move(name), BundleAssetKind::TextAsset),
        _bytes(bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>()) {}
  const std::vector<std::uint8_t>& Bytes() const { return *_bytes; }
  // The bytes as a text (UTF-8 by convention; not checked).
  std::string Text() const { return std::string(_bytes->begin(), _bytes->end()); }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> _bytes;
};

class SceneAsset final : public BundleAsset {
 public:
  SceneAsset(std::string name, std::shared_ptr<const SceneDescription> description)
      : BundleAsset(std::move(name), BundleAssetKind::Scene), _description(std::move(description)) {}
  const SceneDescription& Description() const { return *_description; }

 private:
  std::shared_ptr<const SceneDescription> _description;
};

class ObjectTemplateAsset final : public BundleAsset {
 public:
  ObjectTemplateAsset(std::string name, std::shared_ptr<const ObjectDescription> description)
      : BundleAsset(std::move(name), BundleAssetKind::ObjectTemplate), _description(std::move(description)) {}
  const ObjectDescription& Description() const { return *_description; }
  // The asset's name without the object-template extension.
  std::string TemplateName() const { return BundleFormat::TemplateName(Name()); }
  // A copy in the current engine's scene named TemplateName() + "(Clone)", under `parent` (null:
  // a root object). A description that cannot be built leaves no copy and throws
  // SceneDescriptionError.
  std::shared_ptr<SceneObject> Instantiate(SceneObject* parent = nullptr) const;

 private:
  std::shared_ptr<const ObjectDescription> _description;
};

}  // namespace player
