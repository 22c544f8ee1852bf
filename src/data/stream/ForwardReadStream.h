#pragma once
// The base of read-only streams that deliver their bytes once, in order (decompressors and the
// like): no length, no position, no writing. Subclasses only read.
#include "data/stream/Stream.h"

namespace OrvelHot {

class ForwardReadStream : public Stream {
 public:
  bool CanRead() const override { return true; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return false; }
  std::int64_t Length() const override { throw NotSupportedError("Stream does not support seeking."); }
  std::int64_t Position() const override { throw NotSupportedError("Stream does not support seeking."); }
  void SetPosition(std::int64_t) override { throw NotSupportedError("Stream does not support seeking."); }

 protected:
  void WriteCore(const std::uint8_t*, std::size_t) override {
    throw NotSupportedError("Stream does not support writing.");
  }
};

}  // namespace OrvelHot
