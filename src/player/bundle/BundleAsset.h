#pragma once
// Assets taken from a resource bundle: text assets (bytes), scene descriptions and object
// template descriptions. Assets are immutable and shared: the bundle, the loaded-asset list and
// every caller hold the same object. Main thread only (like the bundle that makes them).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/bundle/BundleFormat.h"
#include "player/scene/SceneDescription.h"

namespace player {

class BundleAsset {
 public:
  virtual ~BundleAsset() = default;
  BundleAsset(const BundleAsset&) = delete;
  BundleAsset& operator=(const BundleAsset&) = delete;

  const std::string& Name() const { return _name; }
  BundleAssetKind Kind() const { return _kind; }

 protected:
  BundleAsset(std::string name, BundleAssetKind kind) : _name(std::move(name)), _kind(kind) {}

 private:
  std::string _name;
  BundleAssetKind _kind;
};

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

 private:
  std::shared_ptr<const ObjectDescription> _description;
};

}  // namespace player
