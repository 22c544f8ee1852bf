#pragma once
// A file system that forwards every call to another one. Wrappers derive from it and override
// only the calls they change (FaultInjectingFileSystem fails or stops chosen ones); everything
// else reaches the target untouched. The wrapper does not own the target, which must outlive it.
// Any thread, as the target allows.
#include "player/FileSystem.h"

namespace player {

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : _target(target) {}

  FileSystem& Target() const { return _target; }

  FileValue<std::unique_ptr<WritableFile>> CreateNew(const std::string& path, unsigned mode) override {
    return _target.CreateNew(path, mode);
  }
  FileValue<std::unique_ptr<WritableFile>> OpenForAppend(const std::string& path, unsigned mode) override {
    return _target.OpenForAppend(path, mode);
  }
  FileValue<Bytes> ReadWhole(const std::string& path) override { return _target.ReadWhole(path); }
  FileValue<Bytes> ReadRange(const std::string& path, std::uint64_t offset, std::size_t length) override {
    return _target.ReadRange(path, offset, length);
  }
  FileValue<FileInfo> Stat(const std::string& path) override { return _target.Stat(path); }
  FileValue<FileInfo> StatEntry(const std::string& path) override { return _target.StatEntry(path); }
  FileValue<std::vector<std::string>> ListFolder(const std::string& path) override {
    return _target.ListFolder(path);
  }
  FileResult Rename(const std::string& from, const std::string& to) override {
    return _target.Rename(from, to);
  }
  FileResult Exchange(const std::string& a, const std::string& b) override { return _target.Exchange(a, b); }
  FileResult Remove(const std::string& path) override { return _target.Remove(path); }
  FileResult MakeFolder(const std::string& path, unsigned mode) override {
    return _target.MakeFolder(path, mode);
  }
  FileResult SyncFolder(const std::string& path) override { return _target.SyncFolder(path); }

 private:
  FileSystem& _target;
};

}  // namespace player
