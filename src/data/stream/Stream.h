#pragma once
// A sequence of bytes that can be read, written and positioned: the common shape of in-memory
// blocks, files and decompressors, so that the patch applier works on any of them.
//
// A Stream is used by one thread at a time. Operations that a stream does not support
// (CanRead(), CanSeek(), CanWrite() false) throw NotSupportedError. Positions and lengths are
// byte counts from the start of the stream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "data/stream/DataErrors.h"

namespace OrvelHot {

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class Stream {
 public:
  virtual ~Stream() = default;
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  virtual bool CanRead() const = 0;
  virtual bool CanSeek() const = 0;
  virtual bool CanWrite() const = 0;

  // Needs CanSeek().
  virtual std::int64_t Length() const = 0;
  virtual std::int64_t Position() const = 0;
  // A negative position is an ArgumentOutOfRangeError ("value"); a position past the end is
  // allowed (reads there return 0 bytes, writes there extend the stream).
  virtual void SetPosition(std::int64_t value) = 0;
  // Moves the position and returns the new one. Needs CanSeek().
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin);

  // Reads up to `count` bytes into buffer[offset, offset + count) and returns how many arrived;
  // 0 only at the end of the stream (or for a count of 0). A range outside the buffer is an
  // ArgumentOutOfRangeError.
  std::size_t Read(std::span<std::uint8_t> buffer, std::size_t offset, std::size_t count);
  // Writes all of buffer[offset, offset + count).
  void Write(std::span<const std::uint8_t> buffer, std::size_t offset, std::size_t count);
  void Write(std::span<const std::uint8_t> bytes) { Write(bytes, 0, bytes.size()); }
  // Hands buffered bytes to the underlying store.
  virtual void Flush() {}
  // A hint that about `length` more bytes will be written from the current position; streams
  // that keep their bytes in memory may make room at once instead of growing step by step.
  // Best effort: it never fails and does nothing by default.
  virtual void Reserve(std::int64_t length) { (void)length; }
  // The whole content when it lies in memory in one piece (valid until the next write or until
  // the stream goes); empty otherwise. Readers that can use it skip a copy through a buffer.
  virtual std::span<const std::uint8_t> ContiguousView() const { return {}; }
  // Room for `count` bytes at the position, as writing them would make, lent for the caller to
  // fill completely in place (its bytes are unspecified until then); the position moves past it.
  // Empty when the stream keeps no memory of its own to lend: the caller then writes as usual.
  virtual std::span<std::uint8_t> WriteInPlace(std::size_t count) {
    (void)count;
    return {};
  }
  // The next `count` bytes where the stream holds them in one piece, lent until the next call on
  // the stream; the position moves past them. Empty, with nothing read, when it does not hold
  // them so (or raises nothing it would raise): the caller then reads as usual.
  virtual std::span<const std::uint8_t> ReadInPlace(std::size_t count) {
    (void)count;
    return {};
  }

 protected:
  // Range-checked forms for the implementations: `data` holds at least `count` bytes.
  virtual std::size_t ReadCore(std::uint8_t* data, std::size_t count) = 0;
  virtual void WriteCore(const std::uint8_t* data, std::size_t count) = 0;
};

}  // namespace OrvelHot
