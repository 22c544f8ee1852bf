#pragma once
// Reads a URL with one web GET per attempt; the body becomes Data() when the request succeeded.
// The request ends by the time limit (WebRequestTimeout.h).
#include <cstdint>
#include <functional>
#include <memory>

#include "data/operators/HybridDataReader.h"

namespace OrvelHybrid {

class HybridWebDataReader final : public HybridDataReader {
 public:
  HybridWebDataReader(std::string pathToFile, std::string dataMD5, int retryCount, float timeout,
                      bool checkInput)
      : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput) {}

  // The completion code of the last request (0 before any), for callers that report it.
  int LastResultCode() const { return _lastResultCode; }
  // Called once per frame while a request runs, and once when it ends, with the body bytes
  // received by this attempt's request so far (a progress display).
  using ProgressObserver = std::function<void(std::uint64_t received)>;
  void SetProgressObserver(ProgressObserver observer) { _progress = std::move(observer); }

 protected:
  std::string LogTag() const override { return "HybridWebDataReader"; }
  player::Routine DoLoadFile() override;

 private:
  int _lastResultCode = 0;
  ProgressObserver _progress;
};

}  // namespace OrvelHybrid
