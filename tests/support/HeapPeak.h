#pragma once
// Measures how much heap a stretch of code takes at its highest: the bytes allocated and not yet
// freed while a HeapPeak lives, above what was in use when it was made. It counts every
// allocation of the process (all threads) through the sanitizer allocator's hooks, so it works
// in the sanitizer builds the tests run in; elsewhere Available() is false and the peak stays 0.
// One HeapPeak at a time; tests only.
#include <cstddef>

namespace testsupport {

class HeapPeak {
 public:
  HeapPeak();
  ~HeapPeak();
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;

  static bool Available();
  std::size_t PeakBytes() const;
};

}  // namespace testsupport
