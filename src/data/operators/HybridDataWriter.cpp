#include "data/operators/HybridDataWriter.h"

#include <memory>
#include <optional>
#include <vector>

#include "data/operators/TaskMD5.h"
#include "data/util/Format.h"
#include "data/util/MD5Helper.h"
#include "player/FileSystem.h"
#include "player/TaskWait.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid {

namespace {

// Blocks up to this size are hashed right away in the constructor (well under a millisecond).
constexpr std::size_t kMainThreadHashLimit = std::size_t{1} << 20;

// Removes a temporary file, ignoring failures (it may already be gone).
void RemoveQuietly(const std::string& path) noexcept {
  (void)player::FileSystem::Current().Remove(path);
}

// What a write task gives back: the failure of the write, or the MD5 text of the file as it reads
// back after the flush (none when it could not be read back).
struct Written {
  std::string error;
  std::optional<std::string> md5;
};

}  // namespace

HybridDataWriter::HybridDataWriter(std::string localPath, ByteBlock data, int retryCount, float timeout,
                                   bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      LocalPath(std::move(localPath)),
      Data(std::move(data)) {
  if (!Data) return;
  if (Data->size() > kMainThreadHashLimit) {
    try {
      _hashTask =
          player::WorkerPool::Shared().Run<std::string>([data = Data] { return TaskMD5::OfBytes(*data); });
      return;
    } catch (...) {
      _hashTask.reset();  // no task: hashed right here
    }
  }
  try {
    DataMD5 = MD5Helper::Bytes2MD5(*Data);
  } catch (...) {
    DataMD5.clear();
  }
}

void HybridDataWriter::DoCheckInput() {
  HybridDataOperator::DoCheckInput();
  if (!Finish() && LocalPath.empty()) Fail("Save to " + LocalPath + " failed localPath is null or empty");
  if (!Finish() && (!Data || Data->empty())) Fail("Save to " + LocalPath + " failed data is null or empty");
  // A hash still being computed is checked the same way once it is there (OperationAction).
  if (!Finish() && DataMD5.empty() && !_hashTask) FailInvalidMD5();
}

void HybridDataWriter::FailInvalidMD5() {
  Fail(OrvelHot::Format("Save to {0} failed data md5 is invalid data length = {1}", LocalPath,
                        Data ? Data->size() : std::size_t{0}));
}

player::Routine HybridDataWriter::OperationAction() {
  // Without data (possible only when inputs are not checked) there is nothing to write.
  if (!Data || LocalPath.empty()) co_return;

  if (const player::FileResult made =
          player::FileSystem::Current().MakeFolders(player::FileSystem::FolderOf(LocalPath));
      !made) {
    Log("Could not create folder: " + made.Error());
    co_return;
  }

  const std::string tempPath = player::FileSystem::TemporaryPathFor(LocalPath);
  // A task whose write fails removes what it created; an abandoned one has its file removed once
  // it no longer touches it.
  std::shared_ptr<player::Task<Written>> task;
  try {
    task = player::WorkerPool::Shared().Run<Written>(
        [data = Data, tempPath] {
          // The file system is looked up here, on the task, so a late task uses the one current then.
          Written written;
          const player::FileResult stored = player::FileSystem::Current().WriteNewFile(tempPath, *data);
          if (stored) {
            try {
              written.md5 = MD5Helper::File2MD5(tempPath);
            } catch (...) {
              // Not readable back: no hash, so the owner gives the attempt no outcome.
            }
          } else {
            written.error = stored.Error();  // WriteNewFile removed what it created
          }
          return written;
        },
        [tempPath] { RemoveQuietly(tempPath); });
  } catch (const std::exception& e) {
    Log(std::string("Could not start the write task: ") + e.what());
    co_return;
  }

  // The write and the hash of Data run at the same time.
  const std::shared_ptr<player::Task<std::string>> hashTask = _hashTask;
  std::vector<std::shared_ptr<player::TaskBase>> tasks{task};
  if (hashTask) tasks.push_back(hashTask);
  const std::vector<player::TaskWaitResult> waited =
      co_await player::WaitForTasks(std::move(tasks), Deadline());

  if (hashTask && waited[1].end != player::TaskWaitEnd::TimedOut) {
    _hashTask.reset();
    if (waited[1].Done()) DataMD5 = hashTask->Result();
    if (DataMD5.empty()) FailInvalidMD5();
  }
  player::FileSystem& files = player::FileSystem::Current();
  const bool written = waited[0].Done() && task->Result().error.empty();
  if (waited[0].Done() && !written) {
    Log("Could not write the file: " + task->Result().error);
  } else if (written && (Finish() || _hashTask)) {
    RemoveQuietly(tempPath);  // no valid hash of Data (yet) to prove the file with
  } else if (written) {
    const std::optional<std::string>& md5 = task->Result().md5;
    if (md5 && *md5 == DataMD5) {
      const player::FileValue<player::FileInfo> existing = files.Stat(LocalPath);
      const bool targetExisted = existing && existing.Value().kind != player::FileKind::Folder;
      // The verified file replaces the target in one step; then the folder is flushed.
      if (const player::FileResult replaced = files.Replace(tempPath, LocalPath); replaced) {
        Succeed();
      } else {
        RemoveQuietly(tempPath);
        if (targetExisted) {
          Fail("Save to " + LocalPath + " failed could not remove existing: " + replaced.Error());
        } else {
          Log("Could not move the written file into place: " + replaced.Error());
        }
      }
    } else {
      RemoveQuietly(tempPath);
      Log("Written file does not match, DataMD5=" + DataMD5 + " fileMD5=" + md5.value_or(""));
    }
  }
  // A task still running here was abandoned by the wait: its file goes when it ends.
  SafeDispose(task);
}

}  // namespace OrvelHybrid
