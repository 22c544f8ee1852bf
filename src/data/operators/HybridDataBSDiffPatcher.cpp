#include "data/operators/HybridDataBSDiffPatcher.h"

#include <optional>

#include "data/bsdiff/BSDiffPatch.h"
#include "data/operators/TaskMD5.h"
#include "data/stream/MemoryStream.h"
#include "player/TaskWait.h"

namespace OrvelHybrid {

HybridDataBSDiffPatcher::HybridDataBSDiffPatcher(ByteBlock input, ByteBlock patch, std::string outputHash,
                                                 int retryCount, float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      _outputHash(std::move(outputHash)),
      _input(std::move(input)),
      _patch(std::move(patch)) {}

void HybridDataBSDiffPatcher::DoCheckInput() {
  HybridDataOperator::DoCheckInput();
  if (!Finish() && (!_input || _input->empty())) Fail("Failed to patch, input not valid");
  if (!Finish() && (!_patch || _patch->empty())) Fail("Failed to patch, patch not valid");
}

player::Routine HybridDataBSDiffPatcher::OperationAction() {
  try {
    _resultStream = std::make_shared<OrvelHot::MemoryStream>();
    _task = player::WorkerPool::Shared().Run<std::optional<std::string>>(
        [input = _input, patch = _patch, output = _resultStream, hash = !_outputHash.empty()] {
          // A null block makes these streams throw, which fails only this attempt.
          OrvelHot::MemoryStream old(input);
          OrvelHot::BSDiffPatch::Apply(
              &old,
              [&patch]() -> std::unique_ptr<OrvelHot::Stream> {
                return std::make_unique<OrvelHot::MemoryStream>(patch);
              },
              output.get());
          std::optional<std::string> md5;
          if (hash) {
            try {
              md5 = TaskMD5::OfBytes(output->Data());
            } catch (...) {
              // No hash: the result check fails this attempt.
            }
          }
          return md5;
        });
  } catch (...) {
    DisposeAll();
  }
  if (!_task) {
    if (!Finish()) Fail("Failed to patch, create task failed");
    co_return;
  }

  const player::TaskWaitResult waited = co_await player::WaitForTask(_task, Deadline());
  if (waited.Done() && _resultStream->Length() > 0) {
    _result = MakeBlock(_resultStream->Release());
    if (_outputHash.empty()) {
      Succeed();
    } else {
      const std::optional<std::string>& md5 = _task->Result();
      if (md5 && *md5 == _outputHash) {
        Succeed();
      } else {
        Fail("Batch failed, hash not match result=" + md5.value_or("") + " target=" + _outputHash);
      }
    }
  } else if (waited.end == player::TaskWaitEnd::Faulted) {
    Log("Patch attempt failed: " + waited.faultText);
  }
  DisposeAll();
}

void HybridDataBSDiffPatcher::DisposeAll() {
  SafeDispose(_task);
  // No flush or close here: a task past its time limit may still write into the stream, so the
  // attempt only gives up its share (the memory stream holds nothing that needs flushing).
  SafeDispose(_resultStream);
}

}  // namespace OrvelHybrid
