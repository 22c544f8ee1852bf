#pragma once
// A read-only stream that reads its source in batches of a fixed size and serves reads from the
// batch. Two decompressors read in turns (the patch applier's diff and extra bytes) each run for
// a whole batch on caches warm with their own tables, instead of swapping at every short run.
// Reads return what the source gives, in order, and a failure of the source is raised by the
// read that asks for the first byte the source could not give, as reading it directly would.
// The stream owns its source. One thread at a time.
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "data/stream/ForwardReadStream.h"

namespace OrvelHot {

class BatchedStream final : public ForwardReadStream {
 public:
  // A null source is an ArgumentNullError ("source"), a batch of 0 an ArgumentOutOfRangeError.
  BatchedStream(std::unique_ptr<Stream> source, std::size_t batchSize);

  // From the batch, when it holds `count` more bytes (a new batch is read when none is left).
  std::span<const std::uint8_t> ReadInPlace(std::size_t count) override;

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;

 private:
  // Reads the next batch; a failure of the source is kept for the read that reaches it.
  void Fill();

  std::unique_ptr<Stream> _source;
  std::size_t _batchSize;
  std::vector<std::uint8_t> _batch;  // made on the first read
  std::size_t _begin = 0;
  std::size_t _end = 0;
  std::exception_ptr _failure;
};

}  // namespace OrvelHot
