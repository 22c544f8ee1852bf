#pragma once
// Applies one binary patch to a byte block on a worker task and checks the MD5 of the new block
// against an expected text when one is given: the step that brings the decrypted local data up
// to date.
//
// Each attempt makes a new result stream and a task that applies the patch, reading the input and
// patch blocks through streams of its own. The task shares the result stream with the attempt; the
// main thread reads it only after the task ran to completion; when an output hash is expected the
// task also hashes the new block, so no pass over it runs on the main thread. When the time limit
// passes first,
// the attempt drops its share and never looks at the stream again, so a late task only ever
// writes into a stream nobody else uses, which goes away with the task. Main thread only, like
// every operator.
#include <memory>
#include <optional>
#include <string>

#include "data/ByteBlock.h"
#include "data/operators/HybridDataOperator.h"
#include "player/WorkerPool.h"

namespace OrvelHot {
class MemoryStream;
}

namespace OrvelHybrid {

class HybridDataBSDiffPatcher final : public HybridDataOperator {
 public:
  // `input` is the old block and `patch` the whole patch; both are shared read-only with the tasks.
  HybridDataBSDiffPatcher(ByteBlock input, ByteBlock patch, std::string outputHash, int retryCount,
                          float timeout, bool checkInput);

  // The new block; set whenever an application produced output, also when the hash check failed.
  const ByteBlock& Result() const { return _result; }

 protected:
  std::string LogTag() const override { return "HybridDataBSDiffPatcher"; }
  void DoCheckInput() override;
  player::Routine OperationAction() override;

 private:
  // Releases the attempt's task and its share of the result stream, without throwing.
  void DisposeAll();

  ByteBlock _result;
  // Expected MD5 of Result in upper-case hexadecimal; empty for no check.
  std::string _outputHash;
  ByteBlock _input;
  ByteBlock _patch;
  // The task's value: the MD5 text of the new block when one is expected and hashing worked.
  std::shared_ptr<player::Task<std::optional<std::string>>> _task;
  std::shared_ptr<OrvelHot::MemoryStream> _resultStream;
};

}  // namespace OrvelHybrid
