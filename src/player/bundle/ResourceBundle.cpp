/*
 * Opens decoded bundle contents, serves their assets and closes them again. Both load functions
 * lead to Open when the read succeeds, the asynchronous one through BundleOpenOperation. Open
 * registers scenes and templates with callbacks that build from the decoded descriptions.
 * LoadAsset shares live assets through weak references, while LoadedAssets is handed the strong
 * ones under this bundle's id. Unload empties the entries, after which every lookup finds nothing.
 */
#include "player/bundle/ResourceBundle.h"

#include "player/Engine.h"
#include "player/bundle/BundleOpenOperation.h"
#include "player/scene/DeferredOperation.h"
#include "player/scene/LoadedAssets.h"
#include "player/scene/SceneManager.h"

namespace player {

namespace {
// Each bundle gets an id of its own, from 1 up, so LoadedAssets can tell two bundles' assets apart
// even when both were opened from the same file.
std::uint64_t NextBundleId() {
  static std::uint64_t next = 1;
  return next++;
}
}  // namespace

std::shared_ptr<BundleOpenOperation> ResourceBundle::LoadFromFileAsync(const std::string& path,
                                                                       std::uint32_t crc,
                                                                       std::uint64_t offset) {
  auto task = WorkerPool::Shared().Run<BundleOpenOperation::ReadResult>([path, crc, offset] {
    BundleOpenOperation::ReadResult result;
    result.contents = BundleContents::ReadFile(path, crc, offset, &result.why);
    return result;
  });
  return std::make_shared<BundleOpenOperation>(path, std::move(task));
}

std::shared_ptr<ResourceBundle> ResourceBundle::LoadFromFile(const std::string& path, std::uint32_t crc,
                                                             std::uint64_t offset) {
  auto contents = BundleContents::ReadFile(path, crc, offset);
  if (!contents) return nullptr;
  return Open(path, std::move(*contents));
}

std::shared_ptr<ResourceBundle> ResourceBundle::Open(const std::string& name, BundleContents contents) {
  std::shared_ptr<ResourceBundle> bundle(new ResourceBundle(name, std::move(contents)));
  for (const auto& entry : bundle->_contents.entries) {
    if (entry.kind == BundleAssetKind::Scene) {
      // The callback captures its own copy of entry.scene, not the entry, which Unload destroys.
      auto scene = entry.scene;
      bundle->_sceneRegistrations.push_back(
          SceneManager::RegisterScene(entry.name, [scene](Engine& engine) { scene->Build(engine); }));
    } else if (entry.kind == BundleAssetKind::ObjectTemplate && Engine::HasCurrent()) {
      auto object = entry.object;
      // An entry named "MessageBox.orvtemplate" is registered as "MessageBox". No id is kept, so
      // Unload leaves the template in the engine.
      Engine::Current().RegisterTemplate(BundleFormat::TemplateName(entry.name),
                                         [object](SceneObject& made) { object->BuildInto(made); });
    }
  }
  return bundle;
}

ResourceBundle::ResourceBundle(std::string name, BundleContents contents)
    : _id(NextBundleId()), _name(std::move(name)), _contents(std::move(contents)) {}

// Unload clears the list, so a bundle already unloaded unregisters nothing twice here.
ResourceBundle::~ResourceBundle() {
  for (auto id : _sceneRegistrations) SceneManager::UnregisterScene(id);
}

std::vector<std::string> ResourceBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  for (const auto& entry : _contents.entries) names.push_back(entry.name);
  return names;
}

bool ResourceBundle::Contains(const std::string& name) const {
  return FindEntry(name) != nullptr;
}

// The pointer leads into _contents.entries and dangles once Unload clears them.
const BundleContents::Entry* ResourceBundle::FindEntry(const std::string& name) const {
  for (const auto& entry : _contents.entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::shared_ptr<const BundleAsset> ResourceBundle::LoadAsset(const std::string& name) {
  const BundleContents::Entry* entry = FindEntry(name);
  if (!entry) return nullptr;
  // Looked up only after FindEntry succeeds, so unknown names add nothing to the map.
  if (auto live = _loaded[name].lock()) return live;
  std::shared_ptr<const BundleAsset> asset;
  switch (entry->kind) {
    case BundleAssetKind::TextAsset:
      asset = std::make_shared<const TextAsset>(entry->name, entry->bytes);
      break;
    case BundleAssetKind::Scene:
      asset = std::make_shared<const SceneAsset>(entry->name, entry->scene);
      break;
    case BundleAssetKind::ObjectTemplate:
      asset = std::make_shared<const ObjectTemplateAsset>(entry->name, entry->object);
      break;
  }
  _loaded[name] = asset;
  // The map holds only a weak reference; without this call the asset would die with the caller's
  // last pointer.
  LoadedAssets::Keep(_id, asset);
  return asset;
}

void ResourceBundle::Unload(bool unloadAllLoadedObjects) {
  // Runs before the _unloaded check, so Unload(true) after Unload(false) still releases the assets
  // left behind.
  if (unloadAllLoadedObjects) LoadedAssets::ReleaseBundle(_id);
  if (_unloaded) return;
  _unloaded = true;
  for (auto id : _sceneRegistrations) SceneManager::UnregisterScene(id);
  _sceneRegistrations.clear();
  _contents.entries.clear();
  _loaded.clear();
}

std::shared_ptr<AsyncOperation> ResourceBundle::UnloadAsync(bool unloadAllLoadedObjects) {
  // The operation keeps the bundle alive until its unload has run.
  auto self = shared_from_this();
  return DeferredOperation::Schedule(
      [self, unloadAllLoadedObjects] { self->Unload(unloadAllLoadedObjects); });
}

}  // namespace player
