#pragma once
// Builds BSDIFF40 patches for tests from control triples chosen by the test, so that fixtures do
// not depend on the patch maker under test. Each Triple() says what the new bytes of that step
// must be; the writer derives the diff bytes from the old block, tracks the expected output, and
// Build() compresses the three blocks with libbz2 and writes the header. Header fields can be
// overridden to make damaged patches.
#include <bzlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace OrvelHot::test {

using ByteVector = std::vector<std::uint8_t>;

// Appends `magnitude` as a 64-bit sign-magnitude value, least significant byte first.
inline void PutSignMagnitude(ByteVector& out, std::uint64_t magnitude, bool negative) {
  for (int i = 0; i < 8; ++i) {
    auto b = static_cast<std::uint8_t>(magnitude >> (8 * i));
    if (i == 7) b = static_cast<std::uint8_t>((b & 0x7F) | (negative ? 0x80 : 0));
    out.push_back(b);
  }
}

inline void PutInt64(ByteVector& out, std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  PutSignMagnitude(out, magnitude, negative);
}

// `size` bytes of a fixed pseudo-random sequence: hardly compressible, the same for a seed.
inline ByteVector Noise(std::size_t size, std::uint32_t seed) {
  ByteVector bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// One bzip2 stream of `bytes` (block size `level` x 100 kB).
inline ByteVector Bzip2(std::span<const std::uint8_t> bytes, int level = 9) {
  unsigned capacity = static_cast<unsigned>(bytes.size() + bytes.size() / 100 + 600);
  ByteVector out(capacity);
  std::vector<char> in(bytes.begin(), bytes.end());
  in.push_back(0);  // the library refuses a null source, which an empty vector may give
  const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &capacity, in.data(),
                                          static_cast<unsigned>(bytes.size()), level, 0, 0);
  if (rc != BZ_OK) throw std::runtime_error("bzip2 compression failed: " + std::to_string(rc));
  out.resize(capacity);
  return out;
}

class PatchTestWriter {
 public:
  explicit PatchTestWriter(std::span<const std::uint8_t> oldData) : _old(oldData.begin(), oldData.end()) {}

  // A step whose add run produces `addTarget` from the old bytes at the current old position
  // (bytes beyond the old block are taken as they are), then copies `extraBytes`, then moves the
  // old position by z.
  PatchTestWriter& Triple(std::span<const std::uint8_t> addTarget, std::span<const std::uint8_t> extraBytes,
                          std::int64_t z) {
    for (std::size_t i = 0; i < addTarget.size(); ++i) {
      const std::int64_t at = _oldPosition + static_cast<std::int64_t>(i);
      const std::uint8_t old = (at >= 0 && at < static_cast<std::int64_t>(_old.size())) ? _old[at] : 0;
      _diff.push_back(static_cast<std::uint8_t>(addTarget[i] - old));
    }
    _expected.insert(_expected.end(), addTarget.begin(), addTarget.end());
    _expected.insert(_expected.end(), extraBytes.begin(), extraBytes.end());
    _extra.insert(_extra.end(), extraBytes.begin(), extraBytes.end());
    _oldPosition += static_cast<std::int64_t>(addTarget.size()) + z;
    return RawTriple(static_cast<std::int64_t>(addTarget.size()),
                     static_cast<std::int64_t>(extraBytes.size()), z);
  }

  // A triple alone: the test supplies any diff or extra bytes it needs with the calls below.
  PatchTestWriter& RawTriple(std::int64_t x, std::int64_t y, std::int64_t z) {
    PutInt64(_control, x);
    PutInt64(_control, y);
    PutInt64(_control, z);
    _newSize += x + y;
    return *this;
  }
  PatchTestWriter& RawControl(std::span<const std::uint8_t> bytes) {
    _control.insert(_control.end(), bytes.begin(), bytes.end());
    return *this;
  }
  PatchTestWriter& RawDiff(std::span<const std::uint8_t> bytes) {
    _diff.insert(_diff.end(), bytes.begin(), bytes.end());
    return *this;
  }
  PatchTestWriter& RawExtra(std::span<const std::uint8_t> bytes) {
    _extra.insert(_extra.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // Header overrides for damaged patches.
  PatchTestWriter& Signature(std::string eightBytes) {
    _signature = std::move(eightBytes);
    return *this;
  }
  PatchTestWriter& NewSize(std::int64_t value) {
    _newSizeOverride = value;
    return *this;
  }
  PatchTestWriter& ControlLength(std::int64_t value) {
    _controlLengthOverride = value;
    return *this;
  }
  PatchTestWriter& DiffLength(std::int64_t value) {
    _diffLengthOverride = value;
    return *this;
  }

  // The new block the Triple() steps describe.
  const ByteVector& Expected() const { return _expected; }
  std::int64_t NewSize() const { return _newSizeOverride.value_or(_newSize); }

  ByteVector Build() const {
    const ByteVector control = Bzip2(_control);
    const ByteVector diff = Bzip2(_diff);
    const ByteVector extra = Bzip2(_extra);
    ByteVector patch(_signature.begin(), _signature.end());
    patch.resize(8);
    PutInt64(patch, _controlLengthOverride.value_or(static_cast<std::int64_t>(control.size())));
    PutInt64(patch, _diffLengthOverride.value_or(static_cast<std::int64_t>(diff.size())));
    PutInt64(patch, NewSize());
    patch.insert(patch.end(), control.begin(), control.end());
    patch.insert(patch.end(), diff.begin(), diff.end());
    patch.insert(patch.end(), extra.begin(), extra.end());
    return patch;
  }

 private:
  ByteVector _old;
  ByteVector _control;
  ByteVector _diff;
  ByteVector _extra;
  ByteVector _expected;
  std::int64_t _oldPosition = 0;
  std::int64_t _newSize = 0;
  std::string _signature = "BSDIFF40";
  std::optional<std::int64_t> _newSizeOverride;
  std::optional<std::int64_t> _controlLengthOverride;
  std::optional<std::int64_t> _diffLengthOverride;
};

}  // namespace OrvelHot::test
