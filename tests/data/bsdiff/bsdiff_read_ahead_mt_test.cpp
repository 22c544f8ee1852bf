// The threaded application (the slower of the diff and extra blocks decompressed on the applying
// thread, the other on a thread feeding a bounded queue) against the application on one thread:
// the same output and the same error at the same point, for intact, cut and damaged patches whose
// blocks span many queue pieces, with either block the slower one; and the decompressor's
// read-ahead itself against direct decompression, for any read sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/bsdiff/PatchTestWriter.h"
#include "data/stream/BZip2InputStream.h"
#include "data/stream/MemoryStream.h"

namespace OrvelHot {
namespace {

using test::ByteVector;
using test::PatchTestWriter;

ByteVector Noise(std::size_t size, std::uint32_t seed) {
  ByteVector bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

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

// An old block of 5 MiB and a new one with scattered changes, a moved region and new bytes, so
// that the diff and extra blocks each decompress to several 1 MiB pieces. With `fewNewBytes` the
// new bytes are short and the diff block is the slower one to decompress; otherwise the 3.5 MiB
// of new bytes, which hardly compress, make the extra block the slower one.
struct Release {
  ByteVector old = Noise(5 << 20, 7);
  ByteVector patch;
  ByteVector expected;
  explicit Release(bool fewNewBytes) {
    ByteVector changed(old.begin(), old.begin() + (3 << 20));
    for (std::size_t i = 0; i < changed.size(); i += 997) changed[i] ^= 0x21;
    const std::size_t extra = fewNewBytes ? 4096 : std::size_t{1536} << 10;
    PatchTestWriter writer(old);
    writer.Triple(changed, Noise(extra, 9), 1 << 20);
    writer.Triple(ByteVector(old.begin() + (4 << 20), old.end()), Noise(fewNewBytes ? 100 : 2 << 20, 11), 0);
    patch = writer.Build();
    expected = writer.Expected();
  }
};

TEST(BSDiffReadAhead, ThreadedAndSingleThreadedApplicationAgree) {
  for (const bool fewNewBytes : {false, true}) {
    SCOPED_TRACE(fewNewBytes ? "diff block slower" : "extra block slower");
    const Release release(fewNewBytes);
    const Outcome intact = ApplyBoth(true, release.old, release.patch);
    EXPECT_EQ(intact.error, "");
    EXPECT_TRUE(intact.output == release.expected);

    // Cuts and damage in each block: both paths fail alike, after the same output.
    std::vector<ByteVector> patches;
    for (std::size_t cut : {release.patch.size() / 3, release.patch.size() / 2, release.patch.size() - 1}) {
      patches.emplace_back(release.patch.begin(), release.patch.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    for (std::size_t at : {std::size_t{40}, release.patch.size() / 2, release.patch.size() - 4000}) {
      ByteVector damaged = release.patch;
      for (std::size_t i = 0; i < 16; ++i) damaged[at + i] ^= 0xA5;
      patches.push_back(std::move(damaged));
    }
    for (std::size_t i = 0; i < patches.size(); ++i) {
      SCOPED_TRACE(i);
      const Outcome threaded = ApplyBoth(true, release.old, patches[i]);
      const Outcome sequential = ApplyBoth(false, release.old, patches[i]);
      EXPECT_EQ(threaded.error, sequential.error);
      EXPECT_TRUE(threaded.output == sequential.output)
          << threaded.output.size() << " vs " << sequential.output.size();
    }
  }
}

TEST(BSDiffReadAhead, HostileRunFailsOnTheApplyingThreadWhileBlocksStillDecompress) {
  // A first run far past the old block, then a block that would decompress to 64 MiB of zeros:
  // the application stops at the bad run, stops the thread and joins it.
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
Outcome ReadAll(BZip2InputStream& stream, const std::vector<std::size_t>& sizes) {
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

TEST(BZip2ReadAhead, ReadsSeeTheSameBytesAndFailuresWithOrWithoutTheThread) {
  const ByteVector plain = Noise(1 << 20, 5);
  const ByteVector packed = test::Bzip2(plain);
  ByteVector damaged = packed;
  for (std::size_t i = 0; i < 16; ++i) damaged[packed.size() / 2 + i] ^= 0x5A;
  const ByteVector cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() - 3));
  const std::vector<std::vector<std::size_t>> patterns = {{8}, {100, 70000}, {1 << 20}, {65536, 3, 200000}};
  for (const ByteVector* source : {&packed, static_cast<const ByteVector*>(&damaged), &cut}) {
    for (const auto& sizes : patterns) {
      SCOPED_TRACE(sizes.front());
      BZip2InputStream direct(std::make_unique<MemoryStream>(*source, false));
      BZip2InputStream ahead(std::make_unique<MemoryStream>(*source, false), {4096, 2});
      EXPECT_TRUE(ahead.DecompressesAhead());
      const Outcome expected = ReadAll(direct, sizes);
      const Outcome got = ReadAll(ahead, sizes);
      EXPECT_EQ(got.error, expected.error);
      EXPECT_TRUE(got.output == expected.output) << got.output.size() << " vs " << expected.output.size();
      if (source == &packed) EXPECT_TRUE(got.output == plain);
    }
  }
}

TEST(BZip2ReadAhead, StopsAndJoinsWhenDroppedEarlyAndChecksItsSettings) {
  const ByteVector packed = test::Bzip2(ByteVector(8 << 20, 1));
  {
    // Never read: the thread waits on the full queue until the stream goes away.
    BZip2InputStream unread(std::make_unique<MemoryStream>(packed, false), {1024, 1});
    EXPECT_TRUE(unread.DecompressesAhead());
  }
  auto source = [&] { return std::make_unique<MemoryStream>(packed, false); };
  EXPECT_THROW(BZip2InputStream(source(), {0, 1}), ArgumentOutOfRangeError);
  EXPECT_THROW(BZip2InputStream(source(), {1, 0}), ArgumentOutOfRangeError);
  EXPECT_THROW(BZip2InputStream(nullptr, {1, 1}), ArgumentNullError);
}

}  // namespace
}  // namespace OrvelHot
