#include "data/bsdiff/BSDiffMaker.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <optional>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/bsdiff/SuffixIndex.h"
#include "data/stream/BZip2OutputStream.h"
#include "data/stream/MemoryStream.h"
#include "player/Mutex.h"
#include "player/UsableCores.h"
#include "player/WorkerPool.h"

namespace OrvelHot {

namespace {

using Bytes = std::span<const std::uint8_t>;

void PutInt64(std::uint8_t* out, std::int64_t value) {
  const bool negative = value < 0;
  auto magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(magnitude >> (8 * i));
  if (negative) out[7] |= 0x80;
}

// The steps of one slice of the new block, uncompressed: its control triples, diff bytes and extra
// bytes, with the old position starting at 0.
struct SliceSteps {
  std::vector<std::uint8_t> control;
  std::vector<std::uint8_t> diff;
  std::vector<std::uint8_t> extra;
  std::int64_t oldPosition = 0;  // where the steps leave the old position

  // One step: `addLength` bytes of new from `newAt` against old from `oldAt` as differences, then
  // the new bytes [extraAt, extraAt + extraLength) as they are, then the old position moves by
  // `seek`.
  void Add(Bytes old, Bytes nw, std::int64_t oldAt, std::int64_t newAt, std::int64_t addLength,
           std::int64_t extraAt, std::int64_t extraLength, std::int64_t seek) {
    std::uint8_t triple[24];
    PutInt64(triple, addLength);
    PutInt64(triple + 8, extraLength);
    PutInt64(triple + 16, seek);
    control.insert(control.end(), triple, triple + sizeof triple);
    const std::size_t at = diff.size();
    diff.resize(at + static_cast<std::size_t>(addLength));
    const std::uint8_t* n = nw.data() + newAt;
    const std::uint8_t* o = old.data() + oldAt;
    std::uint8_t* d = diff.data() + at;
    for (std::int64_t i = 0; i < addLength; ++i) d[i] = static_cast<std::uint8_t>(n[i] - o[i]);
    extra.insert(extra.end(), n + (extraAt - newAt), n + (extraAt - newAt) + extraLength);
    oldPosition += addLength + seek;
  }

