#include "player/HeapTuning.h"

#include <malloc.h>

namespace player {

bool KeepLargeBlocksWarm() {
  constexpr int kLarge = 1 << 30;
  // One arena: a block freed on a worker thread can be reused by the next one on any thread.
  bool ok = mallopt(M_ARENA_MAX, 1) == 1;
  // Serve large blocks from the heap and keep freed ones there instead of unmapping them.
  ok = mallopt(M_MMAP_THRESHOLD, kLarge) == 1 && ok;
  ok = mallopt(M_TRIM_THRESHOLD, kLarge) == 1 && ok;
  return ok;
}

void ReleaseFreeMemory() {
  malloc_trim(0);
}

}  // namespace player
