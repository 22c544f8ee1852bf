#pragma once
// A stream over bytes in memory. Two kinds:
//  - owned: the stream holds its own bytes, which grow as bytes are written (the default, and
//    the form that collects output);
//  - shared: a read-only view of a block held through a shared pointer, so that several streams
//    can read one block (a patch opened several times) without copying it.
// Used by one thread at a time; a shared block must not change while a stream reads it.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "data/ByteBlock.h"
#include "data/RawBytes.h"
#include "data/stream/Stream.h"

namespace OrvelHot {

class MemoryStream final : public Stream {
 public:
  // An empty, growable stream.
  MemoryStream() = default;
  // An owned stream over a copy of `bytes`, positioned at the start.
  explicit MemoryStream(std::span<const std::uint8_t> bytes, bool writable = true);
  // A read-only stream over a shared block; a null block is an ArgumentNullError ("buffer").
  explicit MemoryStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  explicit MemoryStream(OrvelHybrid::ByteBlock bytes);

  bool CanRead() const override { return true; }
  bool CanSeek() const override { return true; }
  bool CanWrite() const override { return _writable; }
  std::int64_t Length() const override { return static_cast<std::int64_t>(View().size()); }
  std::int64_t Position() const override { return _position; }
  void SetPosition(std::int64_t value) override;
  // Makes room for `length` more bytes from the position, and brings its first part into memory
  // ahead of in-place writes (the stream's length does not change).
  void Reserve(std::int64_t length) override;
  std::span<const std::uint8_t> ContiguousView() const override { return View(); }
  // The bytes it returns are not initialised: the caller writes every one of them.
  std::span<std::uint8_t> WriteInPlace(std::size_t count) override;

  // A closed stream can no longer be read or written; its content stays available.
  bool IsOpen() const { return _open; }
  void Close() { _open = false; }

  // The current content (valid until the next write).
  std::span<const std::uint8_t> Data() const { return View(); }
  std::vector<std::uint8_t> ToArray() const;
  // Moves the content out of an owned stream, leaving it empty; a shared stream gives a copy.
  OrvelHybrid::RawBytes Release();

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;
  void WriteCore(const std::uint8_t* data, std::size_t count) override;

 private:
  std::span<const std::uint8_t> View() const {
    return _keep ? _shared : std::span<const std::uint8_t>(_owned.data(), _owned.size());
  }
  // Grows the owned bytes to `end`; a gap between their end and `from` becomes zeros.
  void GrowTo(std::size_t from, std::size_t end);

  OrvelHybrid::RawBytes _owned;
  // Shared: the view, and what keeps its bytes alive.
  std::span<const std::uint8_t> _shared;
  std::shared_ptr<const void> _keep;
  std::int64_t _position = 0;
  bool _writable = true;
  bool _open = true;
};

}  // namespace OrvelHot
