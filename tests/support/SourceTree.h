#pragma once
// Files of the repository that tests read (the text tables, sample files of a format), found from
// the source folder the build was configured from, so that a test reads the same files whatever
// folder it runs in and however its compiler named the source files. Any thread.
#include <filesystem>
#include <string>

namespace testsupport {

// The repository's file or folder at `relative` (e.g. "resources/Text").
std::filesystem::path SourcePath(const std::filesystem::path& relative);

// The fixture file `name` in the repository folder `folder`. Throws std::runtime_error
// "fixture missing: NAME" when there is no such file, so that a missing fixture fails as itself and
// not later as bytes that do not parse.
std::filesystem::path FixturePath(const std::filesystem::path& folder, const std::string& name);

}  // namespace testsupport
