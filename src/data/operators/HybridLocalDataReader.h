#pragma once
// Reads a file of the device's file system on a worker task, once per attempt.
#include <memory>

#include "data/operators/HybridDataReader.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid {

class HybridLocalDataReader final : public HybridDataReader {
 public:
  HybridLocalDataReader(std::string pathToFile, std::string dataMD5, int retryCount, float timeout,
                        bool checkInput)
      : HybridDataReader(std::move(pathToFile), std::move(dataMD5), retryCount, timeout, checkInput) {}

 protected:
  std::string LogTag() const override { return "HybridLocalDataReader " + PathToFile; }
  player::Routine DoLoadFile() override;
};

}  // namespace OrvelHybrid
