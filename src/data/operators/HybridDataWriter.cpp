#include "data/operators/HybridDataWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "data/operators/TaskMD5.h"
#include "data/util/Format.h"
#include "data/util/MD5Helper.h"
#include "player/TaskWait.h"
#include "player/WorkerPool.h"

namespace OrvelHybrid {

namespace fs = std::filesystem;

namespace {

// Blocks up to this size are hashed right away in the constructor (well under a millisecond).
constexpr std::size_t kMainThreadHashLimit = std::size_t{1} << 20;

// Removes a temporary file, ignoring failures (it may already be gone).
void RemoveQuietly(const std::string& path) noexcept {
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::string UniqueTempPath(const std::string& target) {
  static std::atomic<std::uint64_t> counter{0};
  return OrvelHot::Format("{0}.w{1}-{2}", target, static_cast<long long>(::getpid()), ++counter);
}

std::system_error Errno(const std::string& what, const std::string& path) {
  return std::system_error(errno, std::generic_category(), what + " " + path);
}

// Creates `path` (which must not exist yet), writes all of `bytes` and flushes them to the device.
// `created` is set once the file exists, so a caller knows whether it is its file to remove.
void WriteSynced(const std::string& path, const Bytes& bytes, bool& created) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw Errno("cannot create", path);
  created = true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = Errno("cannot write", path);
      ::close(fd);
      throw error;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    auto error = Errno("cannot flush", path);
    ::close(fd);
    throw error;
  }
  if (::close(fd) != 0) throw Errno("cannot close", path);
}

// Makes a completed rename durable; a failure here leaves the rename in place and is not an error.
void SyncFolder(const fs::path& folder) noexcept {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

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

  const fs::path target(LocalPath);
  const fs::path folder = target.parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) {
      Log("Could not create folder " + folder.string() + ": " + ec.message());
      co_return;
    }
  }

  const std::string tempPath = UniqueTempPath(LocalPath);
  // The task's value is the MD5 text of the file as it reads back after the flush (none when it
  // could not be read back). A task that fails removes the file it made; an abandoned one has it
  // removed once it no longer touches it.
  std::shared_ptr<player::Task<std::optional<std::string>>> task;
  try {
    task = player::WorkerPool::Shared().Run<std::optional<std::string>>(
        [data = Data, tempPath] {
          bool created = false;
          try {
            WriteSynced(tempPath, *data, created);
          } catch (...) {
            if (created) RemoveQuietly(tempPath);
            throw;
          }
          std::optional<std::string> md5;
          try {
            md5 = TaskMD5::OfFile(tempPath);
          } catch (...) {
          }
          return md5;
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
  if (waited[0].Done() && (Finish() || _hashTask)) {
    RemoveQuietly(tempPath);  // no valid hash of Data (yet) to prove the file with
  } else if (waited[0].Done()) {
    const std::optional<std::string>& md5 = task->Result();
    if (md5 && *md5 == DataMD5) {
      const bool targetExisted = fs::exists(target, ec) && !fs::is_directory(target, ec);
      // rename() swaps the verified file in atomically, replacing an existing target.
      fs::rename(tempPath, target, ec);
      if (!ec) {
        SyncFolder(folder);
        Succeed();
      } else {
        RemoveQuietly(tempPath);
        if (targetExisted) {
          Fail("Save to " + LocalPath + " failed could not remove existing: " + ec.message());
        } else {
          Log("Could not move the written file into place: " + ec.message());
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
