// The streams the patch code runs on: memory and file streams, and the bzip2 pair.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <random>

#include "data/bsdiff/PatchTestWriter.h"
#include "data/stream/BZip2InputStream.h"
#include "data/stream/BZip2OutputStream.h"
#include "data/stream/BatchedStream.h"
#include "data/stream/FileStream.h"
#include "data/stream/ForwardReadStream.h"
#include "data/stream/MemoryStream.h"

namespace OrvelHot {
namespace {

using ByteVector = std::vector<std::uint8_t>;

ByteVector Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(MemoryStreamTest, ReadsWritesAndSeeks) {
  MemoryStream s;
  s.Write(Bytes("hello world"));
  EXPECT_EQ(s.Length(), 11);
  EXPECT_EQ(s.Seek(-5, SeekOrigin::End), 6);
  s.Write(Bytes("there!"));  // overwrites the tail and grows by one
  EXPECT_EQ(s.ToArray(), Bytes("hello there!"));
  s.SetPosition(15);  // past the end: the gap fills with zeros
  s.Write(Bytes("x"));
  EXPECT_EQ(s.ToArray(),
            (ByteVector{'h', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e', '!', 0, 0, 0, 'x'}));

  s.SetPosition(6);
  ByteVector buf(8, '.');
  EXPECT_EQ(s.Read(buf, 2, 5), 5u);
  EXPECT_EQ(buf, Bytes("..there."));
  s.SetPosition(40);
  EXPECT_EQ(s.Read(buf, 0, 8), 0u);

  EXPECT_THROW(s.SetPosition(-1), ArgumentOutOfRangeError);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Begin), ArgumentOutOfRangeError);
  EXPECT_THROW(s.Read(buf, 9, 0), ArgumentOutOfRangeError);
  EXPECT_THROW(s.Read(buf, 4, 5), ArgumentOutOfRangeError);
  EXPECT_THROW(s.Write(buf, 0, 9), ArgumentOutOfRangeError);
}

TEST(MemoryStreamTest, InPlaceWritesGrowTheStreamLikeWrites) {
  MemoryStream s;
  s.Reserve(std::int64_t{20} << 20);  // room for the in-place writes; the length stays 0
  EXPECT_EQ(s.Length(), 0);
  std::span<std::uint8_t> place = s.WriteInPlace(3);
  ASSERT_EQ(place.size(), 3u);
  std::memcpy(place.data(), "abc", 3);
  EXPECT_EQ(s.Length(), 3);
  EXPECT_EQ(s.Position(), 3);
  s.Write(Bytes("de"));
  s.SetPosition(8);  // a gap in the reserved room becomes zeros
  s.Write(Bytes("f"));
  EXPECT_EQ(s.ToArray(), (ByteVector{'a', 'b', 'c', 'd', 'e', 0, 0, 0, 'f'}));
  s.SetPosition(1);
  place = s.WriteInPlace(2);  // inside the stream: lends its bytes, the length stays
  std::memcpy(place.data(), "XY", 2);
  EXPECT_EQ(s.Length(), 9);
  s.SetPosition(12);
  s.WriteInPlace(1)[0] = 'g';
  EXPECT_EQ(s.ToArray(), (ByteVector{'a', 'X', 'Y', 'd', 'e', 0, 0, 0, 'f', 0, 0, 0, 'g'}));
  ByteVector buf(4, '.');
  s.SetPosition(11);
  EXPECT_EQ(s.Read(buf, 0, 4), 2u);  // reads end at the length, not at the reserved room
  const OrvelHybrid::RawBytes released = s.Release();
  EXPECT_EQ(ByteVector(released.begin(), released.end()),
            (ByteVector{'a', 'X', 'Y', 'd', 'e', 0, 0, 0, 'f', 0, 0, 0, 'g'}));
  EXPECT_EQ(s.Length(), 0);

  // Streams that cannot be written lend nothing; a closed one refuses.
  MemoryStream readOnly(Bytes("ro"), false);
  EXPECT_TRUE(readOnly.WriteInPlace(1).empty());
  MemoryStream shared(std::make_shared<const ByteVector>(Bytes("sh")));
  EXPECT_TRUE(shared.WriteInPlace(1).empty());
  MemoryStream closed;
  closed.Close();
  EXPECT_THROW(closed.WriteInPlace(1), InvalidOperationError);
}

TEST(MemoryStreamTest, SharedBlocksAreReadOnlyAndIndependent) {
  auto block = std::make_shared<const ByteVector>(Bytes("shared"));
  MemoryStream a(block);
  MemoryStream b(block);
  ByteVector buf(3);
  a.Read(buf, 0, 3);
  EXPECT_EQ(buf, Bytes("sha"));
  b.Read(buf, 0, 3);
  EXPECT_EQ(buf, Bytes("sha"));  // each stream has its own position
  EXPECT_FALSE(a.CanWrite());
  EXPECT_THROW(a.Write(Bytes("x")), NotSupportedError);
  EXPECT_THROW(MemoryStream(std::shared_ptr<const ByteVector>()), ArgumentNullError);
  const OrvelHybrid::RawBytes copy = a.Release();
  EXPECT_EQ(ByteVector(copy.begin(), copy.end()), Bytes("shared"));
  EXPECT_EQ(*block, Bytes("shared"));
}

TEST(FileStreamTest, WritesThenReadsAFile) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bsdiff_filestream_" + std::to_string(::getpid()))).string();
  {
    FileStream out(path, FileAccess::Write);
    EXPECT_FALSE(out.CanRead());
    out.Write(Bytes("0123456789"));
    out.SetPosition(2);
    out.Write(Bytes("ab"));
    EXPECT_EQ(out.Position(), 4);
    out.Close();
    EXPECT_FALSE(out.CanWrite());
  }
  {
    FileStream in(path, FileAccess::Read);
    EXPECT_TRUE(in.CanSeek());
    EXPECT_EQ(in.Length(), 10);
    EXPECT_EQ(in.Seek(-3, SeekOrigin::End), 7);
    ByteVector buf(5);
    EXPECT_EQ(in.Read(buf, 0, 5), 3u);
    in.SetPosition(0);
    EXPECT_EQ(in.Read(buf, 0, 5), 5u);
    EXPECT_EQ(buf, Bytes("01ab4"));
    EXPECT_THROW(in.Write(buf, 0, 1), NotSupportedError);
  }
  std::filesystem::remove(path);
  try {
    FileStream missing(path, FileAccess::Read);
    ADD_FAILURE() << "opened a missing file";
  } catch (const IOError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

TEST(BZip2StreamsTest, RoundTripInPiecesOfAnySize) {
  std::mt19937 rng(3);
  ByteVector data(3'000'000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i % 251 < 200 ? rng() % 4 : rng());
  MemoryStream compressed;
  {
    BZip2OutputStream zip(compressed);
    for (std::size_t at = 0; at < data.size();) {
      const std::size_t n = std::min<std::size_t>(data.size() - at, 1 + rng() % 200000);
      zip.Write(data, at, n);
      at += n;
    }
    zip.Finish();
    EXPECT_EQ(zip.TotalIn(), data.size());
    EXPECT_FALSE(zip.CanWrite());
  }
  // Trailing bytes after the bzip2 stream are not part of it.
  compressed.Write(Bytes("trailer"));
  compressed.SetPosition(0);
  BZip2InputStream unzip(std::make_unique<MemoryStream>(compressed.ToArray()));
  ByteVector back(data.size() + 10);
  std::size_t done = 0;
  // Mix tiny reads (through the staging buffer) with large ones (straight into the target).
  for (std::size_t step = 0;; ++step) {
    const std::size_t want = step % 3 == 0 ? 7 : (step % 3 == 1 ? 100000 : 700000);
    const std::size_t n = unzip.Read(back, done, std::min(want, back.size() - done));
    if (n == 0) break;
    done += n;
  }
  back.resize(done);
  EXPECT_EQ(back, data);
}

TEST(BZip2StreamsTest, DamagedOrTruncatedInputFails) {
  const ByteVector plain(100000, 'a');
  const ByteVector good = test::Bzip2(plain);
  const auto readAll = [](ByteVector compressed) {
    BZip2InputStream unzip(std::make_unique<MemoryStream>(std::move(compressed)));
    ByteVector buf(1 << 16);
    while (unzip.Read(buf, 0, buf.size()) > 0) {
    }
  };
  readAll(good);
  EXPECT_THROW(readAll({}), EndOfStreamError);
  EXPECT_THROW(readAll(ByteVector(good.begin(), good.end() - 4)), EndOfStreamError);
  EXPECT_THROW(readAll(Bytes("not bzip2 at all")), DecompressorError);
  ByteVector flipped = good;
  flipped[good.size() / 2] ^= 0x55;
  EXPECT_THROW(readAll(flipped), DecompressorError);
  EXPECT_THROW(BZip2InputStream(nullptr), ArgumentNullError);

  // One read larger than the data of a stream cut before its end marker: it returns every byte
  // that came out, and the next read raises the failure (each time it is asked).
  BZip2InputStream cut(std::make_unique<MemoryStream>(ByteVector(good.begin(), good.end() - 4)));
  ByteVector buf(200000);
  ASSERT_EQ(cut.Read(buf, 0, buf.size()), plain.size());
  EXPECT_EQ(ByteVector(buf.begin(), buf.begin() + 100000), plain);
  EXPECT_THROW(cut.Read(buf, 0, 1), EndOfStreamError);
  EXPECT_THROW(cut.Read(buf, 0, 1), EndOfStreamError);

  // A small read stages a piece of output; when the staging met the failure, a large read after
  // it still gets the staged bytes first, and the failure comes with the read after.
  const ByteVector small(plain.begin(), plain.begin() + 30000);
  const ByteVector packedSmall = test::Bzip2(small);
  BZip2InputStream staged(
      std::make_unique<MemoryStream>(ByteVector(packedSmall.begin(), packedSmall.end() - 4)));
  ASSERT_EQ(staged.Read(buf, 0, 8), 8u);
  std::size_t got = 8;
  while (got < small.size()) {
    const std::size_t n = staged.Read(buf, got, buf.size() - got);
    ASSERT_GT(n, 0u);
    got += n;
  }
  EXPECT_EQ(ByteVector(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got)), small);
  EXPECT_THROW(staged.Read(buf, 0, buf.size()), EndOfStreamError);

  // A small read that meets the failure leaves nothing staged: every read after it fails too,
  // none gives staged bytes a second time.
  BZip2InputStream again(
      std::make_unique<MemoryStream>(ByteVector(packedSmall.begin(), packedSmall.end() - 4)));
  ASSERT_EQ(again.Read(buf, 0, small.size()), small.size());
  for (int i = 0; i < 3; ++i) EXPECT_THROW(again.Read(buf, 0, 100), EndOfStreamError);
}

// A source that gives `good` bytes in reads of at most `step`, then fails.
class FailingAfter final : public ForwardReadStream {
 public:
  FailingAfter(std::size_t good, std::size_t step) : _left(good), _step(step) {}

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override {
    if (_left == 0) throw DecompressorError("source broke");
    const std::size_t n = std::min({count, _step, _left});
    std::memset(data, 'g', n);
    _left -= n;
    return n;
  }

 private:
  std::size_t _left;
  std::size_t _step;
};

TEST(BatchedStreamTest, GivesTheSourceBytesInOrderWhateverTheReadSizes) {
  std::mt19937 rng(5);
  ByteVector data(100000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  for (const std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(batch);
    BatchedStream stream(std::make_unique<MemoryStream>(data), batch);
    ByteVector back(data.size() + 5);
    std::size_t done = 0;
    std::size_t lentCount = 0;
    for (std::size_t step = 0;; ++step) {
      // Every other step asks for bytes in place: they come from the batch when it holds them all,
      // and otherwise nothing is taken.
      const std::size_t want = 1 + step % 13 * 997;
      if (step % 2 == 1) {
        const std::span<const std::uint8_t> lent = stream.ReadInPlace(want);
        if (!lent.empty()) {
          ASSERT_EQ(lent.size(), want);
          ASSERT_LE(done + want, data.size());
          std::copy(lent.begin(), lent.end(), back.begin() + static_cast<std::ptrdiff_t>(done));
          done += want;
          ++lentCount;
          continue;
        }
      }
      const std::size_t n = stream.Read(back, done, std::min(want, back.size() - done));
      if (n == 0) break;
      done += n;
    }
    back.resize(done);
    EXPECT_EQ(back, data);
    // Batches of 4096 and more hold some of the asked runs whole; a batch of 7 holds few of them.
    if (batch >= 4096) EXPECT_GT(lentCount, 0u);
  }
  EXPECT_THROW(BatchedStream(nullptr, 8), ArgumentNullError);
  EXPECT_THROW(BatchedStream(std::make_unique<MemoryStream>(data), 0), ArgumentOutOfRangeError);
}

TEST(BatchedStreamTest, AFailingSourceFailsAtTheSameByteAsWhenReadDirectly) {
  // 10 good bytes, then a failure: the batch keeps the 10 and raises the failure only when a read
  // asks for the 11th, every time it is asked.
  BatchedStream stream(std::make_unique<FailingAfter>(10, 3), 64);
  // Asking for more in place than the batch holds takes nothing and raises nothing.
  EXPECT_TRUE(stream.ReadInPlace(11).empty());
  ByteVector buf(64);
  std::size_t got = 0;
  got += stream.Read(buf, 0, 4);
  got += stream.Read(buf, got, 64 - got);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(ByteVector(buf.begin(), buf.begin() + 10), ByteVector(10, 'g'));
  EXPECT_THROW(stream.Read(buf, 0, 1), DecompressorError);
  EXPECT_THROW(stream.Read(buf, 0, 1), DecompressorError);
  // A source that fails at once fails the first read.
  BatchedStream broken(std::make_unique<FailingAfter>(0, 3), 64);
  EXPECT_THROW(broken.Read(buf, 0, 1), DecompressorError);
}

}  // namespace
}  // namespace OrvelHot
