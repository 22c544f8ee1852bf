#include "data/bsdiff/BSDiffPatch.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <thread>

#include "data/bsdiff/ByteCompare.h"
#include "data/stream/BZip2InputStream.h"
#include "data/stream/BatchedStream.h"
#include "data/stream/ParallelBZip2InputStream.h"

namespace OrvelHot {

namespace {

constexpr std::int64_t c_int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t c_int32Min = std::numeric_limits<std::int32_t>::min();

[[noreturn]] void ThrowCorrupt() {
  throw InvalidOperationError("Corrupt patch.");
}

bool FitsInt32(std::int64_t v) {
  return v >= c_int32Min && v <= c_int32Max;
}

std::unique_ptr<Stream> OpenPatch(const BSDiffPatch::PatchStreamOpener& openPatchStream) {
  std::unique_ptr<Stream> stream = openPatchStream();
  if (!stream || !stream->CanRead()) throw ArgumentError("Patch stream must be readable.", "openPatchStream");
  if (!stream->CanSeek()) throw ArgumentError("Patch stream must be seekable.", "openPatchStream");
  return stream;
}

// A fresh patch stream moved forward by `skip` bytes.
std::unique_ptr<Stream> OpenAt(const BSDiffPatch::PatchStreamOpener& openPatchStream, std::int64_t skip) {
  std::unique_ptr<Stream> stream = OpenPatch(openPatchStream);
  stream->Seek(skip, SeekOrigin::Current);
  return stream;
}

// A decompressor of the block there, read in batches of c_batchSize on the reading thread.
std::unique_ptr<BatchedStream> OpenBatched(const BSDiffPatch::PatchStreamOpener& openPatchStream,
                                           std::int64_t skip) {
  return std::make_unique<BatchedStream>(std::make_unique<BZip2InputStream>(OpenAt(openPatchStream, skip)),
                                         BSDiffPatch::c_batchSize);
}

// The same with its bzip2 blocks decompressed on threads of their own.
std::unique_ptr<Stream> OpenParallel(const BSDiffPatch::PatchStreamOpener& openPatchStream,
                                     std::int64_t skip) {
  ParallelBZip2InputStream::Settings settings;
  settings.workers = BSDiffPatch::BlockWorkers();
  settings.pieceSize = BSDiffPatch::c_workSize;
  return std::make_unique<ParallelBZip2InputStream>(OpenAt(openPatchStream, skip), settings);
}

// The part of `data` from `offset`; empty when the offset is at or past the end.
std::span<const std::uint8_t> Tail(std::span<const std::uint8_t> data, int offset, const char* name) {
  if (offset < 0) throw ArgumentOutOfRangeError(name, "Offset must not be negative.");
  const auto at = static_cast<std::size_t>(offset);
  return at >= data.size() ? std::span<const std::uint8_t>() : data.subspan(at);
}

// Sixteen bytes per step: the compilers do not all vectorise the plain loops at the optimisation
// level we ship, and these loops touch every patched byte. With `streaming` the aligned middle
// goes as streaming stores, for an output written in place: the new block then passes through
// the cache only once, on its way to memory, instead of pushing the decompressors' tables out of
// it (which slows them by a tenth or more). The portable loop below takes the rest, and all of it
// when streaming stores are switched off.
using AlignedLanes = std::uint8_t __attribute__((vector_size(16), aligned(16)));

std::atomic<bool> g_streamingStores{true};

#if defined(__aarch64__)
// 32 bytes at `target` as one non-temporal pair store. clang emits ordinary stores for
// __builtin_nontemporal_store at the indexed addresses of a loop, so the instruction is written
// out; its memory operand tells the compiler which bytes it writes.
struct PairBytes {
  std::uint8_t bytes[32];
};
inline void StorePairNonTemporal(std::uint8_t* target, AlignedLanes low, AlignedLanes high) {
  asm volatile("stnp %q[low], %q[high], %[to]"
               : [to] "=Q"(*reinterpret_cast<PairBytes*>(target))
               : [low] "w"(low), [high] "w"(high));
}
#endif

template <bool streaming, class Combine>
void Store(std::uint8_t* target, std::size_t n, Combine combine) {
  std::size_t i = 0;
  if constexpr (streaming) {
    if (g_streamingStores.load(std::memory_order_relaxed)) {
      for (; i < n && (reinterpret_cast<std::uintptr_t>(target + i) & 15) != 0; ++i)
        target[i] = combine.Byte(i);
#if defined(__aarch64__)
      for (; i + 32 <= n; i += 32) StorePairNonTemporal(target + i, combine.Lanes(i), combine.Lanes(i + 16));
#elif defined(__has_builtin) && __has_builtin(__builtin_nontemporal_store)
      for (; i + 16 <= n; i += 16)
        __builtin_nontemporal_store(combine.Lanes(i), reinterpret_cast<AlignedLanes*>(target + i));
#endif
    }
  }
  for (; i + 16 <= n; i += 16) {
    const AlignedLanes lanes = combine.Lanes(i);
    std::memcpy(target + i, &lanes, 16);
  }
  for (; i < n; ++i) target[i] = combine.Byte(i);
}

// How far ahead of the addition the old bytes are fetched.
constexpr std::size_t c_oldFetchAhead = 2048;

// target[i] = diff[i] + old[i] (mod 256); `diff` may be `target` itself. The old bytes are read
// once, so they are fetched ahead with the hint that they will not be used again: they then take
// little of the outer caches, where the decompressors' tables live.
struct Sum {
  const std::uint8_t* diff;
  const std::uint8_t* old;
  std::uint8_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(diff[i] + old[i]); }
  AlignedLanes Lanes(std::size_t i) const {
    AlignedLanes a, b;
    // The address is formed as an integer: it may lie past the old block, which a prefetch never
    // reads.
    if ((i & 63) == 0)
      __builtin_prefetch(
          reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(old + i) + c_oldFetchAhead), 0, 0);
    std::memcpy(&a, diff + i, 16);
    std::memcpy(&b, old + i, 16);
    return a + b;
  }
};

