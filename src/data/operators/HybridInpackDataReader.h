#pragma once
// Reads a file inside the app package. Each attempt runs a nested one-attempt web reader on the
// package URL (file:// on the desktop, the package's jar URL on Android).
#include "data/operators/HybridDataReader.h"

namespace OrvelHybrid {

class HybridInpackDataReader final : public HybridDataReader {
 public:
  HybridInpackDataReader(std::string relativePath, std::string dataMD5, int retryCount, float timeout,
                         bool checkInput);

  const std::string& RelativePath() const { return _relativePath; }

 protected:
  std::string LogTag() const override { return "HybridInpackDataReader " + _relativePath; }
  player::Routine DoLoadFile() override;

 private:
  std::string _relativePath;
};

}  // namespace OrvelHybrid
