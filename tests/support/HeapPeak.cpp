/*
 * Counts live heap bytes in process-wide atomics that the allocator hooks update. The constructor
 * installs the hooks once and switches counting on; the destructor only switches it off, and the
 * hooks stay installed but return early. Since the counters are shared, a second object would
 * reset those of the first.
 */
#include "support/HeapPeak.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HYBRID_HEAP_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace testsupport {

namespace {

std::atomic<bool> g_measuring{false};
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

#ifdef HYBRID_HEAP_HOOKS
void OnMalloc(const volatile void*, std::size_t size) {
  if (!g_measuring.load(std::memory_order_relaxed)) return;
  const std::int64_t live =
      g_live.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once another thread has stored more: with
  // live 300 and peak 200 it stores 300, or gives up if 350 got there first.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

void OnFree(const volatile void* p) {
  // The hook runs before the block is released, so its size is still known.
  if (!g_measuring.load(std::memory_order_relaxed) || p == nullptr) return;
  // Freeing a block allocated before counting began can take this below zero, hence the signed
  // counters.
  g_live.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}

void InstallHooks() {
  static std::once_flag once;
  std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree); });
}
#else
void InstallHooks() {}
#endif

}  // namespace

HeapPeak::HeapPeak() {
  InstallHooks();
  g_live = 0;
  g_peak = 0;
  g_measuring = true;
}

HeapPeak::~HeapPeak() {
  g_measuring = false;
}

bool HeapPeak::Available() {
#ifdef HYBRID_HEAP_HOOKS
  return true;
#else
  return false;
#endif
}

std::size_t HeapPeak::PeakBytes() const {
  return static_cast<std::size_t>(std::max<std::int64_t>(0, g_peak.load()));
}

}  // namespace testsupport
