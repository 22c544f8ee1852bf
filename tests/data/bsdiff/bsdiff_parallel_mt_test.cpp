// The threaded application (the bzip2 blocks of the diff and extra blocks decompressed several
// at a time on threads of their own) against the application on one thread: the same output and
// the same error at the same point, for intact, cut and damaged patches whose blocks hold several
// bzip2 blocks; and the parallel decompressor itself against one decompressor, for intact, cut,
// damaged and foreign streams, in memory or read piece by piece, for any read sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/bsdiff/PatchTestWriter.h"
#include "data/stream/BZip2Blocks.h"
#include "data/stream/BZip2InputStream.h"
#include "data/stream/MemoryStream.h"
#include "data/stream/ParallelBZip2InputStream.h"

namespace OrvelHot {
namespace {

using test::ByteVector;
using test::Noise;
using test::PatchTestWriter;

struct Outcome {
  ByteVector output;
  std::string error;  // type name and text; empty for success
};

Outcome ApplyBoth(bool threaded, const ByteVector& old, const ByteVector& patch) {
  Outcome outcome;
  MemoryStream input(old, false);
  MemoryStream output;
  auto shared = std::make_shared<const ByteVector>(patch);
  auto open = [&] { return std::make_unique<MemoryStream>(shared); };
  try {
    if (threaded) {
      BSDiffPatch::Apply(&input, open, &output);
    } else {
      BSDiffPatch::ApplySequential(&input, open, &output);
    }
  } catch (const std::exception& e) {
    outcome.error = std::string(typeid(e).name()) + ": " + e.what();
  }
  outcome.output = output.ToArray();
  return outcome;
}

// An old block of 5 MiB and a new one with changes to every third byte of its first 3 MiB, a
// moved region and new bytes: the diff block holds four bzip2 blocks and the extra block three.
struct Release {
  ByteVector old = Noise(5 << 20, 7);
  ByteVector patch;
  ByteVector expected;
  Release() {
    ByteVector changed(old.begin(), old.begin() + (3 << 20));
    for (std::size_t i = 0; i < changed.size(); i += 3) changed[i] ^= static_cast<std::uint8_t>(i | 1);
    PatchTestWriter writer(old);
    writer.Triple(changed, Noise(std::size_t{1536} << 10, 9), 1 << 20);
    writer.Triple(ByteVector(old.begin() + (4 << 20), old.end()), Noise(1 << 20, 11), 0);
    patch = writer.Build();
    expected = writer.Expected();
  }
};

TEST(BSDiffParallel, ThreadedAndSingleThreadedApplicationAgree) {
  const Release release;
  const Outcome intact = ApplyBoth(true, release.old, release.patch);
  EXPECT_EQ(intact.error, "");
  EXPECT_TRUE(intact.output == release.expected);

  // Cuts and damage in each block, some inside a later bzip2 block: both paths fail alike, after
  // the same output.
  const std::size_t size = release.patch.size();
  std::vector<ByteVector> patches;
  for (std::size_t cut : {size / 5, size / 3, size / 2, size - 1}) {
    patches.emplace_back(release.patch.begin(), release.patch.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  for (std::size_t at : {std::size_t{40}, size / 5, size / 2, size - 4000}) {
    ByteVector damaged = release.patch;
    for (std::size_t i = 0; i < 16; ++i) damaged[at + i] ^= 0xA5;
    patches.push_back(std::move(damaged));
  }
  for (std::size_t i = 0; i < patches.size(); ++i) {
    SCOPED_TRACE(i);
    const Outcome threaded = ApplyBoth(true, release.old, patches[i]);
    const Outcome sequential = ApplyBoth(false, release.old, patches[i]);
    EXPECT_NE(sequential.error, "");
    EXPECT_EQ(threaded.error, sequential.error);
    EXPECT_TRUE(threaded.output == sequential.output)
        << threaded.output.size() << " vs " << sequential.output.size();
  }
}

TEST(BSDiffParallel, HostileRunFailsOnTheApplyingThreadWhileBlocksStillDecompress) {
  // A first run far past the old block, then a block that would decompress to 64 MiB of zeros:
  // the application stops at the bad run, stops the threads and joins them.
  const ByteVector old = Noise(1000, 3);
  PatchTestWriter writer(old);
  writer.RawTriple(10, 0, 5000).RawTriple(10, 0, 0).RawDiff(ByteVector(64 << 20, 0)).NewSize(20);
  const ByteVector patch = writer.Build();
  const Outcome threaded = ApplyBoth(true, old, patch);
  EXPECT_EQ(threaded.error, ApplyBoth(false, old, patch).error);
  EXPECT_NE(threaded.error.find("Run starts past the end of the old block."), std::string::npos);
  EXPECT_EQ(threaded.output.size(), 10u);
}

// The stream's own bytes, read with the given read sizes (cycled), until the end or a failure.
Outcome ReadAll(Stream& stream, const std::vector<std::size_t>& sizes) {
  Outcome outcome;
  ByteVector buffer(1 << 20);
  try {
    for (std::size_t i = 0;; ++i) {
      const std::size_t n = stream.Read(buffer, 0, sizes[i % sizes.size()]);
      if (n == 0) break;
      outcome.output.insert(outcome.output.end(), buffer.begin(),
                            buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
  } catch (const std::exception& e) {
    outcome.error = std::string(typeid(e).name()) + ": " + e.what();
  }
  return outcome;
}

// A source that lends no memory and gives at most 1000 bytes a read, as a file or socket may.
class Trickle final : public ForwardReadStream {
 public:
  explicit Trickle(const ByteVector& bytes) : _bytes(bytes) {}

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override {
    const std::size_t n = std::min({count, std::size_t{1000}, _bytes.size() - _at});
    std::memcpy(data, _bytes.data() + _at, n);
    _at += n;
    return n;
  }

 private:
  ByteVector _bytes;
  std::size_t _at = 0;
};

// Sets bits [from, from + count) of `bytes` to those of `value`, most significant first.
void PutBits(ByteVector& bytes, std::uint64_t from, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint64_t bit = from + static_cast<std::uint64_t>(i);
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if ((value >> (count - 1 - i)) & 1) {
      bytes[bit / 8] |= mask;
    } else {
      bytes[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
  }
}

TEST(ParallelBZip2, ReadsTheSameBytesAndFailuresAsOneDecompressor) {
  // Five blocks of noise, and runs that each 100 kB block expands to megabytes: more than a
  // small budget lets wait ahead.
  const ByteVector noise = Noise(450000, 5);
  ByteVector longRuns(std::size_t{12} << 20, 0);
  for (std::size_t i = 0; i < longRuns.size(); i += 251) longRuns[i] = static_cast<std::uint8_t>(i >> 8);
  const ByteVector packed = test::Bzip2(noise, 1);
  const ByteVector packedRuns = test::Bzip2(longRuns, 1);

  // Where the third block starts and where the end marker lies, found by walking.
  std::vector<std::uint64_t> starts;
  std::uint64_t at = bzip2::c_firstBlockBit;
  while (bzip2::BitsAt(packed, at, 48) == bzip2::c_blockMarker) {
    starts.push_back(at);
    at = bzip2::FindBlockEnd(packed, at, 1).end;
  }
  ASSERT_GE(starts.size(), 5u);
  const std::uint64_t endMarker = at;

  struct Source {
    const char* name;
    ByteVector bytes;
    const ByteVector* plain;  // what an intact stream gives; null for the others
  };
  std::vector<Source> sources;
  sources.push_back({"intact", packed, &noise});
  sources.push_back({"long runs", packedRuns, &longRuns});
  ByteVector trailing = packed;
  trailing.insert(trailing.end(), {'B', 'Z', 'h', '9', 1, 2, 3});
  sources.push_back({"bytes after the end", trailing, &noise});
  sources.push_back({"empty stream", test::Bzip2(ByteVector{}, 9), nullptr});
  sources.push_back({"not bzip2", Noise(5000, 8), nullptr});
  for (const std::size_t cut : {std::size_t{3}, packed.size() / 3, static_cast<std::size_t>(starts[3] / 8),
                                packed.size() - 5, packed.size() - 1}) {
    sources.push_back(
        {"cut", ByteVector(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut)), nullptr});
  }
  ByteVector body = packed;
  for (std::size_t i = 0; i < 8; ++i)
    body[static_cast<std::size_t>((starts[2] + starts[3]) / 16) + i] ^= 0x5A;
  sources.push_back({"damaged block", body, nullptr});
  ByteVector blockCrc = packed;
  PutBits(blockCrc, starts[1] + 48, ~*bzip2::BitsAt(packed, starts[1] + 48, 32), 32);
  sources.push_back({"wrong block CRC", blockCrc, nullptr});
  ByteVector combinedCrc = packed;
  PutBits(combinedCrc, endMarker + 48, ~*bzip2::BitsAt(packed, endMarker + 48, 32), 32);
  sources.push_back({"wrong combined CRC", combinedCrc, nullptr});
  ByteVector noMarker = packed;
  PutBits(noMarker, starts[4], 0x123456789ABC, 48);
  sources.push_back({"no marker after a block", noMarker, nullptr});
  ByteVector fakeMarker = packed;
  PutBits(fakeMarker, (starts[1] + starts[2]) / 2, bzip2::c_blockMarker, 48);
  sources.push_back({"marker inside a block", fakeMarker, nullptr});

  // Small pieces and budgets on three workers, read in small and large pieces; one worker; the
  // defaults over a source that lends no memory.
  ParallelBZip2InputStream::Settings tight;
  tight.workers = 3;
  tight.pieceSize = 4096;
  tight.readerPieces = 2;
  tight.aheadBytes = 8192;
  ParallelBZip2InputStream::Settings one;
  one.workers = 1;
  struct Run {
    ParallelBZip2InputStream::Settings settings;
    bool inMemory;
    std::vector<std::size_t> sizes;
  };
  const Run runs[] = {{tight, true, {8, 70000}}, {one, true, {1 << 20}}, {{}, false, {100, 1 << 20}}};
  for (const Source& source : sources) {
    SCOPED_TRACE(source.name);
    BZip2InputStream single(std::make_unique<MemoryStream>(source.bytes, false));
    const Outcome expected = ReadAll(single, {8, 70000});
    if (source.plain) {
      EXPECT_EQ(expected.error, "");
      EXPECT_TRUE(expected.output == *source.plain);
    } else if (std::string(source.name) != "empty stream") {
      EXPECT_NE(expected.error, "");
    }
    for (const Run& run : runs) {
      SCOPED_TRACE(std::to_string(run.settings.workers) +
                   (run.inMemory ? " workers, in memory" : " workers, trickled"));
      std::unique_ptr<Stream> in;
      if (run.inMemory) {
        in = std::make_unique<MemoryStream>(source.bytes, false);
      } else {
        in = std::make_unique<Trickle>(source.bytes);
      }
      ParallelBZip2InputStream parallel(std::move(in), run.settings);
      const Outcome got = ReadAll(parallel, run.sizes);
      EXPECT_EQ(got.error, expected.error);
      EXPECT_TRUE(got.output == expected.output) << got.output.size() << " vs " << expected.output.size();
      // Intact streams never need the single decompressor.
      if (source.plain) EXPECT_TRUE(parallel.DecompressesInParallel());
    }
  }
}

TEST(ParallelBZip2, StopsAndJoinsWhenDroppedEarlyAndChecksItsSettings) {
  ByteVector runs(std::size_t{8} << 20, 0);
  for (std::size_t i = 0; i < runs.size(); i += 4099) runs[i] = 1;
  const ByteVector packed = test::Bzip2(runs, 1);
  ParallelBZip2InputStream::Settings small;
  small.pieceSize = 1024;
  small.readerPieces = 1;
  small.aheadBytes = 1024;
  {
    // Never read: the workers wait on full queues until the stream goes away.
    ParallelBZip2InputStream unread(std::make_unique<MemoryStream>(packed, false), small);
    EXPECT_TRUE(unread.DecompressesInParallel());
  }
  {
    // Read in part, then dropped.
    ParallelBZip2InputStream part(std::make_unique<MemoryStream>(packed, false), small);
    ByteVector buffer(100000);
    EXPECT_GT(part.Read(buffer, 0, buffer.size()), 0u);
  }
  auto source = [&] { return std::make_unique<MemoryStream>(packed, false); };
  for (const auto zero :
       {&ParallelBZip2InputStream::Settings::workers, &ParallelBZip2InputStream::Settings::pieceSize,
        &ParallelBZip2InputStream::Settings::readerPieces, &ParallelBZip2InputStream::Settings::aheadBytes}) {
    ParallelBZip2InputStream::Settings settings;
    settings.*zero = 0;
    EXPECT_THROW(ParallelBZip2InputStream(source(), settings), ArgumentOutOfRangeError);
  }
  EXPECT_THROW(ParallelBZip2InputStream(nullptr, {}), ArgumentNullError);
}

}  // namespace
}  // namespace OrvelHot
