#pragma once
// The asynchronous open of a resource bundle file: the file is read and decoded on a worker task
// (which owns its inputs and result); the main thread opens the bundle (registering its scenes and
// templates) the first time it sees the task completed, through IsDone() or Bundle().
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "player/AsyncOperation.h"
#include "player/WorkerPool.h"
#include "player/bundle/BundleContents.h"

namespace player {

class ResourceBundle;

class BundleOpenOperation final : public AsyncOperation {
 public:
  struct ReadResult {
    std::optional<BundleContents> contents;
    std::string why;
  };

  BundleOpenOperation(std::string path, std::shared_ptr<Task<ReadResult>> task);

  bool IsDone() const override;
  // The opened bundle; none until done, and none when the file is not a bundle.
  std::shared_ptr<ResourceBundle> Bundle() const;
  const std::string& Path() const { return _path; }
  // Why the file opened to none ("" otherwise).
  const std::string& FailureReason() const { return _why; }

 private:
  void TakeResult() const;

  std::string _path;
  mutable std::shared_ptr<Task<ReadResult>> _task;  // dropped once its result is taken
  mutable bool _taken = false;
  mutable std::shared_ptr<ResourceBundle> _bundle;
  mutable std::string _why;
};

}  // namespace player
