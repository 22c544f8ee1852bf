#pragma once
// Large blocks (the 64 MiB hybrid data, its decrypted and patched forms) are made and dropped
// several times during an update. By default each one is a fresh mapping whose pages the kernel
// faults in and zeroes again, which costs more than the cipher pass over it. KeepLargeBlocksWarm
// keeps freed large blocks in one heap for reuse by any thread, so a new block lands on pages
// already in memory. Programs call it once at start, before other threads exist; the memory stays
// with the process (ReleaseFreeMemory gives it back, for example after the hand-over).
#include <cstdint>
#include <vector>

namespace player {

// Returns false when the allocator refused a setting (nothing else changes then).
bool KeepLargeBlocksWarm();
void ReleaseFreeMemory();

// bytes.resize(size), for large blocks. When the new part lands on memory the process has not
// touched yet, its pages are brought in with one call before they are zero-filled, which costs
// about half of taking one page fault per page; memory already in use is left as it is.
void ResizeResident(std::vector<std::uint8_t>& bytes, std::size_t size);

// Brings the pages of [begin, end) into memory with one call when they are not in memory yet
// and the range is large (their content is then zeros, or what the memory held before). Used
// before a large room that is about to be written.
void MakeResident(std::uint8_t* begin, std::uint8_t* end);

}  // namespace player
