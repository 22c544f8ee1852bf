#include "data/bsdiff/BSDiffMaker.h"

#include <divsufsort.h>

#include <algorithm>
#include <string>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/stream/BZip2OutputStream.h"
#include "data/stream/MemoryStream.h"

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

// Collects small writes (control triples, diff bytes) into pieces for the compressor, which has a
// per-call cost.
class PieceWriter {
 public:
  explicit PieceWriter(Stream& target) : _target(target) { _piece.reserve(c_pieceSize); }
  void Put(std::uint8_t b) {
    _piece.push_back(b);
    if (_piece.size() == c_pieceSize) Drain();
  }
  void Put(const std::uint8_t* data, std::size_t n) {
    _piece.insert(_piece.end(), data, data + n);
    if (_piece.size() >= c_pieceSize) Drain();
  }
  void Drain() {
    if (!_piece.empty()) _target.Write(_piece);
    _piece.clear();
  }

 private:
  static constexpr std::size_t c_pieceSize = 64 << 10;
  Stream& _target;
  std::vector<std::uint8_t> _piece;
};

constexpr std::size_t c_searchWindow = 256;

// The suffix array of the old block with an index of its two-byte prefixes, so that a search
// starts from the few suffixes sharing the first two bytes instead of the whole array.
class SuffixIndex {
 public:
  explicit SuffixIndex(Bytes old) : _old(old), _sa(old.size()) {
    if (old.empty()) return;
    if (divsufsort(old.data(), _sa.data(), static_cast<saidx_t>(old.size())) != 0)
      throw InvalidOperationError("Suffix sorting failed.");
    for (std::size_t k = 0; k < _sa.size(); ++k) {
      const auto s = static_cast<std::size_t>(_sa[k]);
      const auto i = static_cast<std::int32_t>(k);
      const std::uint8_t b0 = old[s];
      if (_first1[b0] < 0) _first1[b0] = i;
      _last1[b0] = i;
      if (s + 1 < old.size()) {
        const std::size_t key = (std::size_t{b0} << 8) | old[s + 1];
        if (_first2[key] < 0) _first2[key] = i;
        _last2[key] = i;
      }
    }
  }

  // The longest match of newData from `at` in the old block: its length, and its old position
  // in `pos`.
  std::int64_t Find(Bytes newData, std::size_t at, std::int64_t& pos) const {
    pos = 0;
    if (_sa.empty() || at >= newData.size()) return 0;
    std::int32_t lo = -1;
    std::int32_t hi = -1;
    if (at + 1 < newData.size()) {
      const std::size_t key = (std::size_t{newData[at]} << 8) | newData[at + 1];
      lo = _first2[key];
      hi = _last2[key];
    }
    if (lo < 0) {
      // No old suffix shares two bytes: the best match is at most one byte long.
      lo = _first1[newData[at]];
      hi = _last1[newData[at]];
      if (lo < 0) return 0;
    }
    // Narrow the range of suffixes that agree with the new bytes one window at a time. Within
    // the range all suffixes share the first `depth` bytes, so each step compares only the next
    // window: on repetitive data, where many suffixes agree for megabytes, no comparison has to
    // walk the whole agreement again, and the range ends on the truly longest match.
    const std::uint8_t* needle = newData.data() + at;
    const std::size_t needleSize = newData.size() - at;
    std::size_t depth = 0;
    for (;;) {
      const std::size_t window = std::min(needleSize - depth, c_searchWindow);
      if (window == 0) {
        pos = _sa[static_cast<std::size_t>(lo)];
        return static_cast<std::int64_t>(needleSize);
      }
      const auto below = [&](std::int32_t k, int sign) {
        return Compare(_sa[static_cast<std::size_t>(k)], depth, needle, window) < sign;
      };
      const std::int32_t first = Partition(lo, hi, [&](std::int32_t k) { return below(k, 0); });
      // Most searches end at the first window; skip the second partition when nothing agrees.
      const std::int32_t end = first <= hi && !below(first, 1)
                                   ? first
                                   : Partition(first, hi, [&](std::int32_t k) { return below(k, 1); });
      if (first < end) {
        lo = first;
        hi = end - 1;
        depth += window;
        continue;
      }
      // No suffix agrees over the window: the longest match is next to this place in order.
      std::int64_t best = -1;
      for (std::int32_t k : {first - 1, first}) {
        if (k < lo || k > hi) continue;
        const std::int32_t candidate = _sa[static_cast<std::size_t>(k)];
        const std::int64_t length = BSDiffPatch::MatchLength(_old, candidate, newData, static_cast<int>(at));
        if (length > best) {
          best = length;
          pos = candidate;
        }
      }
      return best;
    }
  }

