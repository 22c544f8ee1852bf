/*
 * Checks seeks, reads and writes before they reach a subclass. Read and Write test the range, then
 * the capability, so ReadCore and WriteCore get a pointer already moved to the offset and a count
 * above zero. Seek turns its origin into an absolute position for SetPosition.
 */
#include "data/stream/Stream.h"

namespace OrvelHot {

namespace {

void CheckRange(std::size_t size, std::size_t offset, std::size_t count) {
  if (offset > size) throw ArgumentOutOfRangeError("offset", "Offset lies beyond the end of the buffer.");
  // Subtracting cannot wrap, as offset + count could, because offset is at most size here: size 10
  // and offset 4 allow a count up to 6.
  if (count > size - offset)
    throw ArgumentOutOfRangeError("count", "Count exceeds the space after the offset.");
}

}  // namespace

std::int64_t Stream::Seek(std::int64_t offset, SeekOrigin origin) {
  if (!CanSeek()) throw NotSupportedError("Stream does not support seeking.");
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Begin:
      base = 0;
      break;
    case SeekOrigin::Current:
      base = Position();
      break;
    case SeekOrigin::End:
      base = Length();
      break;
  }
  std::int64_t target = 0;
  // A sum that overflows is refused like a negative one. End with -3 on a length of 10 gives 7; a
  // target past the end goes on to SetPosition.
  if (__builtin_add_overflow(base, offset, &target) || target < 0)
    throw ArgumentOutOfRangeError("offset", "Seek target lies before the start of the stream.");
  SetPosition(target);
  return target;
}

std::size_t Stream::Read(std::span<std::uint8_t> buffer, std::size_t offset, std::size_t count) {
  CheckRange(buffer.size(), offset, count);
  if (!CanRead()) throw NotSupportedError("Stream does not support reading.");
  if (count == 0) return 0;
  return ReadCore(buffer.data() + offset, count);
}

void Stream::Write(std::span<const std::uint8_t> buffer, std::size_t offset, std::size_t count) {
  CheckRange(buffer.size(), offset, count);
  if (!CanWrite()) throw NotSupportedError("Stream does not support writing.");
  if (count == 0) return;
  WriteCore(buffer.data() + offset, count);
}

}  // namespace OrvelHot
