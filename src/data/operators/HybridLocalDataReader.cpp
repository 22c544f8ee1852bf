#include "data/operators/HybridLocalDataReader.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "data/operators/TaskMD5.h"
#include "player/HeapTuning.h"
#include "player/TaskWait.h"

namespace OrvelHybrid {

namespace {
ByteBlock ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("cannot size " + path);
  in.seekg(0, std::ios::beg);
  Bytes bytes;
  player::ResizeResident(bytes, static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size))
    throw std::runtime_error("cannot read " + path);
  return MakeBlock(std::move(bytes));
}
}  // namespace

player::Routine HybridLocalDataReader::DoLoadFile() {
  // The task owns a copy of the path and its own result; a late task is simply dropped. When a
  // hash is expected, the task hashes what it read, so the main thread never does.
  struct Loaded {
    ByteBlock data;
    std::optional<std::string> md5;
  };
  auto task = player::WorkerPool::Shared().Run<Loaded>([path = PathToFile, hash = !DataMD5.empty()] {
    Loaded loaded{ReadAllBytes(path), std::nullopt};
    if (hash) {
      try {
        loaded.md5 = TaskMD5::OfBytes(*loaded.data);
      } catch (...) {
        // No hash: the MD5 check on the main thread then fails this read.
      }
    }
    return loaded;
  });
  const player::TaskWaitResult waited = co_await player::WaitForTask(task, Deadline());
  if (waited.Done()) {
    _data = task->Result().data;
    _loadedMD5 = task->Result().md5;
  }
  SafeDispose(task);
}

}  // namespace OrvelHybrid
