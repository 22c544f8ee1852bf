#pragma once
// A web reader of the full hybrid data that keeps what arrived: each attempt writes the body to
// the partial file (PartialDataFile.h) as it comes and, when bytes are kept from an earlier
// attempt or an earlier start, asks only for the rest with a Range request ("bytes=N-", with
// If-Range and the ETag the kept bytes came with). The server's answer is judged by the rules of
// RangeAnswer.h: a 200 starts the file over with its body; a part of another start, end, length
// or ETag, a 416 or an answer that ends complete but short of the data's length drops the kept
// bytes for the next attempt; a cut transfer keeps what arrived. Each of those writes one engine
// log line.
//
// Body limit (WebRequest's): the data's stored length for a request from the start, the rest of it
// for a resumed one. A resumed answer over it (a part that runs on, or a 200 with the whole file
// where only the rest was asked for) drops the kept bytes, and the next attempt asks for the whole
// file; a whole-file answer over it would only come again and fails the reader with the request's
// text.
//
// Once the partial file holds the expected length, its bytes are read back and hashed on a worker
// task: only bytes whose MD5 is DataMD5 become Data() (the reader's check of HybridDataReader),
// and a whole file that misses it is removed, so the next attempt starts over. The partial file
// is never renamed into place; the caller saves Data() and then calls RemovePartial().
// Main thread only, like every operator.
#include <cstdint>
#include <functional>
#include <string>

#include "data/operators/HybridDataReader.h"

namespace OrvelHybrid {

class HybridResumableWebDataReader final : public HybridDataReader {
 public:
  HybridResumableWebDataReader(std::string url, std::string dataMD5, std::string partialPath,
                               std::uint64_t expectedLength, int retryCount, float timeout, bool checkInput);

  // Called once per frame while a request runs, and when it ends, with the bytes of the data held
  // so far (kept from before and received now) (a progress display).
  using ProgressObserver = std::function<void(std::uint64_t held)>;
  void SetProgressObserver(ProgressObserver observer) { _progress = std::move(observer); }

  // The bytes the last attempt asked for from (0: the whole file); for callers that report it.
  std::uint64_t LastRangeStart() const { return _lastRangeStart; }
  const std::string& PartialPath() const { return _partialPath; }
  // Removes the partial file (once its bytes were saved as the data).
  void RemovePartial();

 protected:
  std::string LogTag() const override { return "HybridResumableWebDataReader"; }
  player::Routine DoLoadFile() override;

 private:
  // Reads the finished partial file back on a worker task and takes it as Data() if its MD5 fits.
  player::Routine TakeFinishedFile();
  void Note(const std::string& line) const;

  std::string _partialPath;
  std::uint64_t _expectedLength;
  std::uint64_t _lastRangeStart = 0;
  ProgressObserver _progress;
};

}  // namespace OrvelHybrid
