#include "data/operators/HybridLocalDataReader.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace OrvelHybrid {

namespace {
ByteBlock ReadAllBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("cannot size " + path);
  in.seekg(0, std::ios::beg);
  Bytes bytes(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw std::runtime_error("cannot read " + path);
  return MakeBlock(std::move(bytes));
}
}  // namespace

player::Routine HybridLocalDataReader::DoLoadFile() {
  // The task owns a copy of the path and its own result; a late task is simply dropped.
  auto task = player::WorkerPool::Shared().Run<ByteBlock>([path = PathToFile] { return ReadAllBytes(path); });
  co_await player::WaitUntil{[&] { return task->IsCompleted() || Now() > Deadline(); }};
  if (task->IsCompletedSuccessfully()) _data = task->Result();
  SafeDispose(task);
}

}  // namespace OrvelHybrid