// target[i] = source[i].
struct Copy {
  const std::uint8_t* source;
  std::uint8_t Byte(std::size_t i) const { return source[i]; }
  AlignedLanes Lanes(std::size_t i) const {
    AlignedLanes a;
    std::memcpy(&a, source + i, 16);
    return a;
  }
};

// Streaming stores are weakly ordered: they must be done before the output is handed on.
void EndStreaming() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_sfence();
#else
  std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

}  // namespace

void BSDiffPatch::UseStreamingStores(bool on) {
  g_streamingStores.store(on, std::memory_order_relaxed);
}

bool BSDiffPatch::StreamingStores() {
  return g_streamingStores.load(std::memory_order_relaxed);
}

std::int64_t BSDiffPatch::ReadInt64(std::span<const std::uint8_t> buf, int offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) > buf.size() ||
      buf.size() - static_cast<std::size_t>(offset) < 8)
    throw ArgumentOutOfRangeError("offset", "Eight bytes are needed from the offset.");
  const std::uint8_t* b = buf.data() + offset;
  std::int64_t value = b[7] & 0x7F;
  for (int i = 6; i >= 0; --i) value = (value << 8) | b[i];
  return (b[7] & 0x80) != 0 ? -value : value;
}

std::vector<std::uint8_t> BSDiffPatch::ReadExactly(Stream* stream, int count) {
  if (count < 0) throw ArgumentOutOfRangeError("count", "Count must not be negative.");
  if (stream == nullptr) throw ArgumentNullError("stream");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  ReadExactly(stream, &bytes, 0, count);
  return bytes;
}

