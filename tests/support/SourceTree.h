#pragma once
// Where the project's own files are (the launcher's text tables, say) for tests that read them:
// the source tree this build was configured from, not a path worked out from __FILE__, which a
// compiler cache may have made relative to the build folder. Tests only.
#include <filesystem>

namespace testsupport {

inline std::filesystem::path SourceTree() {
  return std::filesystem::path(HYBRID_SOURCE_DIR);
}

}  // namespace testsupport
