#pragma once
// Large blocks (the 64 MiB hybrid data, its decrypted and patched forms) are made and dropped
// several times during an update. By default each one is a fresh mapping whose pages the kernel
// faults in and zeroes again, which costs more than the cipher pass over it. KeepLargeBlocksWarm
// keeps freed large blocks in one heap for reuse by any thread, so a new block lands on pages
// already in memory. Programs call it once at start, before other threads exist; the memory stays
// with the process (ReleaseFreeMemory gives it back, for example after the hand-over).
namespace player {

// Returns false when the allocator refused a setting (nothing else changes then).
bool KeepLargeBlocksWarm();
void ReleaseFreeMemory();

}  // namespace player
