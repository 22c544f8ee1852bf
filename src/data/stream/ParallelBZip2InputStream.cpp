#include "data/stream/ParallelBZip2InputStream.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "data/stream/BZip2Blocks.h"

namespace OrvelHot {

namespace {

// A source that does not lie in memory is read this much at a time as the walk needs it.
constexpr std::size_t c_sourcePiece = 1 << 20;

// The bytes already taken from a source, then the rest of it: the whole stream again, for the
// decompressor that takes over from the workers.
class HeldThenSource final : public ForwardReadStream {
 public:
  HeldThenSource(OrvelHybrid::RawBytes held, std::unique_ptr<Stream> source)
      : _held(std::move(held)), _source(std::move(source)) {}

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override {
    if (_at < _held.size()) {
      const std::size_t n = std::min(count, _held.size() - _at);
      std::memcpy(data, _held.data() + _at, n);
      _at += n;
      return n;
    }
    return _source->Read(std::span<std::uint8_t>(data, count), 0, count);
  }

 private:
  OrvelHybrid::RawBytes _held;
  std::size_t _at = 0;
  std::unique_ptr<Stream> _source;
};

}  // namespace

ParallelBZip2InputStream::ParallelBZip2InputStream(std::unique_ptr<Stream> source, Settings settings)
    : _source(std::move(source)), _settings(settings) {
  if (!_source) throw ArgumentNullError("source");
  if (!_source->CanRead()) throw ArgumentError("Source stream must be readable.", "source");
  if (settings.workers == 0) throw ArgumentOutOfRangeError("workers", "Worker count must be positive.");
  if (settings.pieceSize == 0) throw ArgumentOutOfRangeError("pieceSize", "Piece size must be positive.");
  if (settings.readerPieces == 0)
    throw ArgumentOutOfRangeError("readerPieces", "Queue length must be positive.");
  if (settings.aheadBytes == 0) throw ArgumentOutOfRangeError("aheadBytes", "Budget must be positive.");

  // A source in memory is walked where it lies.
  const std::span<const std::uint8_t> all = _source->ContiguousView();
  if (_source->CanSeek() && !all.empty() && static_cast<std::int64_t>(all.size()) == _source->Length()) {
    const std::int64_t at = _source->Position();
    _view =
        at < _source->Length() ? all.subspan(static_cast<std::size_t>(at)) : std::span<const std::uint8_t>();
    _inMemory = true;
    _sourceEnded = true;
  }
  // The header and what follows it. A source that fails here fails the first read, as it would
  // for the single decompressor.
  try {
    Have(bzip2::c_firstBlockBit / 8 + 10);
  } catch (...) {
    FallBack();
    return;
  }
  _level = bzip2::HeaderLevel(Compressed());
  if (_level == 0) {
    FallBack();
    return;
  }
  {
    player::MutexLock lock(_mutex);
    _nextStart = bzip2::c_firstBlockBit;
    // An empty stream (a patch without new bytes has one) needs no thread.
    const auto stored = bzip2::BitsAt(Compressed(), bzip2::c_firstBlockBit + 48, 32);
    if (bzip2::BitsAt(Compressed(), bzip2::c_firstBlockBit, 48) == bzip2::c_endMarker && stored) {
      _split = Split::Ended;
      _storedCrc = static_cast<std::uint32_t>(*stored);
      return;
    }
  }
  try {
    for (std::size_t i = 0; i < settings.workers; ++i) _workers.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads than asked: the ones that started do the work; with none, one decompressor.
  }
  if (_workers.empty()) FallBack();
}

ParallelBZip2InputStream::~ParallelBZip2InputStream() {
  StopWorkers();
}

std::span<const std::uint8_t> ParallelBZip2InputStream::Compressed() const {
  return _inMemory ? _view : std::span<const std::uint8_t>(_held.data(), _held.size());
}

void ParallelBZip2InputStream::Have(std::uint64_t bytes) {
  while (_held.size() < bytes && !_sourceEnded) {
    const std::size_t before = _held.size();
    _held.Resize(before + c_sourcePiece);
    const std::size_t n =
        _source->Read(std::span<std::uint8_t>(_held.data(), _held.size()), before, c_sourcePiece);
    _held.Resize(before + n);
    if (n == 0) _sourceEnded = true;
  }
}

void ParallelBZip2InputStream::StopWorkers() {
  {
    player::MutexLock lock(_mutex);
    _stopping = true;
  }
  _room.notify_all();
  _changed.notify_all();
  for (std::thread& worker : _workers) worker.join();
  _workers.clear();
}

ParallelBZip2InputStream::WalkResult ParallelBZip2InputStream::Walk(std::uint64_t start) {
  using Outcome = bzip2::BlockWalk::Outcome;
  WalkResult result;
  bzip2::BlockWalk walk;
  for (;;) {
    // As much of the source as the walk needs, a piece at a time: a block is seldom longer than
    // one piece, so it is seldom walked twice.
    walk = bzip2::FindBlockEnd(Compressed(), start, _level);
    if (walk.outcome != Outcome::Truncated || _sourceEnded) break;
    Have(Compressed().size() + c_sourcePiece);
  }
  if (walk.outcome != Outcome::Ended) return result;
  result.crc = static_cast<std::uint32_t>(*bzip2::BitsAt(Compressed(), start + 48, 32));
  // What follows the block: another block, or the end marker and the combined CRC.
  Have((walk.end + 48 + 32 + 7) / 8);
  const auto marker = bzip2::BitsAt(Compressed(), walk.end, 48);
  const auto stored = bzip2::BitsAt(Compressed(), walk.end + 48, 32);
  if (marker == bzip2::c_blockMarker) {
    result.next = Split::Open;
    result.nextStart = walk.end;
  } else if (marker == bzip2::c_endMarker && stored) {
    result.next = Split::Ended;
    result.storedCrc = static_cast<std::uint32_t>(*stored);
  }
  result.standalone = bzip2::StandaloneBlock(Compressed(), _level, start, walk.end);
  return result;
}

void ParallelBZip2InputStream::Work() {
  for (;;) {
    std::size_t index = 0;
    std::uint64_t start = 0;
    {
      player::UniqueLock lock(_mutex);
      while (!_stopping && _split == Split::Walking) lock.Wait(_changed);
      if (_stopping || _split != Split::Open) return;
      _split = Split::Walking;
      index = _nextIndex++;
      start = _nextStart;
      _blocks.emplace_back();
    }
    _changed.notify_all();
    WalkResult walk;
    try {
      walk = Walk(start);
    } catch (...) {
      // The source failed, or no memory for the block: the decompressor that takes over meets it.
      walk = WalkResult();
    }
    {
      player::MutexLock lock(_mutex);
      Block& block = _blocks[index - _firstBlock];
      block.crc = walk.crc;
      if (walk.standalone.empty()) block.failed = true;
      _split = walk.next;
      _nextStart = walk.nextStart;
      _storedCrc = walk.storedCrc;
    }
    _changed.notify_all();
    if (walk.standalone.empty()) return;
    Decompress(index, walk.standalone);
  }
}

bool ParallelBZip2InputStream::Acquire(std::size_t index, Piece& piece) {
  player::UniqueLock lock(_mutex);
  for (;;) {
    if (_stopping) return false;
    const bool read = index == _firstBlock;
    if (read ? _blocks.front().pieces.size() < _settings.readerPieces
             : _aheadHeld + _settings.pieceSize <= _settings.aheadBytes)
      break;
    lock.Wait(_room);
  }
  if (!_spare.empty()) {
    piece = std::move(_spare.back());
    _spare.pop_back();
  }
  if (index != _firstBlock) {
    _aheadHeld += _settings.pieceSize;
    _blocks[index - _firstBlock].heldAhead += _settings.pieceSize;
  }
  return true;
}

void ParallelBZip2InputStream::Decompress(std::size_t index, const std::vector<std::uint8_t>& standalone) {
  bz_stream bz{};
  bool ok = BZ2_bzDecompressInit(&bz, 0, 0) == BZ_OK;
  bool last = !ok;
  if (ok) {
    bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(standalone.data()));
    bz.avail_in = static_cast<unsigned>(standalone.size());
  }
  while (!last) {
    Piece piece;
    if (!Acquire(index, piece)) break;
    try {
      if (piece.bytes.size() != _settings.pieceSize) piece.bytes.resize(_settings.pieceSize);
    } catch (const std::bad_alloc&) {
      ok = false;
      break;
    }
    bz.next_out = reinterpret_cast<char*>(piece.bytes.data());
    bz.avail_out = static_cast<unsigned>(piece.bytes.size());
    const int rc = BZ2_bzDecompress(&bz);
    piece.used = piece.bytes.size() - bz.avail_out;
    if (rc == BZ_STREAM_END) {
      last = true;
    } else if (rc != BZ_OK || (piece.used == 0 && bz.avail_in == 0)) {
      // Damaged, or the walk and the decompressor disagree on where the block ends: either way
      // the decompressor over the whole stream decides.
      last = true;
      ok = false;
    }
    {
      player::MutexLock lock(_mutex);
      Block& block = _blocks[index - _firstBlock];
      if (piece.used > 0) {
        block.pieces.push_back(std::move(piece));
      } else {
        _spare.push_back(std::move(piece));
      }
      block.done = last && ok;
    }
    _changed.notify_all();
  }
  if (!ok) {
    {
      player::MutexLock lock(_mutex);
      _blocks[index - _firstBlock].failed = true;
    }
    _changed.notify_all();
  }
  BZ2_bzDecompressEnd(&bz);
}

