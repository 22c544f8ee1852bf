// The CDN tree: resolves a request path to a regular file under one root folder and nothing
// else. Paths with "." or ".." segments, NUL bytes or backslashes are refused before the file
// system is asked; what remains is resolved with realpath and must stay under the root, and the
// opened file is checked once more, so a symlink or a rename cannot lead outside. Immutable after
// construction; any thread may call Open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace hybrid_devserver {

// An owned file descriptor, closed on destruction.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : _fd(fd) {}
  FileHandle(FileHandle&& other) noexcept : _fd(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  int Get() const { return _fd; }
  int Release();

 private:
  int _fd = -1;
};

class CdnFiles {
 public:
  enum class Outcome { Found, Refused, Missing };

  struct Result {
    Outcome outcome = Outcome::Missing;
    std::string relPath;  // normalised path under the root ("android/H/m"), set unless Refused
    FileHandle file;      // open for reading when Found
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;  // when Found
  };

  // Throws std::runtime_error when root is not an existing folder.
  explicit CdnFiles(const std::filesystem::path& root);

  const std::filesystem::path& Root() const { return _root; }

  // requestPath is the decoded path below the mount point, e.g. "android/H/m".
  Result Open(std::string_view requestPath) const;

  // Only the checks on the text of the path: fills relPath with the normalised relative path, or
  // returns false when the path is refused.
  static bool NormalisePath(std::string_view requestPath, std::string& relPath);

 private:
  bool Contains(const std::filesystem::path& canonical) const;

  std::filesystem::path _root;  // canonical
};

}  // namespace hybrid_devserver
