#pragma once
// The reader base: each attempt loads one byte block into Data() through DoLoadFile() and, when an
// expected MD5 is given, accepts it only if the block's MD5 text equals it exactly. A reader never
// exposes bytes that did not pass: Data() is null after any attempt that did not succeed.
#include <string>

#include "data/ByteBlock.h"
#include "data/operators/HybridDataOperator.h"

namespace OrvelHybrid {

class HybridDataReader : public HybridDataOperator {
 public:
  std::string PathToFile;
  // Expected MD5 in upper-case hexadecimal; empty for no check.
  std::string DataMD5;

  const ByteBlock& Data() const { return _data; }

 protected:
  HybridDataReader(std::string pathToFile, std::string dataMD5, int retryCount, float timeout, bool checkInput);

  void DoCheckInput() override;
  player::Routine OperationAction() override;
  // Loads one attempt's bytes into _data, or leaves it null.
  virtual player::Routine DoLoadFile() = 0;

  ByteBlock _data;
};

}  // namespace OrvelHybrid
