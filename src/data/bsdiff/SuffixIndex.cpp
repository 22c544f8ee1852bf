#include "data/bsdiff/SuffixIndex.h"

#include <divsufsort.h>

#include <algorithm>
#include <type_traits>

#include "data/bsdiff/ByteCompare.h"
#include "data/stream/DataErrors.h"

namespace OrvelHot {

namespace {

static_assert(std::is_same_v<saidx_t, std::int32_t>, "the suffix array holds 32-bit positions");

// A search narrows the range of agreeing suffixes one window at a time (see Find).
constexpr std::size_t c_searchWindow = 256;

// The first index in [lo, hi + 1) for which `pred` is false (pred true on a prefix of it).
template <typename Pred>
std::int32_t Partition(std::int32_t lo, std::int32_t hi, Pred pred) {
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

// The first eight bytes of `bytes` from `at` as a big-endian number, zeros past the end: numbers in
// the order of the byte runs they start.
std::uint64_t KeyAt(std::span<const std::uint8_t> bytes, std::size_t at) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) key = (key << 8) | (at + i < bytes.size() ? bytes[at + i] : 0);
  return key;
}

}  // namespace

SuffixIndex::SuffixIndex(std::span<const std::uint8_t> old)
    : _old(old), _sa(old.size()), _first1(256, -1), _last1(256, -1), _first2(65536, -1), _last2(65536, -1) {
  if (old.empty()) return;
  if (divsufsort(old.data(), _sa.data(), static_cast<saidx_t>(old.size())) != 0)
    throw InvalidOperationError("Suffix sorting failed.");

  // Suffixes in sorted order: by first byte; within one first byte the one-byte suffix (the
  // block's last byte) comes first, then the rest by their second byte.
  std::vector<std::int64_t> pairs(65536, 0);
  for (std::size_t i = 0; i + 1 < old.size(); ++i) ++pairs[(std::size_t{old[i]} << 8) | old[i + 1]];
  const std::uint8_t lastByte = old.back();
  std::int64_t at = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    const std::int64_t start = at;
    if (lastByte == b) ++at;
    for (std::size_t c = 0; c < 256; ++c) {
      const std::int64_t n = pairs[(b << 8) | c];
      if (n == 0) continue;
      _first2[(b << 8) | c] = static_cast<std::int32_t>(at);
      _last2[(b << 8) | c] = static_cast<std::int32_t>(at + n - 1);
      at += n;
    }
    if (at > start) {
      _first1[b] = static_cast<std::int32_t>(start);
      _last1[b] = static_cast<std::int32_t>(at - 1);
    }
  }
  _samples.resize((_sa.size() + c_sampleStep - 1) / c_sampleStep);
  for (std::size_t j = 0; j < _samples.size(); ++j)
    _samples[j] = KeyAt(old, static_cast<std::size_t>(_sa[j * c_sampleStep]));
}

void SuffixIndex::Narrow(const std::uint8_t* needle, std::int32_t& lo, std::int32_t& hi) const {
  // A sample below the needle's key is a suffix below the needle, and all before it too; one
  // above is above, and all after it too (both compare the first eight bytes, the window holds
  // at least those). The agreeing suffixes lie between the last sample below and the first above.
  const std::uint64_t key = KeyAt({needle, 8}, 0);
  const auto step = static_cast<std::int64_t>(c_sampleStep);
  const auto first = static_cast<std::size_t>((lo + step - 1) / step);
  const auto last = static_cast<std::size_t>(hi / step);  // samples first..last lie in [lo, hi]
  if (first > last) return;
  const auto begin = _samples.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = _samples.begin() + static_cast<std::ptrdiff_t>(last + 1);
  const auto below = std::lower_bound(begin, end, key);  // first sample not below
  const auto above = std::upper_bound(below, end, key);  // first sample above
  if (below != begin)
    lo = static_cast<std::int32_t>((first + static_cast<std::size_t>(below - begin) - 1) * c_sampleStep + 1);
  if (above != end)
    hi = static_cast<std::int32_t>((first + static_cast<std::size_t>(above - begin)) * c_sampleStep - 1);
}

int SuffixIndex::Compare(std::int32_t s, std::size_t depth, const std::uint8_t* needle,
                         std::size_t window) const {
  const std::size_t from = static_cast<std::size_t>(s) + depth;
  const std::size_t have = from < _old.size() ? _old.size() - from : 0;
  const std::size_t n = std::min(have, window);
  const std::uint8_t* a = _old.data() + std::min(from, _old.size());
  const std::uint8_t* b = needle + depth;
  const std::size_t i = FirstDifference(a, b, n);
  if (i < n) return a[i] < b[i] ? -1 : 1;
  return n < window ? -1 : 0;
}

std::int64_t SuffixIndex::Find(std::span<const std::uint8_t> newData, std::size_t at,
                               std::int64_t& pos) const {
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
  // Narrow the range of suffixes that agree with the new bytes one window at a time. Within the
  // range all suffixes share the first `depth` bytes, so each step compares only the next window:
  // on repetitive data, where many suffixes agree for megabytes, no comparison has to walk the
  // whole agreement again, and the range ends on the truly longest match.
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
    // Both ends of the agreeing suffixes lie within [from, to + 1].
    std::int32_t from = lo;
    std::int32_t to = hi;
    if (depth == 0 && window >= 8) Narrow(needle, from, to);
    const std::int32_t first = Partition(from, to, [&](std::int32_t k) { return below(k, 0); });
    // Most searches end at the first window; skip the second partition when nothing agrees.
    const std::int32_t end = first <= to && !below(first, 1)
                                 ? first
                                 : Partition(first, to, [&](std::int32_t k) { return below(k, 1); });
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
      const auto candidate = static_cast<std::size_t>(_sa[static_cast<std::size_t>(k)]);
      const auto length = static_cast<std::int64_t>(
          FirstDifference(_old.data() + candidate, needle, std::min(_old.size() - candidate, needleSize)));
      if (length > best) {
        best = length;
        pos = static_cast<std::int64_t>(candidate);
      }
    }
    return best;
  }
}

}  // namespace OrvelHot
