#pragma once
// An open resource bundle (file layout: BundleFormat.h): its asset names in file order, its
// assets on demand, its scenes and object templates registered while it is open.
//
// Opening registers every scene asset with SceneManager under the asset's name (until Unload)
// and every object template asset with the engine as an object template of that name without the
// object-template extension (the engine keeps templates for its life). Assets taken with LoadAsset are
// shared: the bundle remembers them weakly and LoadedAssets keeps them until SceneManager::UnloadUnusedAssets
// finds them unused. Unload(false) closes the bundle and leaves the loaded assets where they are;
// Unload(true) also drops them from LoadedAssets (callers that still hold one keep it).
//
// Created and used on the main thread; the file is read on a worker task.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "player/AsyncOperation.h"
#include "player/bundle/BundleAsset.h"
#include "player/bundle/BundleContents.h"

namespace player {

class BundleOpenOperation;

class ResourceBundle : public std::enable_shared_from_this<ResourceBundle> {
 public:
  // Starts opening the bundle file at `path` whose bundle starts `offset` bytes into the file; a
  // non-zero `crc` must equal the CRC-32 of the bundle bytes (0: no checksum check).
  static std::shared_ptr<BundleOpenOperation> LoadFromFileAsync(const std::string& path,
                                                                std::uint32_t crc = 0,
                                                                std::uint64_t offset = 0);
  // The same, read on the calling (main) thread; none when the file is not a bundle.
  static std::shared_ptr<ResourceBundle> LoadFromFile(const std::string& path, std::uint32_t crc = 0,
                                                      std::uint64_t offset = 0);
  // Opens decoded contents (the open operation calls this once the read is done).
  static std::shared_ptr<ResourceBundle> Open(const std::string& name, BundleContents contents);

  ~ResourceBundle();
  ResourceBundle(const ResourceBundle&) = delete;
  ResourceBundle& operator=(const ResourceBundle&) = delete;

  // The path it was opened from.
  const std::string& Name() const { return _name; }
  // Empty once unloaded.
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(const std::string& name) const;
  // The asset, or none when the bundle holds no such asset or is unloaded.
  std::shared_ptr<const BundleAsset> LoadAsset(const std::string& name);
  template <class T>
  std::shared_ptr<const T> LoadAsset(const std::string& name) {
    return std::dynamic_pointer_cast<const T>(LoadAsset(name));
  }

  void Unload(bool unloadAllLoadedObjects);
  // Unloads in the next frame; done from then on.
  std::shared_ptr<AsyncOperation> UnloadAsync(bool unloadAllLoadedObjects);
  bool IsUnloaded() const { return _unloaded; }

 private:
  ResourceBundle(std::string name, BundleContents contents);
  const BundleContents::Entry* FindEntry(const std::string& name) const;

  std::uint64_t _id;
  std::string _name;
  BundleContents _contents;
  std::map<std::string, std::weak_ptr<const BundleAsset>> _loaded;
  std::vector<std::uint64_t> _sceneRegistrations;
  bool _unloaded = false;
};

}  // namespace player
