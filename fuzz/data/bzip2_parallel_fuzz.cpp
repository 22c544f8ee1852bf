// Decompresses arbitrary bytes as a bzip2 stream with the parallel decompressor (three workers,
// small pieces and a small budget, so that workers wait on each other) and with one decompressor:
// both must give the same bytes and end alike, with the same error. Reading stops at a limit so
// that a stream that expands a lot does not fill memory.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "data/stream/BZip2InputStream.h"
#include "data/stream/MemoryStream.h"
#include "data/stream/ParallelBZip2InputStream.h"

namespace {

constexpr std::size_t c_limit = 16 << 20;

struct Outcome {
  std::vector<std::uint8_t> bytes;
  std::string error;
};

Outcome ReadAll(OrvelHot::Stream& stream, std::size_t step) {
  Outcome outcome;
  std::vector<std::uint8_t> buffer(step);
  try {
    while (outcome.bytes.size() < c_limit) {
      const std::size_t n = stream.Read(buffer, 0, buffer.size());
      if (n == 0) break;
      outcome.bytes.insert(outcome.bytes.end(), buffer.begin(),
                           buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
  } catch (const OrvelHot::DataError& e) {
    outcome.error = std::string(typeid(e).name()) + ": " + e.what();
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  OrvelHot::BZip2InputStream single(std::make_unique<OrvelHot::MemoryStream>(input, false));
  const Outcome expected = ReadAll(single, 1 << 16);
  OrvelHot::ParallelBZip2InputStream::Settings settings;
  settings.workers = 3;
  settings.pieceSize = 4096;
  settings.readerPieces = 2;
  settings.aheadBytes = 16384;
  OrvelHot::ParallelBZip2InputStream parallel(std::make_unique<OrvelHot::MemoryStream>(input, false),
                                              settings);
  const Outcome got = ReadAll(parallel, 1 << 16);
  // Past the limit the two may have stopped at different points of the last read.
  if (expected.bytes.size() >= c_limit || got.bytes.size() >= c_limit) return 0;
  if (got.bytes != expected.bytes || got.error != expected.error) std::abort();
  return 0;
}
