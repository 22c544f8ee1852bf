#pragma once
// Stores a byte block in a file and proves the store by hashing the file it wrote.
//
// Each attempt writes the block on a worker task into a file of its own beside the target (a
// unique temporary name, FileSystem::TemporaryPathFor), flushes it to the device and hashes it;
// on the main thread, when the hash equals DataMD5, it is renamed over LocalPath and the folder is
// flushed (FileSystem::Replace). Every file call goes through FileSystem::Current(). The target
// therefore either keeps its old content or holds exactly the new bytes; it never shows a partial
// write. A task still running at the time limit is abandoned: it is never awaited again, its file
// is never renamed, and whichever side finishes last (the task or the owner) removes it, so a late
// task cannot overwrite the file of a later attempt or a later writer for the same path.
//
// No pass over the block runs on the main thread: the constructor starts a worker task that
// hashes Data (DataMD5 is filled in from it before the first attempt compares), and each
// attempt's write task reads the written file back and hashes it after flushing it; the main
// thread only compares the two texts and renames. The outcome is that of hashing both here.
//
// The writer owns its settings and shares the block (read-only) with its tasks. Main thread only,
// like every operator.
#include <cstdint>
#include <memory>
#include <string>

#include "data/ByteBlock.h"
#include "data/operators/HybridDataOperator.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid {

class HybridDataWriter final : public HybridDataOperator {
 public:
  HybridDataWriter(std::string localPath, ByteBlock data, int retryCount, float timeout, bool checkInput);

  // Full path of the file to write.
  std::string LocalPath;
  // The bytes to write; null means no data.
  ByteBlock Data;
  // MD5 of Data in upper-case hexadecimal; empty when it could not be computed (no data). While
  // the constructor's hash task runs it is empty; the first attempt fills it in.
  std::string DataMD5;

 protected:
  std::string LogTag() const override { return "HybridDataWriter " + LocalPath; }
  void DoCheckInput() override;
  player::Routine OperationAction() override;

 private:
  void FailInvalidMD5();

  // Hashes Data; null when the hash was computed in the constructor or there is no data.
  std::shared_ptr<player::Task<std::string>> _hashTask;
};

}  // namespace OrvelHybrid
