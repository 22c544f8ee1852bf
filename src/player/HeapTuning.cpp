#include "player/HeapTuning.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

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

namespace {
// Smaller blocks fault in quickly enough one page at a time.
constexpr std::size_t kResidentFrom = std::size_t{4} << 20;

// Whether the page that starts at `page` is in memory. mincore writes one answer byte per page
// of the range it is given, counted in the kernel's pages. Asking about one byte gets exactly one
// answer whatever the page size (4, 16 or 64 KiB), also under an emulator that gives the program
// larger pages than the host's and passes the call to the host kernel (qemu-user with
// QEMU_PAGESIZE): asked about one whole 64 KiB page there, the host answers with 16 bytes.
bool IsResident(std::uintptr_t page) {
  constexpr std::size_t kRange = 1;
  unsigned char state[kRange] = {};
  return ::mincore(reinterpret_cast<void*>(page), kRange, state) == 0 && (state[0] & 1) != 0;
}
}  // namespace

void MakeResident(std::uint8_t* begin, std::uint8_t* end) {
  if (end <= begin || static_cast<std::size_t>(end - begin) < kResidentFrom) return;
#ifdef MADV_POPULATE_WRITE
  const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + pageSize - 1) / pageSize * pageSize;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / pageSize * pageSize;
  // A freed block reused from the heap is in memory already; its last page tells.
  if (last > first && !IsResident(last - pageSize)) {
    // Best effort: where the kernel cannot do it, the writes fault the pages in.
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  }
#endif
}

void ResizeResident(std::vector<std::uint8_t>& bytes, std::size_t size) {
  const std::size_t before = bytes.size();
  if (size > before && size - before >= kResidentFrom) {
    // Grows as resize would, by at least doubling, so that a block grown step by step is not
    // copied at every step.
    if (size > bytes.capacity()) bytes.reserve(std::max(size, 2 * bytes.capacity()));
    MakeResident(bytes.data() + before, bytes.data() + size);
  }
  bytes.resize(size);
}

}  // namespace player
