/*
 * Wraps a POSIX descriptor, opened from a path or adopted, and turns failed system calls into
 * errors. Both constructors end in Init, which settles whether seeking works and where the
 * position starts. Transfers then advance _position alongside the kernel's own offset, so the two
 * agree only while nothing else moves the descriptor.
 */
#include "data/stream/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace OrvelHot {

FileStream::FileStream(const std::string& path, FileAccess access) : _access(access), _path(path) {
  const int flags = access == FileAccess::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
  _fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (_fd < 0) Fail("open");
  Init();
}

FileStream::FileStream(int fd, FileAccess access, std::string path)
    : _fd(fd), _access(access), _path(std::move(path)) {
  if (_fd < 0) throw ArgumentOutOfRangeError("fd", "Invalid file descriptor.");
  Init();
}

FileStream::~FileStream() {
  if (_fd >= 0) ::close(_fd);
}

void FileStream::Init() {
  struct stat st {};
  if (::fstat(_fd, &st) != 0) {
    // Closing may change errno, which Fail reads for its message. The close happens here because a
    // constructor that throws runs no destructor.
    const int err = errno;
    ::close(_fd);
    _fd = -1;
    errno = err;
    Fail("stat");
  }
  _seekable = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
  if (_seekable) {
    // An adopted descriptor may already stand past the start of its file.
    const off_t at = ::lseek(_fd, 0, SEEK_CUR);
    _position = at < 0 ? 0 : at;
  }
}

void FileStream::Fail(const char* what) const {
  throw IOError(std::string("Cannot ") + what + " file '" + _path + "': " + std::strerror(errno));
}

void FileStream::RequireSeek() const {
  if (!CanSeek()) throw NotSupportedError("Stream does not support seeking.");
}

std::int64_t FileStream::Length() const {
  RequireSeek();
  struct stat st {};
  if (::fstat(_fd, &st) != 0) Fail("stat");
  return st.st_size;
}

std::int64_t FileStream::Position() const {
  RequireSeek();
  return _position;
}

void FileStream::SetPosition(std::int64_t value) {
  RequireSeek();
  if (value < 0) throw ArgumentOutOfRangeError("value", "Position must not be negative.");
  if (::lseek(_fd, static_cast<off_t>(value), SEEK_SET) < 0) Fail("seek in");
  _position = value;
}

std::size_t FileStream::ReadCore(std::uint8_t* data, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(_fd, data, count);
    if (n >= 0) {
      _position += n;
      return static_cast<std::size_t>(n);
    }
    // A signal that arrives before any byte was read gives EINTR, and the read is simply tried
    // again.
    if (errno != EINTR) Fail("read");
  }
}

void FileStream::WriteCore(const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    // The kernel may take fewer bytes than offered: if 60 of 100 go out, the next round offers the
    // other 40.
    const ssize_t n = ::write(_fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    data += n;
    count -= static_cast<std::size_t>(n);
    _position += n;
  }
}

void FileStream::Sync() {
  if (_fd >= 0 && ::fsync(_fd) != 0) Fail("sync");
}

void FileStream::Close() {
  if (_fd < 0) return;
  const int fd = _fd;
  // Cleared before the close, so that after a failure the destructor does not close the same
  // number again, which might by then belong to another file.
  _fd = -1;
  if (::close(fd) != 0) Fail("close");
}

}  // namespace OrvelHot
