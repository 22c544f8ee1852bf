#pragma once
// A stream over an open file descriptor, unbuffered: each Read or Write is one system call (or a
// few for partial transfers), so callers read and write in large pieces. Pipes and other
// non-regular files work but cannot seek. The stream owns the descriptor and closes it.
// Used by one thread at a time.
#include <cstdint>
#include <string>

#include "data/stream/Stream.h"

namespace OrvelHot {

enum class FileAccess { Read, Write };

class FileStream final : public Stream {
 public:
  // Read opens an existing file; Write creates the file or truncates it. Failure is an IOError
  // naming the path.
  FileStream(const std::string& path, FileAccess access);
  // Adopts an open descriptor (for example one made by mkstemp); `path` is only for messages.
  FileStream(int fd, FileAccess access, std::string path);
  ~FileStream() override;

  bool CanRead() const override { return _fd >= 0 && _access == FileAccess::Read; }
  bool CanSeek() const override { return _fd >= 0 && _seekable; }
  bool CanWrite() const override { return _fd >= 0 && _access == FileAccess::Write; }
  std::int64_t Length() const override;
  std::int64_t Position() const override;
  void SetPosition(std::int64_t value) override;

  // Writes the file's data through to the storage device.
  void Sync();
  // Closes the descriptor; later calls fail as on a closed stream. Reports a failed close.
  void Close();
  const std::string& Path() const { return _path; }

 protected:
  std::size_t ReadCore(std::uint8_t* data, std::size_t count) override;
  void WriteCore(const std::uint8_t* data, std::size_t count) override;

 private:
  void Init();
  [[noreturn]] void Fail(const char* what) const;
  void RequireSeek() const;

  int _fd = -1;
  FileAccess _access;
  std::string _path;
  bool _seekable = false;
  std::int64_t _position = 0;
};

}  // namespace OrvelHot
