#pragma once
// The reader base: each attempt loads one byte block into Data() through DoLoadFile() and, when an
// expected MD5 is given, accepts it only if the block's MD5 text equals it exactly. A reader never
// exposes bytes that did not pass: Data() is null after any attempt that did not succeed.
//
// The hash of a large block is not computed on the main thread: a loader whose task already
// holds the bytes hashes them there and hands the text over in _loadedMD5; other large blocks
// are hashed on a worker task while the attempt waits frame by frame. The outcome is the same.
#include <optional>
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
  HybridDataReader(std::string pathToFile, std::string dataMD5, int retryCount, float timeout,
                   bool checkInput);

  void DoCheckInput() override;
  player::Routine OperationAction() override;
  // Loads one attempt's bytes into _data, or leaves it null. It may also set _loadedMD5 to the
  // MD5 text of those bytes (only when DataMD5 is not empty; left unset when hashing failed).
  virtual player::Routine DoLoadFile() = 0;

  ByteBlock _data;
  std::optional<std::string> _loadedMD5;
};

}  // namespace OrvelHybrid