void BSDiffPatch::ReadExactly(Stream* stream, std::vector<std::uint8_t>* buffer, int offset, int count) {
  if (stream == nullptr) throw ArgumentNullError("stream");
  if (buffer == nullptr) throw ArgumentNullError("buffer");
  if (offset < 0 || static_cast<std::size_t>(offset) > buffer->size())
    throw ArgumentOutOfRangeError("offset", "Offset lies outside the buffer.");
  if (count < 0 || static_cast<std::size_t>(count) > buffer->size() - static_cast<std::size_t>(offset))
    throw ArgumentOutOfRangeError("count", "Count exceeds the space after the offset.");
  auto done = static_cast<std::size_t>(offset);
  const std::size_t end = done + static_cast<std::size_t>(count);
  while (done < end) {
    const std::size_t n = stream->Read(*buffer, done, end - done);
    if (n == 0) throw EndOfStreamError();
    done += n;
  }
}

int BSDiffPatch::CompareBytes(std::span<const std::uint8_t> left, int leftOffset,
                              std::span<const std::uint8_t> right, int rightOffset) {
  const auto l = Tail(left, leftOffset, "leftOffset");
  const auto r = Tail(right, rightOffset, "rightOffset");
  const std::size_t n = std::min(l.size(), r.size());
  const std::size_t i = FirstDifference(l.data(), r.data(), n);
  return i == n ? 0 : static_cast<int>(l[i]) - static_cast<int>(r[i]);
}

int BSDiffPatch::MatchLength(std::span<const std::uint8_t> oldData, int oldOffset,
                             std::span<const std::uint8_t> newData, int newOffset) {
  const auto o = Tail(oldData, oldOffset, "oldOffset");
  const auto n = Tail(newData, newOffset, "newOffset");
  return static_cast<int>(FirstDifference(o.data(), n.data(), std::min(o.size(), n.size())));
}

int BSDiffPatch::Search(std::span<const std::int32_t> I, std::span<const std::uint8_t> oldData,
                        std::span<const std::uint8_t> newData, int newOffset, int start, int end, int& pos) {
  if (start < 0 || start > end) throw ArgumentOutOfRangeError("start", "Start must lie in 0..end.");
  if (static_cast<std::size_t>(end) >= I.size())
    throw ArgumentOutOfRangeError("end", "End must index the array.");
  while (end - start > 1) {
    const int mid = start + (end - start) / 2;
    if (CompareBytes(oldData, I[mid], newData, newOffset) < 0) {
      start = mid;
    } else {
      end = mid;
    }
  }
  const int atStart = MatchLength(oldData, I[start], newData, newOffset);
  const int atEnd = MatchLength(oldData, I[end], newData, newOffset);
  if (atStart > atEnd) {
    pos = I[start];
    return atStart;
  }
  pos = I[end];
  return atEnd;
}

void BSDiffPatch::Apply(Stream* input, const PatchStreamOpener& openPatchStream, Stream* output) {
  Run(input, openPatchStream, output, true);
}

void BSDiffPatch::ApplySequential(Stream* input, const PatchStreamOpener& openPatchStream, Stream* output) {
  Run(input, openPatchStream, output, false);
}

std::size_t BSDiffPatch::BlockWorkers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, c_maxBlockWorkers);
}

