#include "data/util/Util.h"

#include <exception>
#include <stdexcept>

#include "data/util/FileStreams.h"
#include "data/util/Format.h"
#include "data/util/MD5Helper.h"

namespace OrvelBuild {

const std::string Util::RUNTIMEDATA_FILEPATH =
    OrvelHot::Format("Assets/Resources/{0}.asset", RUNTIMEDATA_FILENAME);

namespace {

// Runs `attempt` until it returns; each failure adds one to a counter that starts at -1, and once
// the counter exceeds maxRetryCount the failure is thrown. No pause between tries.
template <typename Attempt>
auto Retry(int maxRetryCount, Attempt attempt) {
  int failures = -1;
  for (;;) {
    try {
      return attempt();
    } catch (...) {
      ++failures;
      if (failures > maxRetryCount) throw;
    }
  }
}

}  // namespace

void Util::SafeCopyFile(const std::string& f1, const std::string& f2, int maxRetryCount) {
  Retry(maxRetryCount, [&] {
    OrvelHot::file_streams::Copy(f1, f2);
    std::string sourceHash = MD5Helper::File2MD5(f1);
    std::string targetHash = MD5Helper::File2MD5(f2);
    if (sourceHash != targetHash) {
      throw std::runtime_error(OrvelHot::Format("Failed to copy file {0} to {1}, md5: {2} vs {3}", f1, f2,
                                                sourceHash, targetHash));
    }
  });
}

std::vector<std::uint8_t> Util::SafeReadBytes(const std::string& file, int maxRetryCount) {
  return Retry(maxRetryCount, [&] {
    std::vector<std::uint8_t> bytes = OrvelHot::file_streams::ReadAll(file);
    std::string fileHash = MD5Helper::File2MD5(file);
    std::string bytesHash = MD5Helper::Bytes2MD5(bytes);
    if (fileHash != bytesHash) {
      throw std::runtime_error(
          OrvelHot::Format("Failed to read bytes from {0}, md5: {1} vs {2}", file, fileHash, bytesHash));
    }
    return bytes;
  });
}

}  // namespace OrvelBuild