 private:
  // Orders the old suffix at `s`, from byte `depth`, against needle[depth, depth + window): <0,
  // 0 or >0. A suffix that ends first is smaller; only the window is compared.
  int Compare(std::int32_t s, std::size_t depth, const std::uint8_t* needle, std::size_t window) const {
    const std::size_t from = static_cast<std::size_t>(s) + depth;
    const std::size_t have = from < _old.size() ? _old.size() - from : 0;
    const std::size_t n = std::min(have, window);
    const std::uint8_t* a = _old.data() + std::min(from, _old.size());
    const std::uint8_t* b = needle + depth;
    const auto i = static_cast<std::size_t>(BSDiffPatch::MatchLength({a, n}, 0, {b, n}, 0));
    if (i < n) return a[i] < b[i] ? -1 : 1;
    return n < window ? -1 : 0;
  }

  // The first index in [lo, hi + 1) for which `pred` is false (pred true on a prefix of it).
  template <typename Pred>
  static std::int32_t Partition(std::int32_t lo, std::int32_t hi, Pred pred) {
    std::int32_t count = hi - lo + 1;
    while (count > 0) {
      const std::int32_t half = count / 2;
      if (pred(lo + half)) {
        lo += half + 1;
        count -= half + 1;
      } else {
        count = half;
      }
    }
    return lo;
  }

  Bytes _old;
  std::vector<saidx_t> _sa;
  // On the heap: half a megabyte is too much for a worker thread's stack.
  std::vector<std::int32_t> _first2 = std::vector<std::int32_t>(65536, -1);
  std::vector<std::int32_t> _last2 = std::vector<std::int32_t>(65536, -1);
  std::vector<std::int32_t> _first1 = std::vector<std::int32_t>(256, -1);
  std::vector<std::int32_t> _last1 = std::vector<std::int32_t>(256, -1);
};

// The three blocks of a patch being made, compressed as they are produced.
class PatchBlocks {
 public:
  PatchBlocks()
      : _controlZip(_controlSink),
        _diffZip(_diffSink),
        _extraZip(_extraSink),
        _control(_controlZip),
        _diff(_diffZip) {}

  // One step: `addLength` bytes of new from `newAt` against old from `oldAt` as differences,
  // then the new bytes [extraAt, extraAt + extraLength) as they are, then the old position moves
  // by `seek`.
  void Step(Bytes old, Bytes nw, std::int64_t oldAt, std::int64_t newAt, std::int64_t addLength,
            std::int64_t extraAt, std::int64_t extraLength, std::int64_t seek) {
    std::uint8_t triple[24];
    PutInt64(triple, addLength);
    PutInt64(triple + 8, extraLength);
    PutInt64(triple + 16, seek);
    _control.Put(triple, sizeof triple);
    for (std::int64_t i = 0; i < addLength; ++i)
      _diff.Put(static_cast<std::uint8_t>(nw[static_cast<std::size_t>(newAt + i)] -
                                          old[static_cast<std::size_t>(oldAt + i)]));
    if (extraLength > 0)
      _extraZip.Write(nw.subspan(static_cast<std::size_t>(extraAt), static_cast<std::size_t>(extraLength)));
  }

  void Finish(std::int64_t newSize, Stream& output) {
    _control.Drain();
    _diff.Drain();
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
  PieceWriter _control;
  PieceWriter _diff;
};

// Matches at least this long are followed by shifting them one byte per scan step instead of
// searching again: the shifted match is exact, and searching inside long matches would cost time
// in proportion to their length at every byte.
constexpr std::int64_t c_followLength = 64;

// A better match must beat the agreeing bytes of the current alignment by more than this to
// start a new step; smaller gains do not pay for a control triple.
constexpr std::int64_t c_minGain = 8;

void Scan(Bytes old, Bytes nw, PatchBlocks& blocks) {
  const auto oldSize = static_cast<std::int64_t>(old.size());
  const auto newSize = static_cast<std::int64_t>(nw.size());
  const SuffixIndex index(old);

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
    blocks.Step(old, nw, lastPos, lastScan, forward, extraAt, extraLength, nextPos - (lastPos + forward));
    lastScan = scan - backward;
    lastPos = nextPos;
    offset = matchPos - scan;
  }
}

}  // namespace

void BSDiffMaker::Make(Bytes oldData, Bytes newData, Stream& output) {
  if (oldData.size() >= c_maxBlockSize)
    throw ArgumentError("Old data must be smaller than 2 GiB.", "oldData");
  if (newData.size() >= c_maxBlockSize)
    throw ArgumentError("New data must be smaller than 2 GiB.", "newData");
  if (!output.CanWrite()) throw ArgumentError("Output stream must be writable.", "output");
  PatchBlocks blocks;
  Scan(oldData, newData, blocks);
  blocks.Finish(static_cast<std::int64_t>(newData.size()), output);
}

std::vector<std::uint8_t> BSDiffMaker::Make(Bytes oldData, Bytes newData) {
  MemoryStream out;
  Make(oldData, newData, out);
  return out.Release();
}

}  // namespace OrvelHot
