#pragma once
// Build utilities of the base library: the runtime data asset's names, file copy and read with
// MD5 verification and retries, and release of resources without throwing. Stateless apart from
// the fixed names; the verifying helpers hash through MD5Helper and so run on the main thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/util/SafeDispose.h"

namespace OrvelBuild {

class Util {
 public:
  // Resource name of the runtime data asset.
  static constexpr std::string_view RUNTIMEDATA_FILENAME = "RuntimeData";
  // "Assets/Resources/{0}.asset" with RUNTIMEDATA_FILENAME: the asset's place in the authoring
  // project; nothing at run time reads it.
  static const std::string RUNTIMEDATA_FILEPATH;

  // Copies f1 to f2 (overwriting) and compares the MD5 of both files. A try that fails (the copy,
  // a hash, or "Failed to copy file {0} to {1}, md5: {2} vs {3}") is repeated at once until
  // maxRetryCount + 2 tries have failed; then the last failure is thrown.
  static void SafeCopyFile(const std::string& f1, const std::string& f2, int maxRetryCount);
  // Reads the file and compares the MD5 of the bytes with that of a second read of the file; the
  // same tries as SafeCopyFile, with "Failed to read bytes from {0}, md5: {1} vs {2}".
  static std::vector<std::uint8_t> SafeReadBytes(const std::string& file, int maxRetryCount);

  // See OrvelHot::SafeDispose: nothing for none; the pre-dispose action, then the release, each
  // with its exception swallowed.
  template <typename D, typename Pre = std::nullptr_t>
  static void SafeDispose(D&& disposable, Pre&& preDispose = nullptr) noexcept {
    OrvelHot::SafeDispose(std::forward<D>(disposable), std::forward<Pre>(preDispose));
  }

  // Whole-block AES with a caller-given key (defined in data/util/UtilHybridDataCryptor.h).
  class HybridDataCryptor;
};

}  // namespace OrvelBuild
