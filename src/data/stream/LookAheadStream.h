#pragma once
// A read-only stream that can read its source ahead of its reads, on the reading thread, into a
// buffer of bounded size: for a reader that would otherwise sit idle (the patch applier while the
// block decompressed on another thread has no bytes ready yet). Reads get the bytes read ahead
// first, then read the source straight into the caller's buffer. A failure of the source met
// while reading ahead is raised by the read that reaches it, after the bytes that came before it,
// as reading the source directly would. The stream owns its source. One thread at a time.
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "data/stream/ForwardReadStream.h"

namespace OrvelHot {

class LookAheadStream final : public ForwardReadStream {
 public:
  // A null source is an ArgumentNullError ("source"), a capacity of 0 an ArgumentOutOfRangeError.
  LookAheadStream(std::unique_ptr<Stream> source, std::size_t capacity);

  // Reads up to `count` more bytes of the source ahead. False when nothing more can be read
  // ahead: the buffer is full, or the source has ended or failed.
  bool ReadAhead(std::size_t count);
  // The bytes read ahead and not read yet.
  std::size_t Buffered() const { return _end - _begin; }

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;

 private:
  std::unique_ptr<Stream> _source;
  std::size_t _capacity;
  std::vector<std::uint8_t> _buffer;  // made when first read ahead
  std::size_t _begin = 0;
  std::size_t _end = 0;
  bool _ended = false;
  std::exception_ptr _failure;
};

}  // namespace OrvelHot
