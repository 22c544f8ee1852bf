// Applies arbitrary patches to arbitrary old blocks. Input: two bytes giving the old block's
// length (little-endian, cut to what is there), the old block, then the patch. Any failure must
// be one of the data errors; a success must write exactly the new size of the header, and a
// failure never more than it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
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
  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  std::int64_t Length() const override { return _written; }
  std::int64_t Position() const override { return _written; }
  void SetPosition(std::int64_t) override { std::abort(); }  // Apply only appends

 protected:
  std::size_t ReadCore(std::uint8_t*, std::size_t) override { std::abort(); }
  void WriteCore(const std::uint8_t*, std::size_t count) override {
    if (count > static_cast<std::size_t>(BSDiffPatch::c_bufferSize)) std::abort();
    _written += static_cast<std::int64_t>(count);
    if (_written > c_limit) throw OutputLimitReached{};
  }

 private:
  std::int64_t _written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t oldLength = data[0] | (std::size_t{data[1]} << 8);
  data += 2;
  size -= 2;
  if (oldLength > size) oldLength = size;
  MemoryStream input(std::vector<std::uint8_t>(data, data + oldLength), false);
  auto patch = std::make_shared<const std::vector<std::uint8_t>>(data + oldLength, data + size);

  CappedOutput output;
  bool ok = false;
  try {
    BSDiffPatch::Apply(
        &input, [&] { return std::make_unique<MemoryStream>(patch); }, &output);
    ok = true;
  } catch (const OrvelHot::DataError&) {
  } catch (const OutputLimitReached&) {
    return 0;
  }
  if (patch->size() >= static_cast<std::size_t>(BSDiffPatch::c_headerSize)) {
    const std::int64_t newSize = BSDiffPatch::ReadInt64(*patch, 24);
    if (ok && output.Length() != newSize) std::abort();
    if (output.Length() > 0 && output.Length() > newSize) std::abort();
  } else if (ok || output.Length() != 0) {
    std::abort();
  }
  return 0;
}
