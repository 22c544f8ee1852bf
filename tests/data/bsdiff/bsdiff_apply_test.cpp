// Applying patches built by the test writer: the happy paths, every rejection a hostile patch
// can trigger, and the low-level helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/bsdiff/PatchTestWriter.h"
#include "data/stream/MemoryStream.h"
#include "support/HeapPeak.h"

namespace OrvelHot {
namespace {

using test::ByteVector;
using test::PatchTestWriter;

ByteVector Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

ByteVector RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  ByteVector out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// A stream wrapper whose capabilities a test chooses.
class LimitedStream final : public Stream {
 public:
  LimitedStream(ByteVector bytes, bool canRead, bool canSeek)
      : _inner(std::move(bytes), false), _canRead(canRead), _canSeek(canSeek) {}
  bool CanRead() const override { return _canRead; }
  bool CanSeek() const override { return _canSeek; }
  bool CanWrite() const override { return false; }
  std::int64_t Length() const override { return _inner.Length(); }
  std::int64_t Position() const override { return _inner.Position(); }
  void SetPosition(std::int64_t value) override { _inner.SetPosition(value); }

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override {
    // One byte at a time, so that callers must loop for what they need.
    std::vector<std::uint8_t> one(1);
    const std::size_t n = _inner.Read(one, 0, std::min<std::size_t>(count, 1));
    if (n == 1) data[0] = one[0];
    return n;
  }
  void WriteCore(const std::uint8_t*, std::size_t) override { throw NotSupportedError("read only"); }

 private:
  MemoryStream _inner;
  bool _canRead;
  bool _canSeek;
};

// An output that keeps its bytes to itself: writes only, no memory lent for in-place writing.
class CollectingStream final : public Stream {
 public:
  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  std::int64_t Length() const override { return static_cast<std::int64_t>(bytes.size()); }
  std::int64_t Position() const override { return Length(); }
  void SetPosition(std::int64_t) override { throw NotSupportedError("no seeking"); }
  ByteVector bytes;