void ParallelBZip2InputStream::FallBack() {
  StopWorkers();
  std::unique_ptr<Stream> whole;
  if (_inMemory) {
    // Never read: still at the start of the stream.
    whole = std::move(_source);
  } else {
    whole = std::make_unique<HeldThenSource>(std::move(_held), std::move(_source));
  }
  _fallback = std::make_unique<BZip2InputStream>(std::move(whole));
  _taken.clear();
  _read.clear();
  std::vector<std::uint8_t> skipped(
      static_cast<std::size_t>(std::min<std::uint64_t>(_delivered, c_sourcePiece)));
  for (std::uint64_t left = _delivered; left > 0;) {
    const std::size_t n =
        _fallback->Read(skipped, 0, static_cast<std::size_t>(std::min<std::uint64_t>(left, skipped.size())));
    if (n == 0) break;
    left -= n;
  }
}

std::size_t ParallelBZip2InputStream::ReadCore(std::uint8_t* data, std::size_t count) {
  constexpr std::uint64_t granule = BZip2InputStream::c_stageSize;
  std::size_t produced = 0;
  while (produced < count && !_fallback) {
    // Bytes go out up to the last granule boundary below the end of what has come in, and all of
    // it once the stream has ended well: should a failure come further on, the single
    // decompressor would withhold the granule it falls in (the one before, when the bytes end on
    // a boundary and the failure shows with the last of them), and those bytes must not have gone
    // out.
    const std::uint64_t limit = _finished        ? _takenEnd
                                : _takenEnd == 0 ? 0
                                                 : (_takenEnd - 1) / granule * granule;
    if (_delivered < limit) {
      Piece& piece = _taken.front();
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::uint64_t>({count - produced, piece.used - _offset, limit - _delivered}));
      std::memcpy(data + produced, piece.bytes.data() + _offset, n);
      _offset += n;
      produced += n;
      _delivered += n;
      if (_offset == piece.used) {
        _read.push_back(std::move(piece));
        _taken.pop_front();
        _offset = 0;
      }
      continue;
    }
    if (_finished) break;
    bool fallBack = false;
    {
      player::UniqueLock lock(_mutex);
      for (Piece& piece : _read) _spare.push_back(std::move(piece));
      _read.clear();
      for (;;) {
        if (!_blocks.empty()) {
          Block& block = _blocks.front();
          if (!block.pieces.empty()) {
            _takenEnd += block.pieces.front().used;
            _taken.push_back(std::move(block.pieces.front()));
            block.pieces.pop_front();
            break;
          }
          if (block.failed) {
            fallBack = true;
            break;
          }
          if (block.done) {
            _combinedCrc = bzip2::CombineCrc(_combinedCrc, block.crc);
            _blocks.pop_front();
            ++_firstBlock;
            // The next block is now the one read: its pieces no longer count as ahead.
            if (!_blocks.empty()) {
              _aheadHeld -= _blocks.front().heldAhead;
              _blocks.front().heldAhead = 0;
            }
            _room.notify_all();
            continue;
          }
        } else if (_split == Split::Ended) {
          if (_combinedCrc == _storedCrc) {
            _finished = true;
          } else {
            fallBack = true;
          }
          break;
        } else if (_split == Split::Broken) {
          fallBack = true;
          break;
        }
        lock.Wait(_changed);
      }
    }
    _room.notify_all();
    if (fallBack) FallBack();
  }
  if (_fallback && produced < count) {
    try {
      produced +=
          _fallback->Read(std::span<std::uint8_t>(data + produced, count - produced), 0, count - produced);
    } catch (...) {
      // The bytes read first come first; the decompressor keeps its failure for the next read.
      if (produced == 0) throw;
    }
  }
  return produced;
}

}  // namespace OrvelHot
