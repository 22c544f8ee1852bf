#include "data/operators/HybridDataReader.h"

#include <optional>

#include "data/operators/TaskMD5.h"
#include "data/util/MD5Helper.h"
#include "player/TaskWait.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid {

namespace {
// Blocks up to this size are hashed right away on the main thread (well under a millisecond).
constexpr std::size_t kMainThreadHashLimit = std::size_t{1} << 20;
}  // namespace

HybridDataReader::HybridDataReader(std::string pathToFile, std::string dataMD5, int retryCount, float timeout,
                                   bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      PathToFile(std::move(pathToFile)),
      DataMD5(std::move(dataMD5)) {}

void HybridDataReader::DoCheckInput() {
  HybridDataOperator::DoCheckInput();
  if (!Finish() && PathToFile.empty()) Fail("Read data failed path to file is null or empty");
}

player::Routine HybridDataReader::OperationAction() {
  _loadedMD5.reset();
  co_await DoLoadFile();
  if (!Finish() && _data) {
    if (DataMD5.empty()) {
      Succeed();
    } else {
      std::optional<std::string> md5 = std::move(_loadedMD5);
      if (!md5 && _data->size() > kMainThreadHashLimit) {
        // Hashing tens of MiB would stall the frame: it runs on a task that shares the block.
        std::shared_ptr<player::Task<std::string>> task;
        try {
          task = player::WorkerPool::Shared().Run<std::string>(
              [data = _data] { return TaskMD5::OfBytes(*data); });
        } catch (...) {
          // No task to hash on: no MD5, so the check below fails this read.
        }
        if (task) {
          const player::TaskWaitResult hashed = co_await player::WaitForTask(task);
          if (hashed.Done()) md5 = std::move(task->Result());
        }
      } else if (!md5) {
        try {
          md5 = MD5Helper::Bytes2MD5(*_data);
        } catch (...) {
          // No MD5: the check below fails this read.
        }
      }
      if (md5 && *md5 == DataMD5) {
        Succeed();
      } else {
        Log("Read finish but not successful, DataMD5=" + DataMD5 + " dataMD5=" + md5.value_or(""));
      }
    }
  }
  if (!Success()) _data.reset();
}

}  // namespace OrvelHybrid
