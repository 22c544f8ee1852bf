/*
 * Resolves paths against the source root compiled in as HYBRID_SOURCE_DIR; the fixture lookup uses
 * the non-throwing file check, so a filesystem error also ends as "fixture missing".
 */
#include "support/SourceTree.h"

#include <stdexcept>
#include <system_error>

namespace testsupport {

std::filesystem::path SourcePath(const std::filesystem::path& relative) {
  return std::filesystem::path(HYBRID_SOURCE_DIR) / relative;
}

std::filesystem::path FixturePath(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path = SourcePath(folder) / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error("fixture missing: " + name);
  return path;
}

}  // namespace testsupport
