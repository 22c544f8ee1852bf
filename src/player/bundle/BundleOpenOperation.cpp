/*
 * Turns a finished read task into an open bundle by polling: IsDone and Bundle both look at the
 * task, and the first look that finds it completed runs TakeResult, which opens the bundle on the
 * calling thread.
 */
#include "player/bundle/BundleOpenOperation.h"

#include "player/EngineLog.h"
#include "player/LifecycleBoundary.h"
#include "player/bundle/ResourceBundle.h"

namespace player {

BundleOpenOperation::BundleOpenOperation(std::string path, std::shared_ptr<Task<ReadResult>> task)
    : _path(std::move(path)), _task(std::move(task)) {}

bool BundleOpenOperation::IsDone() const {
  if (!_taken && _task && _task->IsCompleted()) TakeResult();
  return _taken;
}

std::shared_ptr<ResourceBundle> BundleOpenOperation::Bundle() const {
  IsDone();
  return _bundle;
}

void BundleOpenOperation::TakeResult() const {
  // Set first, so the result is taken once even if opening the bundle throws.
  _taken = true;
  if (_task->IsCompletedSuccessfully()) {
    ReadResult& result = _task->Result();
    if (result.contents) {
      _bundle = ResourceBundle::Open(_path, std::move(*result.contents));
      result.contents.reset();
    } else {
      _why = result.why;
    }
  } else {
    _why = ExceptionText(_task->Exception());
  }
  _task.reset();
  if (!_bundle) EngineLog::Warning("resource bundle " + _path + " opened to none: " + _why);
}

}  // namespace player
