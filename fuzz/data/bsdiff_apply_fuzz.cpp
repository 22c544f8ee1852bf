// Applies arbitrary patches to arbitrary old blocks, with both appliers. Input: two bytes giving
// the old block's length (little-endian, cut to what is there), the old block, then the patch.
// Any failure must be one of the data errors; a success must write exactly the new size of the
// header, and a failure never more than it; the threaded and the sequential applier must end
// alike and write the same bytes, written in place (with streaming stores and without) or through
// writes; neither may ask the output for room ahead beyond a multiple of what it holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/stream/MemoryStream.h"

namespace {

using OrvelHot::BSDiffPatch;
using OrvelHot::MemoryStream;
using OrvelHot::Stream;

// Keeps a patch whose blocks expand a lot from filling memory: the output stops at a limit.
struct OutputLimitReached {};

class CappedOutput final : public Stream {
 public:
  static constexpr std::int64_t c_limit = 32 << 20;
  explicit CappedOutput(bool lendsMemory) : _lendsMemory(lendsMemory) {}
  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  std::int64_t Length() const override { return static_cast<std::int64_t>(bytes.size()); }
  std::int64_t Position() const override { return Length(); }
  void SetPosition(std::int64_t) override { std::abort(); }  // Apply only appends
  // The header's new size is outside data: room is asked for only in proportion to the bytes
  // that arrived.
  void Reserve(std::int64_t length) override {
    if (length > std::max(BSDiffPatch::c_firstRoom, BSDiffPatch::c_roomFactor * Length())) std::abort();
  }
  std::span<std::uint8_t> WriteInPlace(std::size_t count) override {
    if (!_lendsMemory) return {};
    Check(count);
    bytes.resize(bytes.size() + count);
    return {bytes.data() + bytes.size() - count, count};
  }
  std::vector<std::uint8_t> bytes;

 protected:
  std::size_t ReadCore(std::uint8_t*, std::size_t) override { std::abort(); }
  void WriteCore(const std::uint8_t* data, std::size_t count) override {
    Check(count);
    bytes.insert(bytes.end(), data, data + count);
  }

 private:
  void Check(std::size_t count) const {
    if (count > static_cast<std::size_t>(BSDiffPatch::c_bufferSize)) std::abort();
    if (Length() + static_cast<std::int64_t>(count) > c_limit) throw OutputLimitReached{};
  }
  bool _lendsMemory;
};

// The outcome of one application: whether it succeeded, or stopped at the output limit.
enum class Outcome { Success, DataError, Limit };

Outcome Run(bool threaded, const std::vector<std::uint8_t>& old,
            const std::shared_ptr<const std::vector<std::uint8_t>>& patch, CappedOutput& output) {
  MemoryStream input(old, false);
  const auto open = [&] { return std::make_unique<MemoryStream>(patch); };
  try {
    if (threaded) {
      BSDiffPatch::Apply(&input, open, &output);
    } else {
      BSDiffPatch::ApplySequential(&input, open, &output);
    }
    return Outcome::Success;
  } catch (const OrvelHot::DataError&) {
    return Outcome::DataError;
  } catch (const OutputLimitReached&) {
    return Outcome::Limit;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t oldLength = data[0] | (std::size_t{data[1]} << 8);
  data += 2;
  size -= 2;
  if (oldLength > size) oldLength = size;
  const std::vector<std::uint8_t> old(data, data + oldLength);
  auto patch = std::make_shared<const std::vector<std::uint8_t>>(data + oldLength, data + size);

  CappedOutput output(false);
  const Outcome outcome = Run(true, old, patch, output);
  if (outcome == Outcome::Limit) return 0;
  const bool ok = outcome == Outcome::Success;
  if (patch->size() >= static_cast<std::size_t>(BSDiffPatch::c_headerSize)) {
    const std::int64_t newSize = BSDiffPatch::ReadInt64(*patch, 24);
    if (ok && output.Length() != newSize) std::abort();
    if (output.Length() > 0 && output.Length() > newSize) std::abort();
  } else if (ok || output.Length() != 0) {
    std::abort();
  }
  CappedOutput inPlace(true);
  if (Run(false, old, patch, inPlace) != outcome || inPlace.bytes != output.bytes) std::abort();
  BSDiffPatch::UseStreamingStores(false);
  CappedOutput portable(true);
  const Outcome portableOutcome = Run(true, old, patch, portable);
  BSDiffPatch::UseStreamingStores(true);
  if (portableOutcome != outcome || portable.bytes != output.bytes) std::abort();
  return 0;
}
