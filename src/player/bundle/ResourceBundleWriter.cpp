/*
 * Collects asset records in call order and turns them into bundle bytes. The public adders convert
 * their input to bytes, scenes and object templates as JSON, and pass it to Add, which checks only
 * the name; the layout's other limits are applied when ToBytes serializes. Building the bytes
 * leaves the records untouched, so more assets can follow.
 */
#include "player/bundle/ResourceBundleWriter.h"

#include <memory>
#include <stdexcept>
#include <system_error>

#include "player/FileSystem.h"

namespace player {

ResourceBundleWriter& ResourceBundleWriter::Add(BundleAssetKind kind, const std::string& name,
                                                std::vector<std::uint8_t> payload) {
  if (name.empty()) throw std::invalid_argument("an asset needs a name");
  // Names are compared across kinds: a scene cannot reuse the name of a text asset.
  for (const auto& record : _records)
    if (record.name == name) throw std::invalid_argument("repeated asset name " + name);
  _records.push_back(
      BundleRecord{kind, name, std::make_shared<const std::vector<std::uint8_t>>(std::move(payload))});
  return *this;
}

ResourceBundleWriter& ResourceBundleWriter::AddTextAsset(const std::string& name,
                                                         std::vector<std::uint8_t> bytes) {
  return Add(BundleAssetKind::TextAsset, name, std::move(bytes));
}

ResourceBundleWriter& ResourceBundleWriter::AddTextAsset(const std::string& name, const std::string& text) {
  return Add(BundleAssetKind::TextAsset, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

ResourceBundleWriter& ResourceBundleWriter::AddScene(const std::string& name, const SceneDescription& scene) {
  const std::string json = scene.ToJson();
  return Add(BundleAssetKind::Scene, name, std::vector<std::uint8_t>(json.begin(), json.end()));
}

ResourceBundleWriter& ResourceBundleWriter::AddObjectTemplate(const std::string& name,
                                                              const ObjectDescription& object) {
  const std::string json = object.ToJson();
  return Add(BundleAssetKind::ObjectTemplate, name, std::vector<std::uint8_t>(json.begin(), json.end()));
}

std::vector<std::uint8_t> ResourceBundleWriter::ToBytes() const {
  return BundleFormat::Serialize(_records);
}

void ResourceBundleWriter::WriteToFile(const std::string& path) const {
  // ToBytes runs before WriteAtomically is entered, so a record that Serialize refuses throws
  // while the old file is still untouched.
  const FileResult written = FileSystem::Current().WriteAtomically(path, ToBytes(), 0644);
  if (!written) throw std::system_error(written.Errno(), std::generic_category(), written.What());
}

}  // namespace player