void BSDiffPatch::Run(Stream* input, const PatchStreamOpener& openPatchStream, Stream* output,
                      bool parallel) {
  if (input == nullptr) throw ArgumentNullError("input");
  if (!openPatchStream) throw ArgumentNullError("openPatchStream");
  if (output == nullptr) throw ArgumentNullError("output");

  std::int64_t controlLength = 0;
  std::int64_t diffLength = 0;
  std::int64_t newSize = 0;
  {
    std::unique_ptr<Stream> headerStream = OpenPatch(openPatchStream);
    const std::vector<std::uint8_t> header = ReadExactly(headerStream.get(), c_headerSize);
    if (ReadInt64(header, 0) != c_fileSignature) ThrowCorrupt();
    controlLength = ReadInt64(header, 8);
    diffLength = ReadInt64(header, 16);
    newSize = ReadInt64(header, 24);
    if (controlLength < 0 || diffLength < 0 || newSize < 0) ThrowCorrupt();
  }
  std::int64_t diffStart = 0;
  std::int64_t extraStart = 0;
  if (__builtin_add_overflow(std::int64_t{c_headerSize}, controlLength, &diffStart) ||
      __builtin_add_overflow(diffStart, diffLength, &extraStart))
    ThrowCorrupt();

  std::vector<std::uint8_t> newBuffer(c_workSize);
  std::vector<std::uint8_t> oldBuffer;
  std::vector<std::uint8_t> controlBuffer(24);

  // The control block is small: it is read in batches on this thread. Sequentially the diff and
  // extra blocks are too; otherwise their bzip2 blocks are decompressed on threads of their own,
  // several at a time, and read back in order. Those threads are stopped and joined when the
  // streams go out of scope, also when a step below throws.
  std::unique_ptr<BatchedStream> control = OpenBatched(openPatchStream, c_headerSize);
  std::unique_ptr<Stream> diff;
  std::unique_ptr<Stream> extra;
  if (parallel) {
    diff = OpenParallel(openPatchStream, diffStart);
    extra = OpenParallel(openPatchStream, extraStart);
  } else {
    diff = OpenBatched(openPatchStream, diffStart);
    extra = OpenBatched(openPatchStream, extraStart);
  }

  // The next n bytes of a block: where its stream holds them in one piece (a batch), read there;
  // otherwise into the work buffer. Either way all n arrive before any is used, so a block that
  // fails within them fails the step before it writes.
  const auto take = [&](Stream* block, int n) -> const std::uint8_t* {
    const std::span<const std::uint8_t> lent = block->ReadInPlace(static_cast<std::size_t>(n));
    if (!lent.empty()) return lent.data();
    ReadExactly(block, &newBuffer, 0, n);
    return newBuffer.data();
  };

  const std::int64_t oldLength = input->Length();
  // An old block in memory is added from where it lies; any other is read piece by piece.
  const std::span<const std::uint8_t> oldView = input->ContiguousView();
  const bool oldInMemory = static_cast<std::int64_t>(oldView.size()) == oldLength;
  if (!oldInMemory) oldBuffer.resize(c_workSize);
  // Whatever was written in place is done before the output is used, also after an error.
  struct StreamingFence {
    ~StreamingFence() { EndStreaming(); }
  } fence;
  // Both positions stay within the 32-bit range; every step that would leave it is rejected.
  std::int64_t newPosition = 0;
  std::int64_t oldPosition = 0;
  // Room in the output is made as the new bytes arrive, in a few large steps so that an
  // in-memory output is seldom copied, but never more than c_roomFactor times what arrived (nor
  // past the header's size): that size is outside data, and room made from it alone would be
  // taken by any 32 bytes that claim it. The steps are the header's size divided by powers of
  // c_roomFactor, so that the last one lands on that size from a sixteenth of it: an output
  // copied as it grows then holds at most a sixteenth of the new block beside the whole, instead
  // of up to the whole again when the step before fell just short of it.
  std::int64_t room = 0;
  const auto makeRoom = [&](std::int64_t n) {
    if (newPosition + n <= room) return;
    const std::int64_t reach = std::max(newPosition + n, std::max(c_firstRoom, c_roomFactor * newPosition));
    std::int64_t step = newSize;
    while (step > reach) step = (step + c_roomFactor - 1) / c_roomFactor;
    // n never carries the position past the header's size (checked with each triple).
    room = std::max(step, newPosition + n);
    output->Reserve(room - newPosition);
  };
  while (newPosition < newSize) {
    ReadExactly(control.get(), &controlBuffer, 0, 8);
    ReadExactly(control.get(), &controlBuffer, 8, 8);
    ReadExactly(control.get(), &controlBuffer, 16, 8);
    const std::int64_t x = ReadInt64(controlBuffer, 0);
    const std::int64_t y = ReadInt64(controlBuffer, 8);
    const std::int64_t z = ReadInt64(controlBuffer, 16);

    if (x > newSize - newPosition) ThrowCorrupt();
    if (!FitsInt32(x) || newPosition + x > c_int32Max) ThrowCorrupt();
    if (oldPosition < 0)
      throw ArgumentOutOfRangeError("input", "Run starts before the start of the old block.");
    if (x > 0 && oldPosition > oldLength)
      throw ArgumentOutOfRangeError("input", "Run starts past the end of the old block.");
    if (oldPosition + x > c_int32Max) ThrowCorrupt();
    input->SetPosition(oldPosition);
    std::int64_t inputPosition = oldPosition;
    for (std::int64_t left = x; left > 0;) {
      const auto n = static_cast<int>(std::min<std::int64_t>(left, c_workSize));
      const std::uint8_t* diffBytes = take(diff.get(), n);
      // Where the old block ends within the run, the rest of the diff bytes pass unchanged.
      const auto m = static_cast<std::size_t>(
          std::max<std::int64_t>(0, std::min<std::int64_t>(n, oldLength - inputPosition)));
      const std::uint8_t* old = nullptr;
      if (m > 0) {
        if (oldInMemory) {
          old = oldView.data() + inputPosition;
        } else {
          ReadExactly(input, &oldBuffer, 0, static_cast<int>(m));
          old = oldBuffer.data();
        }
        inputPosition += static_cast<std::int64_t>(m);
      }
      makeRoom(n);
      const std::span<std::uint8_t> place = output->WriteInPlace(static_cast<std::size_t>(n));
      if (!place.empty()) {
        Store<true>(place.data(), m, Sum{diffBytes, old});
        Store<true>(place.data() + m, static_cast<std::size_t>(n) - m, Copy{diffBytes + m});
      } else {
        if (m > 0) Store<false>(newBuffer.data(), m, Sum{diffBytes, old});
        if (diffBytes != newBuffer.data())
          std::memcpy(newBuffer.data() + m, diffBytes + m, static_cast<std::size_t>(n) - m);
        output->Write(newBuffer, 0, static_cast<std::size_t>(n));
      }
      newPosition += n;
      oldPosition += n;
      left -= n;
    }
    // The old block's position ends where the bytes added from it end, read or not.
    if (oldInMemory) input->SetPosition(inputPosition);

    if (y > newSize - newPosition) ThrowCorrupt();
    if (!FitsInt32(y) || newPosition + y > c_int32Max) ThrowCorrupt();
    for (std::int64_t left = y; left > 0;) {
      const auto n = static_cast<int>(std::min<std::int64_t>(left, c_workSize));
      const std::uint8_t* extraBytes = take(extra.get(), n);
      makeRoom(n);
      const std::span<std::uint8_t> place = output->WriteInPlace(static_cast<std::size_t>(n));
      if (!place.empty()) {
        Store<true>(place.data(), place.size(), Copy{extraBytes});
      } else {
        output->Write(std::span<const std::uint8_t>(extraBytes, static_cast<std::size_t>(n)));
      }
      newPosition += n;
      left -= n;
    }

    if (!FitsInt32(z) || !FitsInt32(oldPosition + z)) ThrowCorrupt();
    oldPosition += z;
  }

  // A block that is cut short or damaged after the bytes the patch needed still fails it: one
  // more byte is asked of each, which reaches its end marker (or the failure) without
  // decompressing what may follow.
  if (newSize > 0) {
    for (Stream* block : {static_cast<Stream*>(control.get()), diff.get(), extra.get()}) {
      std::vector<std::uint8_t> probe(1);
      block->Read(probe, 0, 1);
    }
  }
}

}  // namespace OrvelHot
