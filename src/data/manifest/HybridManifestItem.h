#pragma once
// One code image inside the plain hybrid data: `_length` bytes from offset `_start`. A
// serialisable record ("OrvelHybrid.HybridManifestItem" of library "OrvelHybrid"). Immutable
// once made; safe to share between threads.
#include <cstdint>

#include "data/changelist/RecordType.h"

namespace OrvelHybrid {

inline constexpr const char* kOrvelHybridLibrary =
    "OrvelHybrid, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

class HybridManifestItem {
 public:
  HybridManifestItem() = default;
  HybridManifestItem(std::int32_t start, std::int32_t length) : _start(start), _length(length) {}

  std::int32_t Start() const { return _start; }
  std::int32_t Length() const { return _length; }

  static const ChangeList::RecordDeclaration<HybridManifestItem>& Record();

 private:
  std::int32_t _start = 0;
  std::int32_t _length = 0;
};

}  // namespace OrvelHybrid