  // Makes the last step bring the old position back to 0, where the next slice's steps start.
  void ReturnToStart() {
    if (control.empty() || oldPosition == 0) return;
    std::uint8_t* seek = control.data() + control.size() - 8;
    PutInt64(seek, BSDiffPatch::ReadInt64(std::span<const std::uint8_t>(seek, 8), 0) - oldPosition);
    oldPosition = 0;
  }
};

// Matches at least this long are followed by shifting them one byte per scan step instead of
// searching again: the shifted match is exact, and searching inside long matches would cost time
// in proportion to their length at every byte.
constexpr std::int64_t c_followLength = 64;

// A better match must beat the agreeing bytes of the current alignment by more than this to
// start a new step; smaller gains do not pay for a control triple.
constexpr std::int64_t c_minGain = 8;

// The steps that turn the old block into `nw` (one slice of the new block), the old position
// starting at 0.
SliceSteps Scan(const SuffixIndex& index, Bytes old, Bytes nw) {
  SliceSteps steps;
  // Every new byte becomes a diff or an extra byte, most of them diff bytes.
  steps.diff.reserve(nw.size());
  const auto oldSize = static_cast<std::int64_t>(old.size());
  const auto newSize = static_cast<std::int64_t>(nw.size());

  // Whether new[at] equals the old byte that the current alignment puts against it.
  std::int64_t offset = 0;  // old position - new position of the current alignment
  const auto agrees = [&](std::int64_t at) {
    const std::int64_t o = at + offset;
    return o >= 0 && o < oldSize && old[static_cast<std::size_t>(o)] == nw[static_cast<std::size_t>(at)];
  };

  std::int64_t scan = 0;
  std::int64_t matchLength = 0;
  std::int64_t matchPos = 0;
  std::int64_t lastScan = 0;  // start of the current step in new
  std::int64_t lastPos = 0;   // old position the current step adds against
  while (scan < newSize) {
    // `score` counts the new bytes of [scan, scoreEnd) that agree at the current alignment.
    std::int64_t score = 0;
    scan += matchLength;
    std::int64_t scoreEnd = scan;
    bool follow = false;  // the match found at scan - 1 is still valid shifted by one
    for (; scan < newSize; ++scan, follow = true) {
      if (follow && matchLength > c_followLength && matchPos + 1 < oldSize) {
        --matchLength;
        ++matchPos;
      } else {
        matchLength = index.Find(nw, static_cast<std::size_t>(scan), matchPos);
      }
      scoreEnd = std::max(scoreEnd, scan);
      for (; scoreEnd < scan + matchLength; ++scoreEnd)
        if (agrees(scoreEnd)) ++score;
      // The alignment already explains this match: skip it whole.
      if (matchLength == score && matchLength != 0) break;
      // A clearly better match elsewhere: close the current step here.
      if (matchLength > score + c_minGain) break;
      if (scan < scoreEnd && agrees(scan)) --score;
    }
    if (matchLength == score && scan != newSize) continue;

    // Forwards from the step's start: the longest stretch in which more than half agree.
    std::int64_t forward = 0;
    {
      std::int64_t same = 0;
      std::int64_t best = 0;
      for (std::int64_t i = 0; lastScan + i < scan && lastPos + i < oldSize;) {
        if (old[static_cast<std::size_t>(lastPos + i)] == nw[static_cast<std::size_t>(lastScan + i)]) ++same;
        ++i;
        if (same * 2 - i > best * 2 - forward) {
          best = same;
          forward = i;
        }
      }
    }
    // Backwards from the new match, by the same rule.
    std::int64_t backward = 0;
    if (scan < newSize) {
      std::int64_t same = 0;
      std::int64_t best = 0;
      for (std::int64_t i = 1; scan >= lastScan + i && matchPos >= i; ++i) {
        if (old[static_cast<std::size_t>(matchPos - i)] == nw[static_cast<std::size_t>(scan - i)]) ++same;
        if (same * 2 - i > best * 2 - backward) {
          best = same;
          backward = i;
        }
      }
    }
    // Where the two stretches overlap, split the overlap where the forward one stops agreeing
    // better than the backward one.
    if (lastScan + forward > scan - backward) {
      const std::int64_t overlap = (lastScan + forward) - (scan - backward);
      std::int64_t balance = 0;
      std::int64_t bestBalance = 0;
      std::int64_t split = 0;
      for (std::int64_t i = 0; i < overlap; ++i) {
        const std::int64_t n = lastScan + forward - overlap + i;
        if (nw[static_cast<std::size_t>(n)] == old[static_cast<std::size_t>(lastPos + forward - overlap + i)])
          ++balance;
        if (nw[static_cast<std::size_t>(scan - backward + i)] ==
            old[static_cast<std::size_t>(matchPos - backward + i)])
          --balance;
        if (balance > bestBalance) {
          bestBalance = balance;
          split = i + 1;
        }
      }
      forward += split - overlap;
      backward -= split;
    }

    const std::int64_t extraAt = lastScan + forward;
    const std::int64_t extraLength = (scan - backward) - extraAt;
    const std::int64_t nextPos = scan < newSize ? matchPos - backward : lastPos + forward;
    steps.Add(old, nw, lastPos, lastScan, forward, extraAt, extraLength, nextPos - (lastPos + forward));
    lastScan = scan - backward;
    lastPos = nextPos;
    offset = matchPos - scan;
  }
  return steps;
}

// The three blocks of a patch being made, compressed as the slices' steps arrive in order.
class PatchBlocks {
 public:
  PatchBlocks() : _controlZip(_controlSink), _diffZip(_diffSink), _extraZip(_extraSink) {}

  void Append(const SliceSteps& steps) {
    _controlZip.Write(steps.control);
    _diffZip.Write(steps.diff);
    _extraZip.Write(steps.extra);
  }

  void Finish(std::int64_t newSize, Stream& output) {
    _controlZip.Finish();
    _diffZip.Finish();
    _extraZip.Finish();
    std::uint8_t header[BSDiffPatch::c_headerSize];
    PutInt64(header, BSDiffPatch::c_fileSignature);
    PutInt64(header + 8, _controlSink.Length());
    PutInt64(header + 16, _diffSink.Length());
    PutInt64(header + 24, newSize);
    output.Write(header);
    output.Write(_controlSink.Data());
    output.Write(_diffSink.Data());
    output.Write(_extraSink.Data());
    output.Flush();
  }

 private:
  MemoryStream _controlSink;
  MemoryStream _diffSink;
  MemoryStream _extraSink;
  BZip2OutputStream _controlZip;
  BZip2OutputStream _diffZip;
  BZip2OutputStream _extraZip;
};

// The slices of one patch, shared by the calling thread and its helper tasks. Each worker claims
// the next slice, scans it, and hands in its steps; the one that hands in the slice next in line
// compresses every finished slice from there in order, outside the lock. A helper task that
// starts after all slices were claimed (the pool was busy) finds nothing to do and touches
// nothing else, so the blocks and the index need only live until the calling thread has seen
// every claimed slice handed in.
class SliceRun {
 public:
  SliceRun(const SuffixIndex& index, Bytes old, Bytes nw, std::size_t sliceSize, PatchBlocks& blocks)
      : _index(index),
        _old(old),
        _new(nw),
        _sliceSize(sliceSize),
        _count((nw.size() + sliceSize - 1) / sliceSize),
        _blocks(blocks),
        _finished(_count) {}