 protected:
  std::size_t ReadCore(std::uint8_t*, std::size_t) override { throw NotSupportedError("write only"); }
  void WriteCore(const std::uint8_t* data, std::size_t count) override {
    bytes.insert(bytes.end(), data, data + count);
  }
};

struct ApplyResult {
  ByteVector output;
  int opened = 0;
};

ApplyResult ApplyPatch(const ByteVector& old, const ByteVector& patch) {
  ApplyResult result;
  MemoryStream input(old, false);
  MemoryStream output;
  auto shared = std::make_shared<const ByteVector>(patch);
  try {
    BSDiffPatch::Apply(
        &input,
        [&] {
          ++result.opened;
          return std::make_unique<MemoryStream>(shared);
        },
        &output);
  } catch (...) {
    // Tests of failures look at what was written before the error.
    result.output = output.ToArray();
    throw;
  }
  result.output = output.ToArray();
  return result;
}

// Runs an application expected to fail with E and returns the bytes written before it did.
template <typename E>
ByteVector ExpectFailure(const ByteVector& old, const ByteVector& patch, const std::string& message = {}) {
  MemoryStream input(old, false);
  MemoryStream output;
  auto shared = std::make_shared<const ByteVector>(patch);
  try {
    BSDiffPatch::Apply(
        &input, [&] { return std::make_unique<MemoryStream>(shared); }, &output);
    ADD_FAILURE() << "no error raised";
  } catch (const E& e) {
    if (!message.empty()) {
      EXPECT_EQ(e.what(), message);
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected error type: " << e.what();
  }
  return output.ToArray();
}

TEST(BSDiffApply, ProducesTheDescribedBlock) {
  const ByteVector old = Bytes("The quick brown fox jumps over the lazy dog.");
  struct Case {
    const char* name;
    std::function<void(PatchTestWriter&)> build;
  };
  const Case cases[] = {
      {"add only, unchanged", [&](PatchTestWriter& w) { w.Triple(old, {}, 0); }},
      {"add with changes",
       [&](PatchTestWriter& w) { w.Triple(Bytes("The quick green fox leaps over the lazy cat."), {}, 0); }},
      {"extra only", [](PatchTestWriter& w) { w.Triple({}, Bytes("entirely new text"), 0); }},
      {"add then extra then add",
       [](PatchTestWriter& w) {
         w.Triple(Bytes("The quick"), Bytes(" red"), 6);  // skip " brown"
         w.Triple(Bytes(" fox"), Bytes("!"), 0);
       }},
      {"seek backwards re-reads old bytes",
       [](PatchTestWriter& w) {
         w.Triple(Bytes("The quick"), Bytes(", "), -9);
         w.Triple(Bytes("The quick"), {}, 0);
       }},
      {"seek forwards", [](PatchTestWriter& w) { w.Triple({}, {}, 40).Triple(Bytes("dog."), {}, 0); }},
      {"empty triples in between",
       [](PatchTestWriter& w) { w.Triple({}, {}, 0).Triple(Bytes("The"), {}, 0); }},
      {"add run reaching past the old end passes diff bytes through",
       [](PatchTestWriter& w) { w.Triple({}, {}, 40).Triple(Bytes("dog. And the cat."), {}, 0); }},
      {"add run starting exactly at the old end",
       [](PatchTestWriter& w) { w.Triple({}, {}, 44).Triple(Bytes("tail"), {}, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchTestWriter writer(old);
    c.build(writer);
    const ApplyResult result = ApplyPatch(old, writer.Build());
    EXPECT_EQ(result.output, writer.Expected());
    EXPECT_EQ(result.opened, 4);
  }
}

TEST(BSDiffApply, PastTheOldEndAddsOldBytesOnlyUpToTheEnd) {
  const ByteVector old = {10, 20, 30};
  PatchTestWriter writer(old);
  // Old position 1: two old bytes remain, the last three diff bytes are taken as they are.
  writer.RawTriple(5, 0, 0).RawDiff(ByteVector{1, 1, 7, 8, 9});
  ByteVector patch = writer.Build();
  PatchTestWriter seeked(old);
  seeked.RawTriple(0, 0, 1).RawTriple(5, 0, 0).RawDiff(ByteVector{1, 1, 7, 8, 9});
  EXPECT_EQ(ApplyPatch(old, patch).output, (ByteVector{11, 21, 37, 8, 9}));
  EXPECT_EQ(ApplyPatch(old, seeked.Build()).output, (ByteVector{21, 31, 7, 8, 9}));
}

TEST(BSDiffApply, RunsLongerThanOneBufferWork) {
  // Runs of 2.5 MiB cross the 1 MiB pieces; the old block ends inside the second piece.
  const ByteVector old = RandomBytes(1500000, 1);
  ByteVector target = RandomBytes(2621440, 2);
  const ByteVector extra = RandomBytes(2621440, 3);
  PatchTestWriter writer(old);
  writer.Triple(target, extra, -2621440);
  writer.Triple(ByteVector(old.begin(), old.begin() + 1000), {}, 0);
  EXPECT_EQ(ApplyPatch(old, writer.Build()).output, writer.Expected());
}

TEST(BSDiffApply, SameBlockWhateverTheStreamsKeepInMemory) {
  // Old block and new block are used where they lie in memory when the streams allow it, and
  // read and written piece by piece otherwise; both ways, on both appliers, give the same bytes.
  const ByteVector old = RandomBytes(300000, 4);
  PatchTestWriter writer(old);
  writer.Triple(RandomBytes(400000, 5), RandomBytes(200001, 6), -350000);
  writer.Triple(ByteVector(old.begin() + 7, old.begin() + 70007), {}, 0);
  const ByteVector patch = writer.Build();
  const auto open = [&] { return std::make_unique<MemoryStream>(patch); };
  for (const bool threads : {true, false}) {
    SCOPED_TRACE(threads ? "Apply" : "ApplySequential");
    const auto apply = threads ? &BSDiffPatch::Apply : &BSDiffPatch::ApplySequential;
    MemoryStream inMemory(old, false);
    LimitedStream readByByte(old, true, true);
    MemoryStream toMemory;
    CollectingStream collected;
    apply(&inMemory, open, &toMemory);
    EXPECT_EQ(toMemory.ToArray(), writer.Expected());
    apply(&readByByte, open, &collected);
    EXPECT_EQ(collected.bytes, writer.Expected());
    // Either way the old block's position ends after the last byte added from it.
    EXPECT_EQ(inMemory.Position(), 120000);
    EXPECT_EQ(readByByte.Position(), 120000);
  }
}

TEST(BSDiffApply, InPlaceOutputIsTheSameOnBothStorePaths) {
  // An output that lends its memory gets streaming stores on its 16-byte aligned middle (16 bytes
  // at a time on x86-64, pairs of 32 on arm64); switched off, the portable loop writes all of it.
  // Runs of every length around those steps, one after another, put the in-place targets at
  // every alignment, and the old block ends inside the last add run.
  const ByteVector old = RandomBytes(1500, 7);
  PatchTestWriter writer(old);
  unsigned seed = 8;
  for (const std::size_t length :
       {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 95, 96, 97, 250, 1021}) {
    const ByteVector target = RandomBytes(length, seed++);
    writer.Triple(target, RandomBytes(length / 2 + 1, seed++), 3);
  }
  const auto patch = std::make_shared<const ByteVector>(writer.Build());
  const auto open = [&] { return std::make_unique<MemoryStream>(patch); };
  struct RestoreStores {
    ~RestoreStores() { BSDiffPatch::UseStreamingStores(true); }
  } restore;
  for (const bool streaming : {true, false}) {
    BSDiffPatch::UseStreamingStores(streaming);
    ASSERT_EQ(BSDiffPatch::StreamingStores(), streaming);
    for (const bool threads : {true, false}) {
      SCOPED_TRACE(std::string(streaming ? "streaming" : "portable") +
                   (threads ? ", Apply" : ", ApplySequential"));
      MemoryStream input(old, false);
      MemoryStream output;
      (threads ? &BSDiffPatch::Apply : &BSDiffPatch::ApplySequential)(&input, open, &output);
      EXPECT_EQ(output.ToArray(), writer.Expected());
    }
  }
}

TEST(BSDiffApply, ZeroNewSizeWritesNothing) {
  const ByteVector old = Bytes("old");
  PatchTestWriter empty(old);
  EXPECT_TRUE(ApplyPatch(old, empty.Build()).output.empty());
  // The control block is not even read when there is nothing to produce.
  PatchTestWriter withRuns(old);
  withRuns.Triple(Bytes("new"), {}, 0).NewSize(0);
  EXPECT_TRUE(ApplyPatch(old, withRuns.Build()).output.empty());
}

TEST(BSDiffApply, CorruptHeadersAreRejectedBeforeOutput) {
  const ByteVector old = Bytes("old block");
  struct Case {
    const char* name;
    std::function<void(PatchTestWriter&)> damage;
  };
  const Case cases[] = {
      {"wrong signature", [](PatchTestWriter& w) { w.Signature("BSDIFF41"); }},
      {"lower-case signature", [](PatchTestWriter& w) { w.Signature("bsdiff40"); }},
      {"negative control length", [](PatchTestWriter& w) { w.ControlLength(-1); }},
      {"negative diff length", [](PatchTestWriter& w) { w.DiffLength(-5); }},
      {"negative new size", [](PatchTestWriter& w) { w.NewSize(-9); }},
      {"block offsets overflow",
       [](PatchTestWriter& w) { w.ControlLength(INT64_MAX - 8).DiffLength(INT64_MAX - 8); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchTestWriter writer(old);
    writer.Triple(Bytes("old"), Bytes(" new"), 0);
    c.damage(writer);
    EXPECT_TRUE(ExpectFailure<InvalidOperationError>(old, writer.Build(), "Corrupt patch.").empty());
  }
}

TEST(BSDiffApply, AHostileNewSizeTakesNoMemoryBeforeBytesArrive) {
  // The header claims a 60 GiB block; the patch holds no block (the 32 bytes alone), or blocks
  // that deliver one byte and end.
  const ByteVector old = Bytes("old block");
  PatchTestWriter header(old);
  const ByteVector built = header.NewSize(std::int64_t{60} << 30).Build();
  const ByteVector headerOnly(built.begin(), built.begin() + BSDiffPatch::c_headerSize);
  PatchTestWriter oneByte(old);
  const ByteVector shortBlocks = oneByte.Triple(Bytes("o"), {}, 0).NewSize(std::int64_t{60} << 30).Build();
  for (const bool readAhead : {true, false}) {
    for (const ByteVector* patch : {&headerOnly, &shortBlocks}) {
      SCOPED_TRACE(std::string(readAhead ? "Apply" : "ApplySequential") +
                   (patch == &headerOnly ? ", header alone" : ", one byte of blocks"));
      MemoryStream input(old, false);
      MemoryStream output;
      const auto shared = std::make_shared<const ByteVector>(*patch);
      const BSDiffPatch::PatchStreamOpener open = [&] { return std::make_unique<MemoryStream>(shared); };
      testsupport::HeapPeak heap;
      EXPECT_THROW(readAhead ? BSDiffPatch::Apply(&input, open, &output)
                             : BSDiffPatch::ApplySequential(&input, open, &output),
                   DataError);
      // What the work needs whatever the header says (three decompressors' tables, the work and
      // batch buffers: under 20 MiB), and nothing for the size the header claims.
      if (testsupport::HeapPeak::Available()) EXPECT_LT(heap.PeakBytes(), std::size_t{32} << 20);
      EXPECT_EQ(output.Length(), patch == &headerOnly ? 0 : 1);
    }
  }
}

// An output that keeps only the count of its bytes and the room asked of it: (bytes held, room
// asked beyond them) per request.
class RoomRecordingStream final : public Stream {
 public:
  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  std::int64_t Length() const override { return _length; }
  std::int64_t Position() const override { return _length; }
  void SetPosition(std::int64_t) override { throw NotSupportedError("no seeking"); }
  void Reserve(std::int64_t length) override { requests.emplace_back(_length, length); }
  std::vector<std::pair<std::int64_t, std::int64_t>> requests;

 protected:
  std::size_t ReadCore(std::uint8_t*, std::size_t) override { throw NotSupportedError("write only"); }
  void WriteCore(const std::uint8_t*, std::size_t count) override {
    _length += static_cast<std::int64_t>(count);
  }

 private:
  std::int64_t _length = 0;
};

TEST(BSDiffApply, OutputRoomGrowsWithTheBytesAndEndsOnTheNewSize) {
  // New blocks just past a power of the room factor, where room that only multiplies what arrived
  // falls just short of the size and its last step copies a nearly whole block.
  const ByteVector old(1000, 0);
  for (const std::int64_t newSize : {BSDiffPatch::c_roomFactor * BSDiffPatch::c_firstRoom + 5,
                                     std::int64_t{20} << 20, std::int64_t{3} << 20}) {
    SCOPED_TRACE(newSize);
    PatchTestWriter writer(old);
    writer.Triple(ByteVector(static_cast<std::size_t>(newSize) / 2, 0), {}, -1000);
    writer.Triple(
        {}, ByteVector(static_cast<std::size_t>(newSize) - static_cast<std::size_t>(newSize) / 2, 7), 0);
    const ByteVector patch = writer.Build();
    MemoryStream input(old, false);
    RoomRecordingStream output;
    const auto shared = std::make_shared<const ByteVector>(patch);
    BSDiffPatch::Apply(
        &input, [&] { return std::make_unique<MemoryStream>(shared); }, &output);
    ASSERT_EQ(output.Length(), newSize);
    ASSERT_FALSE(output.requests.empty());
    std::int64_t room = 0;
    for (const auto& [held, asked] : output.requests) {
      // Never ahead of what arrived by more than the factor (the header's size is outside data).
      EXPECT_LE(held + asked, std::max({held + BSDiffPatch::c_workSize, BSDiffPatch::c_firstRoom,
                                        BSDiffPatch::c_roomFactor * held}))
          << "at " << held;
      EXPECT_GT(held + asked, room);
      room = held + asked;
    }
    EXPECT_EQ(room, newSize);
    // The last step starts from at most a sixteenth of the block (rounded up), and the piece that
    // did not fit there.
    const std::int64_t before = output.requests.back().first;
    EXPECT_LE(before, (newSize + BSDiffPatch::c_roomFactor - 1) / BSDiffPatch::c_roomFactor +
                          BSDiffPatch::c_workSize);
  }
}

TEST(BSDiffApply, CorruptRunsAreRejected) {
  const ByteVector old = Bytes("0123456789");
  struct Case {
    const char* name;
    std::function<void(PatchTestWriter&)> build;
    ByteVector writtenBefore;
  };
  const Case cases[] = {
      {"x past the new size after earlier runs",
       [](PatchTestWriter& w) { w.Triple(Bytes("0123"), Bytes("ab"), 0).RawTriple(100, 0, 0).NewSize(10); },
       Bytes("0123ab")},
      {"y past the new size after the add run",
       [](PatchTestWriter& w) {
         w.Triple(Bytes("01"), {}, 0).RawTriple(2, 50, 0).RawDiff(ByteVector(2)).NewSize(8);
       },
       Bytes("0123")},
      {"x beyond 32 bits", [](PatchTestWriter& w) { w.RawTriple(std::int64_t{1} << 32, 0, 0); }, {}},
      {"y beyond 32 bits", [](PatchTestWriter& w) { w.RawTriple(0, std::int64_t{1} << 32, 0); }, {}},
      {"x below the 32-bit range",
       [](PatchTestWriter& w) { w.RawTriple(-(std::int64_t{1} << 32) + 5, 0, 0).NewSize(5); },
       {}},
      {"z beyond 32 bits",
       [](PatchTestWriter& w) { w.RawTriple(0, 0, std::int64_t{1} << 40).NewSize(1); },
       {}},
      {"old position leaving the 32-bit range",
       [](PatchTestWriter& w) { w.RawTriple(0, 0, INT32_MAX).RawTriple(0, 0, 1).NewSize(1); },
       {}},
      {"new position leaving the 32-bit range",
       [](PatchTestWriter& w) {
         w.Triple({}, Bytes("ab"), 0).RawTriple(0, INT32_MAX, 0).NewSize(std::int64_t{1} << 33);
       },
       Bytes("ab")},
      {"old position plus x leaving the 32-bit range",
       [](PatchTestWriter& w) {
         w.RawTriple(0, 0, 5).RawTriple(INT32_MAX - 2, 0, 0).NewSize(std::int64_t{1} << 33);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchTestWriter writer(old);
    c.build(writer);
    EXPECT_EQ(ExpectFailure<InvalidOperationError>(old, writer.Build(), "Corrupt patch."), c.writtenBefore);
  }
}

TEST(BSDiffApply, RunsOutsideTheOldBlockAreOutOfRange) {
  const ByteVector old = Bytes("0123456789");
  struct Case {
    const char* name;
    std::function<void(PatchTestWriter&)> build;
    ByteVector writtenBefore;
  };
  const Case cases[] = {
      {"seek before the start",
       [](PatchTestWriter& w) { w.Triple(Bytes("01"), {}, -3).Triple(Bytes("x"), {}, 0); }, Bytes("01")},
      {"seek before the start, then an empty run",
       [](PatchTestWriter& w) { w.Triple({}, Bytes("e"), -1).Triple({}, Bytes("f"), 0); }, Bytes("e")},
      {"add run starting past the end",
       [](PatchTestWriter& w) { w.Triple(Bytes("0"), {}, 10).Triple(Bytes("x"), {}, 0); }, Bytes("0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PatchTestWriter writer(old);
    c.build(writer);
    EXPECT_EQ(ExpectFailure<ArgumentOutOfRangeError>(old, writer.Build()), c.writtenBefore);
  }
  // Past the end is allowed as long as nothing is added there.
  PatchTestWriter allowed(old);
  allowed.Triple({}, Bytes("ab"), 50).Triple({}, Bytes("cd"), -45).Triple(Bytes("5"), {}, 0);
  EXPECT_EQ(ApplyPatch(old, allowed.Build()).output, Bytes("abcd5"));
}

TEST(BSDiffApply, TruncatedOrDamagedPatchesFail) {
  const ByteVector old = RandomBytes(5000, 4);
  ByteVector target = old;
  for (std::size_t i = 0; i < target.size(); i += 37) target[i] ^= 0x5A;
  PatchTestWriter writer(old);
  writer.Triple(target, RandomBytes(3000, 5), -100).Triple(ByteVector(old.begin() + 4900, old.end()), {}, 0);
  const ByteVector patch = writer.Build();
  ASSERT_EQ(ApplyPatch(old, patch).output, writer.Expected());

  // Cut anywhere: the header, inside any of the three blocks, or just the last byte.
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{31}, std::size_t{40}, patch.size() / 2, patch.size() - 1}) {
    SCOPED_TRACE(cut);
    const ByteVector truncated(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(cut));
    MemoryStream input(old, false);
    MemoryStream output;
    auto shared = std::make_shared<const ByteVector>(truncated);
    EXPECT_THROW(BSDiffPatch::Apply(
                     &input, [&] { return std::make_unique<MemoryStream>(shared); }, &output),
                 EndOfStreamError);
  }
  // Flipped bytes inside a block's compressed data, or a block that is not bzip2 at all.
  for (std::size_t at : {std::size_t{32}, std::size_t{60}, patch.size() - 20}) {
    SCOPED_TRACE(at);
    ByteVector damaged = patch;
    damaged[at] ^= 0xFF;
    damaged[at + 1] ^= 0x0F;
    ExpectFailure<DecompressorError>(old, damaged);
  }
}

TEST(BSDiffApply, ControlBlockEndingMidTripleFails) {
  const ByteVector old = Bytes("abc");
  PatchTestWriter writer(old);
  test::ByteVector partial;
  test::PutInt64(partial, 3);
  writer.RawControl(partial).NewSize(3);
  ExpectFailure<EndOfStreamError>(old, writer.Build());
}

TEST(BSDiffApply, ChecksArgumentsAndPatchStreams) {
  const ByteVector old = Bytes("abc");
  PatchTestWriter writer(old);
  writer.Triple(Bytes("abd"), {}, 0);
  const ByteVector patch = writer.Build();
  MemoryStream input(old, false);
  MemoryStream output;
  const BSDiffPatch::PatchStreamOpener open = [&] { return std::make_unique<MemoryStream>(patch); };

  const auto paramOf = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const ArgumentNullError& e) {
      return e.ParamName();
    }
    return "no error";
  };
  EXPECT_EQ(paramOf([&] { BSDiffPatch::Apply(nullptr, open, &output); }), "input");
  EXPECT_EQ(paramOf([&] { BSDiffPatch::Apply(&input, {}, &output); }), "openPatchStream");
  EXPECT_EQ(paramOf([&] { BSDiffPatch::Apply(&input, open, nullptr); }), "output");

  struct Case {
    const char* name;
    BSDiffPatch::PatchStreamOpener opener;
    std::string message;
  };
  const Case cases[] = {
      {"not seekable", [&] { return std::make_unique<LimitedStream>(patch, true, false); },
       "Patch stream must be seekable."},
      {"not readable", [&] { return std::make_unique<LimitedStream>(patch, false, true); },
       "Patch stream must be readable."},
      {"no stream", [] { return std::unique_ptr<Stream>(); }, "Patch stream must be readable."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BSDiffPatch::Apply(&input, c.opener, &output);
      ADD_FAILURE() << "no error raised";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.ParamName(), "openPatchStream");
    }
  }
  EXPECT_EQ(output.Length(), 0);

  // A readable, seekable stream that delivers one byte per read still works.
  BSDiffPatch::Apply(
      &input, [&] { return std::make_unique<LimitedStream>(patch, true, true); }, &output);
  EXPECT_EQ(output.ToArray(), Bytes("abd"));
}

TEST(BSDiffPatchHelpers, ReadInt64IsSignMagnitude) {
  struct Case {
    ByteVector bytes;
    std::int64_t value;
  };
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0, 0, 0x80}, -1},
      {{1, 0, 0, 0, 0, 0, 0, 0}, 1},
      {{0, 0, 0, 0, 0, 0, 0, 0x80}, 0},
      {{0x34, 0x12, 0, 0, 0, 0, 0, 0}, 0x1234},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, INT64_MAX},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -INT64_MAX},
      {{'B', 'S', 'D', 'I', 'F', 'F', '4', '0'}, BSDiffPatch::c_fileSignature},
  };
  for (const auto& c : cases) {
    ByteVector padded = {9, 9};
    padded.insert(padded.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(BSDiffPatch::ReadInt64(c.bytes, 0), c.value);
    EXPECT_EQ(BSDiffPatch::ReadInt64(padded, 2), c.value);
  }
  const ByteVector seven(7);
  EXPECT_THROW(BSDiffPatch::ReadInt64(seven, 0), ArgumentOutOfRangeError);
  EXPECT_THROW(BSDiffPatch::ReadInt64(ByteVector(8), -1), ArgumentOutOfRangeError);
  EXPECT_THROW(BSDiffPatch::ReadInt64(ByteVector(8), 1), ArgumentOutOfRangeError);
}

TEST(BSDiffPatchHelpers, ReadExactlyChecksAndLoops) {
  LimitedStream source(Bytes("abcdefgh"), true, true);
  EXPECT_EQ(BSDiffPatch::ReadExactly(&source, 5), Bytes("abcde"));
  ByteVector buffer(6, '.');
  BSDiffPatch::ReadExactly(&source, &buffer, 2, 3);
  EXPECT_EQ(buffer, Bytes("..fgh."));
  EXPECT_THROW(BSDiffPatch::ReadExactly(&source, 1), EndOfStreamError);

  struct Case {
    Stream* stream;
    ByteVector* buffer;
    int offset;
    int count;
    std::string param;
  };
  MemoryStream any(Bytes("0123456789"));
  const Case cases[] = {
      {nullptr, &buffer, 0, 1, "stream"}, {&any, nullptr, 0, 1, "buffer"}, {&any, &buffer, -1, 1, "offset"},
      {&any, &buffer, 7, 0, "offset"},    {&any, &buffer, 0, -1, "count"}, {&any, &buffer, 4, 3, "count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    try {
      BSDiffPatch::ReadExactly(c.stream, c.buffer, c.offset, c.count);
      ADD_FAILURE() << "no error raised";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.ParamName(), c.param);
    }
  }
  EXPECT_THROW(BSDiffPatch::ReadExactly(&any, -1), ArgumentOutOfRangeError);
  // The full space after the offset is allowed, and a count of 0 at the end.
  BSDiffPatch::ReadExactly(&any, &buffer, 0, 6);
  BSDiffPatch::ReadExactly(&any, &buffer, 6, 0);
  EXPECT_EQ(buffer, Bytes("012345"));
}

TEST(BSDiffPatchHelpers, CompareBytesAndMatchLength) {
  struct Case {
    std::string left;
    int leftOffset;
    std::string right;
    int rightOffset;
    int compare;
    int match;
  };
  const Case cases[] = {
      {"abcdef", 0, "abcxef", 0, 'd' - 'x', 3},
      {"abc", 0, "abcdef", 0, 0, 3},  // one side shorter: equal so far
      {"abcdef", 0, "abc", 0, 0, 3},
      {"xxabc", 2, "abd", 0, 'c' - 'd', 2},
      {"\xff", 0, "\x01", 0, 0xFF - 0x01, 0},                                 // bytes are unsigned
      {"abc", 3, "abc", 0, 0, 0},                                             // offset at the end
      {"abc", 9, "abc", 0, 0, 0},                                             // offset past the end
      {"0123456789abcdefghij", 0, "0123456789abcdefghiJ", 0, 'j' - 'J', 19},  // beyond one word
      {"0123456789abcdefghij", 1, "123456789abcdefghij", 0, 0, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left + " / " + c.right);
    const ByteVector l = Bytes(c.left);
    const ByteVector r = Bytes(c.right);
    EXPECT_EQ(BSDiffPatch::CompareBytes(l, c.leftOffset, r, c.rightOffset), c.compare);
    EXPECT_EQ(BSDiffPatch::MatchLength(l, c.leftOffset, r, c.rightOffset), c.match);
  }
}

// The suffix array of `data`, sorted with the comparison the search uses.
std::vector<std::int32_t> SuffixArray(const ByteVector& data) {
  std::vector<std::int32_t> sa(data.size());
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [&](std::int32_t a, std::int32_t b) {
    return std::lexicographical_compare(data.begin() + a, data.end(), data.begin() + b, data.end());
  });
  return sa;
}

TEST(BSDiffPatchHelpers, SearchFindsTheLongestMatch) {
  const ByteVector old = Bytes("banana bandana cabana");
  const auto sa = SuffixArray(old);
  const int last = static_cast<int>(sa.size()) - 1;
  struct Case {
    std::string needle;
    int length;
    std::string matched;
  };
  const Case cases[] = {
      {"bandanas", 7, "bandana"}, {"cabanas", 6, "cabana"}, {"nan", 3, "nan"}, {"zzz", 0, ""},
      {"ban", 3, "ban"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needle);
    const ByteVector needle = Bytes("##" + c.needle);
    int pos = -1;
    EXPECT_EQ(BSDiffPatch::Search(sa, old, needle, 2, 0, last, pos), c.length);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(std::string(old.begin() + pos, old.begin() + pos + c.length), c.matched);
  }
}

TEST(BSDiffPatchHelpers, SearchTieGoesToEnd) {
  // Two suffixes that both match "ab" for two bytes: "abx" sorts before "aby".
  const ByteVector old = Bytes("abxaby");
  const auto sa = SuffixArray(old);
  const ByteVector needle = Bytes("abz");
  // Restrict the range to the two "ab" suffixes: sa[0] = 0 ("abxaby"), sa[1] = 3 ("aby").
  ASSERT_EQ(sa[0], 0);
  ASSERT_EQ(sa[1], 3);
  int pos = -1;
  EXPECT_EQ(BSDiffPatch::Search(sa, old, needle, 0, 0, 1, pos), 2);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(BSDiffPatch::Search(sa, old, needle, 0, 1, 1, pos), 2);
  EXPECT_EQ(pos, 3);
  EXPECT_THROW(BSDiffPatch::Search(sa, old, needle, 0, 0, 6, pos), ArgumentOutOfRangeError);
  EXPECT_THROW(BSDiffPatch::Search(sa, old, needle, 0, 2, 1, pos), ArgumentOutOfRangeError);
}

}  // namespace
}  // namespace OrvelHot
