/*
 * Bounds every move through Remaining, so Skip stops at the end and changes nothing once closed or
 * past it.
 */
#include "data/changelist/MemoryStream.h"

#include <algorithm>

namespace ChangeList {

std::span<const std::uint8_t> MemoryStream::Remaining() const {
  if (!open_ || position_ >= bytes_.size()) return {};
  return std::span<const std::uint8_t>(bytes_).subspan(position_);
}

void MemoryStream::Skip(std::size_t count) {
  position_ += std::min(count, Remaining().size());
}

}  // namespace ChangeList
