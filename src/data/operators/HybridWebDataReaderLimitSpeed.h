#pragma once
// A web reader that takes a download as finished no faster than a byte rate: it polls every
// 0.2 seconds and, after an interval in which more than MaxBytesPerSecond * 0.2 bytes arrived,
// waits the extra time that brings that interval's average down to the limit. It does not slow
// the transfer itself; it only delays taking it as finished. Its request ends by the time limit
// as every web operator's does (WebRequestTimeout.h); an extra wait ends there too. Like the web
// reader it fetches https:// URLs only and fails at once on a body over MaxBodyBytes.
#include <cstdint>

#include "data/operators/HybridDataReader.h"
#include "player/net/WebRequest.h"

namespace OrvelHybrid {

class HybridWebDataReaderLimitSpeed final : public HybridDataReader {
 public:
  HybridWebDataReaderLimitSpeed(std::string pathToFile, std::string dataMD5, int retryCount, float timeout,
                                bool checkInput, int maxBytesPerSecond);

  int MaxBytesPerSecond;
  float ExceedBytesToSecond;
  std::uint64_t MaxBodyBytes = player::WebRequest::kDefaultMaxBodyBytes;
  std::uint64_t LastDownloadedBytes() const { return _lastDownloadedBytes; }

 protected:
  std::string LogTag() const override { return "HybridWebDataReaderLimitSpeed"; }
  player::Routine DoLoadFile() override;

 private:
  std::uint64_t _lastDownloadedBytes = 0;
};

}  // namespace OrvelHybrid
