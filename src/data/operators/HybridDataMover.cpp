/*
 * Copies a file from the package data to persistent storage in three stages: read it against its
 * MD5, write it to a staged path, then rename that over the target. _data and _wroteToTemp record
 * finished stages, so a further run of OperationAction on the same object resumes at the first
 * unfinished one.
 */
#include "data/operators/HybridDataMover.h"

#include "data/operators/HybridDataWriter.h"
#include "data/operators/HybridInpackDataReader.h"
#include "player/Application.h"
#include "player/FileSystem.h"

namespace OrvelHybrid {

// InpackPath and LocalTempPath are built from the members InpackRelativePath and LocalPath.
// Members initialise in declaration order, so the class must declare those two first.
HybridDataMover::HybridDataMover(std::string inpackRelative, std::string localRelative, std::string dataMD5,
                                 int retryCount, float timeout, bool checkInput)
    : HybridDataOperator(retryCount, timeout, checkInput),
      InpackRelativePath(std::move(inpackRelative)),
      DataMD5(std::move(dataMD5)),
      InpackPath(player::Application::PackageDataUrl() + "/" + InpackRelativePath),
      LocalPath(player::Application::PersistentDataPath() + "/" + localRelative),
      LocalTempPath(player::FileSystem::StagedPathFor(LocalPath)) {}

HybridDataMover::HybridDataMover(std::string relativePath, std::string dataMD5, int retryCount, float timeout,
                                 bool checkInput)
    : HybridDataMover(relativePath, relativePath, std::move(dataMD5), retryCount, timeout, checkInput) {}

void HybridDataMover::DoCheckInput() {
  HybridDataOperator::DoCheckInput();
  if (!Finish() && InpackRelativePath.empty()) {
    Fail("Save to " + InpackRelativePath + " failed localPath is null or empty");
  }
}

player::Routine HybridDataMover::OperationAction() {
  if (!_data) {
    HybridInpackDataReader reader(InpackRelativePath, DataMD5, 1, Timeout, CheckInput);
    co_await reader.Operation();
    if (reader.Success()) _data = reader.Data();
  }
  if (_data && !_wroteToTemp) {
    HybridDataWriter writer(LocalTempPath, _data, 1, Timeout, CheckInput);
    co_await writer.Operation();
    if (writer.Success()) _wroteToTemp = true;
  }
  // An unfinished read or write ends the attempt without Succeed or Fail; data already read stays
  // in _data for the next run.
  if (!_wroteToTemp) co_return;

  // The rename replaces an existing target in one step, so LocalPath never goes missing on the way.
  if (const player::FileResult replaced = player::FileSystem::Current().Replace(LocalTempPath, LocalPath)) {
    Succeed();
  } else {
    Fail(replaced.Error());
  }
}

}  // namespace OrvelHybrid
