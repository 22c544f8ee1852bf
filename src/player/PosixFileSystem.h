#pragma once
// The real file system, on POSIX calls: what FileSystem::Current() is unless a test put another
// in place. Stateless; any thread.
#include "player/FileSystem.h"

namespace player {

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;

  FileValue<std::unique_ptr<WritableFile>> CreateNew(const std::string& path, unsigned mode) override;
  FileValue<std::unique_ptr<WritableFile>> OpenForAppend(const std::string& path, unsigned mode) override;
  FileValue<Bytes> ReadWhole(const std::string& path) override;
  FileValue<Bytes> ReadRange(const std::string& path, std::uint64_t offset, std::size_t length) override;
  FileValue<FileInfo> Stat(const std::string& path) override;
  FileValue<FileInfo> StatEntry(const std::string& path) override;
  FileValue<std::vector<std::string>> ListFolder(const std::string& path) override;
  FileResult Rename(const std::string& from, const std::string& to) override;
  FileResult Exchange(const std::string& a, const std::string& b) override;
  FileResult Remove(const std::string& path) override;
  FileResult MakeFolder(const std::string& path, unsigned mode) override;
  FileResult SyncFolder(const std::string& path) override;
};

}  // namespace player
