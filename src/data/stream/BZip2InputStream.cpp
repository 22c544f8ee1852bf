#include "data/stream/BZip2InputStream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

namespace OrvelHot {

BZip2InputStream::BZip2InputStream(std::unique_ptr<Stream> source) : _source(std::move(source)) {
  Start();
}

BZip2InputStream::BZip2InputStream(std::unique_ptr<Stream> source, ReadAhead readAhead)
    : _source(std::move(source)) {
  if (readAhead.pieceSize == 0) throw ArgumentOutOfRangeError("pieceSize", "Piece size must be positive.");
  if (readAhead.maxPieces == 0) throw ArgumentOutOfRangeError("maxPieces", "Queue length must be positive.");
  Start();
  auto ahead = std::make_unique<Ahead>();
  ahead->settings = readAhead;
  try {
    ahead->thread = std::thread([this, queue = ahead.get()] { Fill(*queue); });
    _ahead = std::move(ahead);
  } catch (const std::system_error&) {
    // No thread to spare: the reader decompresses itself.
  }
}

void BZip2InputStream::Start() {
  if (!_source) throw ArgumentNullError("source");
  if (!_source->CanRead()) throw ArgumentError("Source stream must be readable.", "source");
  const int rc = BZ2_bzDecompressInit(&_bz, 0, 0);
  if (rc != BZ_OK)
    throw DecompressorError("bzip2 decompressor could not start (" + std::to_string(rc) + ").");
  _initialised = true;
  _in.resize(c_sourcePieceSize);
}

BZip2InputStream::~BZip2InputStream() {
  if (_ahead) {
    {
      player::MutexLock lock(_ahead->mutex);
      _ahead->stopping = true;
    }
    _ahead->room.notify_all();
    _ahead->thread.join();
  }
  if (_initialised) BZ2_bzDecompressEnd(&_bz);
}

bool BZip2InputStream::ReadyToRead() {
  if (!_ahead || _stageBegin < _stageEnd || _ahead->offset < _ahead->current.used) return true;
  player::MutexLock lock(_ahead->mutex);
  return !_ahead->queue.empty() || _ahead->ended;
}

std::size_t BZip2InputStream::ReadCore(std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  if (_stageBegin < _stageEnd) {
    done = std::min(count, _stageEnd - _stageBegin);
    std::memcpy(data, _stage.data() + _stageBegin, done);
    _stageBegin += done;
    if (done == count) return done;
  }
  if (count - done >= c_stageSize) {
    if (done == 0) return Decompress(data, count);
    try {
      return done + Decompress(data + done, count - done);
    } catch (...) {
      // The staged bytes come first; the failure stays with the decompressor (or its queue), and
      // the next read raises it.
      return done;
    }
  }
  if (done > 0) return done;
  if (_stage.empty()) _stage.resize(c_stageSize);
  _stageBegin = 0;
  _stageEnd = Decompress(_stage.data(), _stage.size());
  const std::size_t n = std::min(count, _stageEnd);
  std::memcpy(data, _stage.data(), n);
  _stageBegin = n;
  return n;
}

std::size_t BZip2InputStream::Decompress(std::uint8_t* data, std::size_t count) {
  if (_ahead) return Take(data, count);
  // As with the thread: bytes that came out before a failure are returned, and the failure is
  // raised by the next read, so a large read fails at the same byte as a run of small ones.
  if (_failure) std::rethrow_exception(_failure);
  std::size_t produced = 0;
  try {
    Step(data, count, produced);
  } catch (...) {
    _failure = std::current_exception();
    if (produced == 0) throw;
  }
  return produced;
}

void BZip2InputStream::Step(std::uint8_t* data, std::size_t count, std::size_t& produced) {
  while (!_finished && produced < count) {
    if (_bz.avail_in == 0 && !_sourceEnded) {
      const std::size_t n = _source->Read(_in, 0, _in.size());
      if (n == 0) _sourceEnded = true;
      _bz.next_in = reinterpret_cast<char*>(_in.data());
      _bz.avail_in = static_cast<unsigned>(n);
    }
    const std::size_t room = std::min<std::size_t>(count - produced, 1u << 30);
    _bz.next_out = reinterpret_cast<char*>(data + produced);
    _bz.avail_out = static_cast<unsigned>(room);
    const unsigned inBefore = _bz.avail_in;
    const int rc = BZ2_bzDecompress(&_bz);
    const std::size_t made = room - _bz.avail_out;
    produced += made;
    if (rc == BZ_STREAM_END) {
      _finished = true;
    } else if (rc != BZ_OK) {
      throw DecompressorError("bzip2 data is damaged (" + std::to_string(rc) + ").");
    } else if (made == 0 && _bz.avail_in == inBefore && _bz.avail_in == 0 && _sourceEnded) {
      throw EndOfStreamError("Compressed stream ended before its end marker.");
    }
  }
}

void BZip2InputStream::Fill(Ahead& ahead) {
  for (;;) {
    Piece piece;
    {
      player::UniqueLock lock(ahead.mutex);
      while (!ahead.stopping && ahead.queue.size() >= ahead.settings.maxPieces) lock.Wait(ahead.room);
      if (ahead.stopping) return;
      if (!ahead.spare.empty()) {
        piece = std::move(ahead.spare.back());
        ahead.spare.pop_back();
      }
    }
    std::exception_ptr failure;
    try {
      if (piece.bytes.size() != ahead.settings.pieceSize) piece.bytes.resize(ahead.settings.pieceSize);
      piece.used = 0;
      // Bytes that came out before a failure are kept: the reader gets them and then the failure.
      Step(piece.bytes.data(), piece.bytes.size(), piece.used);
    } catch (...) {
      failure = std::current_exception();
    }
    const bool last = failure || _finished;
    {
      player::MutexLock lock(ahead.mutex);
      if (piece.used > 0) ahead.queue.push_back(std::move(piece));
      if (last) {
        ahead.failure = failure;
        ahead.ended = true;
      }
    }
    ahead.filled.notify_one();
    if (last) return;
  }
}

std::size_t BZip2InputStream::Take(std::uint8_t* data, std::size_t count) {
  Ahead& ahead = *_ahead;
  std::size_t produced = 0;
  while (produced < count) {
    if (ahead.offset == ahead.current.used) {
      player::UniqueLock lock(ahead.mutex);
      if (!ahead.current.bytes.empty()) ahead.spare.push_back(std::move(ahead.current));
      ahead.current = Piece();
      ahead.offset = 0;
      while (ahead.queue.empty() && !ahead.ended) lock.Wait(ahead.filled);
      if (ahead.queue.empty()) {
        // Asked for bytes past the end of the output: a failure there is raised by the read that
        // gets no byte before it, as when decompressing here; a normal end just ends the read.
        if (ahead.failure && produced == 0) std::rethrow_exception(ahead.failure);
        return produced;
      }
      ahead.current = std::move(ahead.queue.front());
      ahead.queue.pop_front();
      lock.Unlock();
      ahead.room.notify_one();
    }
    const std::size_t n = std::min(count - produced, ahead.current.used - ahead.offset);
    std::memcpy(data + produced, ahead.current.bytes.data() + ahead.offset, n);
    ahead.offset += n;
    produced += n;
  }
  return produced;
}

}  // namespace OrvelHot
