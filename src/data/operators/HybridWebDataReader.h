#pragma once
// Reads a URL with one web GET per attempt; the body becomes Data() when the request succeeded.
// The request ends by the time limit (WebRequestTimeout.h).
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

 protected:
  std::string LogTag() const override { return "HybridWebDataReader"; }
  player::Routine DoLoadFile() override;

 private:
  int _lastResultCode = 0;
};

}  // namespace OrvelHybrid
