#pragma once
// The manifest of the hybrid data: lengths and MD5 texts of the plain and the stored data, and
// the code images to load, in loading order. A serialisable record ("OrvelHybrid.HybridManifest"
// of library "OrvelHybrid") written by the build pipeline and read with
// ChangeList::BinarySerializer. Texts and arrays may be null (distinct from empty). Immutable
// once made; safe to share between threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/changelist/RecordType.h"
#include "data/manifest/HybridManifestItem.h"

namespace OrvelHybrid {

using HybridManifestItems = std::optional<std::vector<std::shared_ptr<HybridManifestItem>>>;

class HybridManifest {
 public:
  HybridManifest() = default;
  HybridManifest(std::int32_t lengthIn, std::optional<std::string> hashIn, std::int32_t lengthOut,
                 std::optional<std::string> hashOut, std::int32_t version, HybridManifestItems metaItems,
                 HybridManifestItems dataItems)
      : _lengthIn(lengthIn),
        _hashIn(std::move(hashIn)),
        _lengthOut(lengthOut),
        _hashOut(std::move(hashOut)),
        _version(version),
        _metaItems(std::move(metaItems)),
        _dataItems(std::move(dataItems)) {}

  // Length and MD5 of the plain hybrid data.
  std::int32_t LengthIn() const { return _lengthIn; }
  const std::optional<std::string>& HashIn() const { return _hashIn; }
  // Length and MD5 of the stored hybrid data file; the MD5 identifies the data version.
  std::int32_t LengthOut() const { return _lengthOut; }
  const std::optional<std::string>& HashOut() const { return _hashOut; }
  // Carried in the file; not read by the launcher.
  std::int32_t Version() const { return _version; }
  // Images whose metadata is registered for already compiled code, in loading order.
  const HybridManifestItems& MetaItems() const { return _metaItems; }
  // Images loaded as executable code, in loading order.
  const HybridManifestItems& DataItems() const { return _dataItems; }

  static const ChangeList::RecordDeclaration<HybridManifest>& Record();

 private:
  std::int32_t _lengthIn = 0;
  std::optional<std::string> _hashIn;
  std::int32_t _lengthOut = 0;
  std::optional<std::string> _hashOut;
  std::int32_t _version = 0;
  HybridManifestItems _metaItems;
  HybridManifestItems _dataItems;
};

}  // namespace OrvelHybrid
