#pragma once
// Where the project's own files are (the launcher's text tables, sample files of a format) for
// tests that read them: the source tree this build was configured from, not a path worked out
// from __FILE__, which a compiler cache may have made relative to the build folder. Tests only.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testsupport {

inline std::filesystem::path SourceTree() {
  return std::filesystem::path(HYBRID_SOURCE_DIR);
}

// The fixture file `name` in the folder `folder` of the source tree. Throws std::runtime_error
// "fixture missing: NAME" when there is no such file, so that a missing fixture fails as itself
// and not later as bytes that do not parse.
inline std::filesystem::path FixturePath(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path path = SourceTree() / folder / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw std::runtime_error("fixture missing: " + name);
  return path;
}

}  // namespace testsupport
