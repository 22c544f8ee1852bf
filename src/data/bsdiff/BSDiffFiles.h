#pragma once
// File-level patch making and application for command-line tools. Each call returns an empty
// text on success and an error text otherwise. The target file is written with
// FileSystem::WriteAtomically, so a failure never leaves a half-written target (an existing
// target then stays as it was). Any thread; calls on distinct
// targets may run at once.
#include <string>

namespace OrvelHot {

class BSDiffFiles {
 public:
  // Writes the patch from the file at oldPath to the file at newPath into patchPath.
  static std::string MakePatchFile(const std::string& oldPath, const std::string& newPath,
                                   const std::string& patchPath);
  // Applies the patch at patchPath to the file at oldPath and writes the result to newPath.
  static std::string ApplyPatchFile(const std::string& oldPath, const std::string& patchPath,
                                    const std::string& newPath);
};

}  // namespace OrvelHot