  // Scans slices until none is left to claim or one failed.
  void Work() {
    for (;;) {
      std::size_t slice = 0;
      {
        player::UniqueLock lock(_mutex);
        while (!_failed && _claimed < _count && _claimed >= _written + BSDiffMaker::c_slicesAhead)
          lock.Wait(_changed);
        if (_failed || _claimed >= _count) return;
        slice = _claimed++;
        ++_scanning;
      }
      std::optional<SliceSteps> steps;
      std::exception_ptr error;
      try {
        const std::size_t start = slice * _sliceSize;
        steps = Scan(_index, _old, _new.subspan(start, std::min(_sliceSize, _new.size() - start)));
        if (slice + 1 < _count) steps->ReturnToStart();
      } catch (...) {
        error = std::current_exception();
      }
      HandIn(slice, std::move(steps), error);
    }
  }

  // Called by the thread that started the run after its own Work(): waits until every claimed
  // slice was handed in, then rethrows the first failure.
  void Finish() {
    player::UniqueLock lock(_mutex);
    while (_scanning > 0 || _writing || (!_failed && _written < _count)) lock.Wait(_changed);
    if (_error) std::rethrow_exception(_error);
  }

 private:
  void HandIn(std::size_t slice, std::optional<SliceSteps> steps, std::exception_ptr error) {
    player::UniqueLock lock(_mutex);
    --_scanning;
    if (error) Fail(error);
    if (!_failed) _finished[slice] = std::move(steps);
    // Compress in order; another thread already doing so takes this slice when it gets there.
    while (!_writing && !_failed && _written < _count && _finished[_written]) {
      _writing = true;
      SliceSteps next = std::move(*_finished[_written]);
      _finished[_written].reset();
      lock.Unlock();
      std::exception_ptr writeError;
      try {
        _blocks.Append(next);
      } catch (...) {
        writeError = std::current_exception();
      }
      lock.Lock();
      _writing = false;
      if (writeError) {
        Fail(writeError);
      } else {
        ++_written;
      }
    }
    _changed.notify_all();
  }

  void Fail(std::exception_ptr error) REQUIRES(_mutex) {
    if (!_error) _error = error;
    _failed = true;
    _finished.clear();
  }

  const SuffixIndex& _index;
  const Bytes _old;
  const Bytes _new;
  const std::size_t _sliceSize;
  const std::size_t _count;
  PatchBlocks& _blocks;

  player::Mutex _mutex;
  std::condition_variable _changed;
  std::size_t _claimed GUARDED_BY(_mutex) = 0;
  std::size_t _written GUARDED_BY(_mutex) = 0;
  std::size_t _scanning GUARDED_BY(_mutex) = 0;
  bool _writing GUARDED_BY(_mutex) = false;
  bool _failed GUARDED_BY(_mutex) = false;
  std::exception_ptr _error GUARDED_BY(_mutex);
  std::vector<std::optional<SliceSteps>> _finished GUARDED_BY(_mutex);
};

}  // namespace

void BSDiffMaker::Make(Bytes oldData, Bytes newData, Stream& output, const Options& options) {
  if (oldData.size() >= c_maxBlockSize)
    throw ArgumentError("Old data must be smaller than 2 GiB.", "oldData");
  if (newData.size() >= c_maxBlockSize)
    throw ArgumentError("New data must be smaller than 2 GiB.", "newData");
  if (!output.CanWrite()) throw ArgumentError("Output stream must be writable.", "output");
  if (options.sliceSize == 0)
    throw ArgumentOutOfRangeError("sliceSize", "Slices must hold at least one byte.");
  const SuffixIndex index(oldData);
  PatchBlocks blocks;
  auto run = std::make_shared<SliceRun>(index, oldData, newData, options.sliceSize, blocks);
  player::WorkerPool& pool = player::WorkerPool::Shared();
  const std::size_t slices = (newData.size() + options.sliceSize - 1) / options.sliceSize;
  // By default one thread per usable core, the calling one included, as far as the pool has them.
  const std::size_t wanted = options.helpers == c_poolHelpers
                                 ? std::min(pool.Threads(), player::UsableCores() - 1)
                                 : options.helpers;
  const std::size_t helpers = std::min<std::size_t>(slices > 0 ? slices - 1 : 0, wanted);
  for (std::size_t i = 0; i < helpers; ++i) pool.Run<void>([run] { run->Work(); });
  run->Work();
  run->Finish();
  blocks.Finish(static_cast<std::int64_t>(newData.size()), output);
}

void BSDiffMaker::Make(Bytes oldData, Bytes newData, Stream& output) {
  Make(oldData, newData, output, Options{});
}

std::vector<std::uint8_t> BSDiffMaker::Make(Bytes oldData, Bytes newData, const Options& options) {
  MemoryStream out;
  Make(oldData, newData, out, options);
  return out.ToArray();
}

std::vector<std::uint8_t> BSDiffMaker::Make(Bytes oldData, Bytes newData) {
  return Make(oldData, newData, Options{});
}

}  // namespace OrvelHot
