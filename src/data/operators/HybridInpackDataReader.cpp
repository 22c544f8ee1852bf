/*
 * Loads a package file by handing each attempt to a nested web reader and taking over its bytes on
 * success.
 */
#include "data/operators/HybridInpackDataReader.h"

#include "data/operators/HybridWebDataReader.h"
#include "player/Application.h"

namespace OrvelHybrid {

// The base is initialised before _relativePath, so the URL is built before the string is moved
// from.
HybridInpackDataReader::HybridInpackDataReader(std::string relativePath, std::string dataMD5, int retryCount,
                                               float timeout, bool checkInput)
    : HybridDataReader(player::Application::PackageDataUrl() + "/" + relativePath, std::move(dataMD5),
                       retryCount, timeout, checkInput),
      _relativePath(std::move(relativePath)) {}

player::Routine HybridInpackDataReader::DoLoadFile() {
  // The inner reader's time limit starts with each attempt of this one.
  auto inner = HybridWebDataReader::LocalFile(PathToFile, DataMD5, 1, Timeout, CheckInput);
  // A failed inner read leaves _data null, and the base then ends this attempt without an outcome.
  co_await inner->Operation();
  if (inner->Success()) _data = inner->Data();
}

}  // namespace OrvelHybrid
