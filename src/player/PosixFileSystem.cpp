/*
 * Carries out file system calls on POSIX and turns failures into a FileResult made from errno and
 * a message naming the path. Both ways of opening for writing go through OpenWritable, which hands
 * the descriptor to a PosixWritableFile; both reads hold theirs in a ReadDescriptor and share the
 * loop in ReadFrom. The file system object keeps nothing between calls.
 */
#include "player/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace player {

namespace {

constexpr std::size_t kReadPiece = std::size_t{1} << 16;

// Sets close-on-exec, so a program started by exec does not inherit the descriptor. On failure
// errno is still set for the caller's message.
int OpenRetrying(const std::string& path, int flags, unsigned mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A descriptor closed when it goes out of scope (for reads, whose close cannot lose data).
class ReadDescriptor {
 public:
  explicit ReadDescriptor(int fd) : _fd(fd) {}
  ~ReadDescriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  int Get() const { return _fd; }

 private:
  int _fd;
};

class PosixWritableFile final : public WritableFile {
 public:
  PosixWritableFile(std::string path, int fd) : WritableFile(std::move(path)), _fd(fd) {}
  ~PosixWritableFile() override {
    if (_fd >= 0) ::close(_fd);
  }

  FileValue<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
    // One write may take fewer bytes than given; the caller gets the count and has to continue
    // with the rest.
    const ssize_t n = ::write(_fd, bytes.data(), bytes.size());
    if (n < 0) return FileResult::FromErrno(errno, "cannot write " + Path());
    return static_cast<std::size_t>(n);
  }

  FileResult Sync() override {
    int status = 0;
    do {
      status = ::fsync(_fd);
    } while (status != 0 && errno == EINTR);
    if (status != 0) return FileResult::FromErrno(errno, "cannot sync " + Path());
    return {};
  }

  FileResult Close() override {
    const int fd = _fd;
    // Cleared first, so the destructor does not close the same number again.
    _fd = -1;
    // NOTE: the descriptor is gone after close(2) also when it reports EINTR; closing again could
    // close another thread's new descriptor, and the bytes were synced before.
    if (::close(fd) != 0 && errno != EINTR) return FileResult::FromErrno(errno, "cannot close " + Path());
    return {};
  }

 private:
  int _fd;
};

FileValue<std::unique_ptr<WritableFile>> OpenWritable(const std::string& path, int flags, unsigned mode,
                                                      const char* what) {
  const int fd = OpenRetrying(path, flags, mode);
  if (fd < 0) return FileResult::FromErrno(errno, what + path);
  return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(path, fd));
}

// Reads from `fd` at `offset` (or at its position when `offset` is negative) until `length`
// bytes or the end of the file.
FileValue<FileSystem::Bytes> ReadFrom(int fd, const std::string& path, std::int64_t offset,
                                      std::size_t length) {
  FileSystem::Bytes bytes;
  struct stat st {};
  // The size is only a hint for the reservation: if fstat fails, or for a pipe or a file reporting
  // size 0, nothing is reserved and reading starts through the probe.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto start = static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // Reading 1000 bytes from offset 40 of a 100-byte file reserves min(60, 1000) = 60.
    if (start < size) bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size - start, length)));
  }
  std::size_t size = 0;
  while (size < length) {
    // Reads go into the room reserved for the known size; past it (the end of the file, or a file
    // that grew or has no known size) through a small buffer, so finding the end copies nothing.
    std::uint8_t probe[16 * 1024];
    const bool inRoom = bytes.capacity() > size;
    // Reading a 100,000-byte file whole, with exactly that capacity and no short reads, takes
    // pieces of 65,536 and 34,464, then a probe that returns 0 and ends the loop.
    const std::size_t piece =
        std::min({length - size, kReadPiece, inRoom ? bytes.capacity() - size : sizeof probe});
    // `size` counts bytes really read; after a short read the vector is already longer than that.
    if (inRoom && bytes.size() < size + piece) bytes.resize(size + piece);
    std::uint8_t* into = inRoom ? bytes.data() + size : probe;
    // Pipes refuse pread, so ReadWhole passes a negative offset and reads from the position, which
    // is 0 in a freshly opened file.
    const ssize_t n =
        offset < 0 ? ::read(fd, into, piece) : ::pread(fd, into, piece, offset + static_cast<off_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileResult::FromErrno(errno, "cannot read " + path);
    }
    if (n == 0) break;
    if (!inRoom) {
      bytes.resize(size);
      // Growing may leave spare capacity, in which case the next pass reads straight into the
      // vector again.
      bytes.insert(bytes.end(), probe, probe + n);
    }
    size += static_cast<std::size_t>(n);
  }
  // Cuts off the zero-filled tail left by a short read or the end of the file.
  bytes.resize(size);
  return bytes;
}

}  // namespace

FileValue<std::unique_ptr<WritableFile>> PosixFileSystem::CreateNew(const std::string& path, unsigned mode) {
  // O_EXCL makes the open fail when the path already exists, even as a dangling link, so no
  // existing file is overwritten.
  return OpenWritable(path, O_WRONLY | O_CREAT | O_EXCL, mode, "cannot create ");
}

FileValue<std::unique_ptr<WritableFile>> PosixFileSystem::OpenForAppend(const std::string& path,
                                                                        unsigned mode) {
  return OpenWritable(path, O_WRONLY | O_CREAT | O_APPEND, mode, "cannot open for appending ");
}

FileValue<FileSystem::Bytes> PosixFileSystem::ReadWhole(const std::string& path) {
  ReadDescriptor file(OpenRetrying(path, O_RDONLY));
  if (file.Get() < 0) return FileResult::FromErrno(errno, "cannot read " + path);
  return ReadFrom(file.Get(), path, -1, static_cast<std::size_t>(-1));
}

FileValue<FileSystem::Bytes> PosixFileSystem::ReadRange(const std::string& path, std::uint64_t offset,
                                                        std::size_t length) {
  ReadDescriptor file(OpenRetrying(path, O_RDONLY));
  if (file.Get() < 0) return FileResult::FromErrno(errno, "cannot read " + path);
  // Converted to a signed value, such an offset would turn negative and ReadFrom would read from
  // the start. The answer is empty, as for other offsets past the end; checking after the open
  // still reports a missing file.
  if (offset > static_cast<std::uint64_t>(INT64_MAX)) return Bytes{};
  return ReadFrom(file.Get(), path, static_cast<std::int64_t>(offset), length);
}

namespace {
FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  info.kind = S_ISREG(st.st_mode) ? FileKind::File : S_ISDIR(st.st_mode) ? FileKind::Folder : FileKind::Other;
  info.size = static_cast<std::uint64_t>(st.st_size);
  return info;
}
}  // namespace

FileValue<FileInfo> PosixFileSystem::Stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileResult::FromErrno(errno, "cannot look up " + path);
  return InfoOf(st);
}

// Describes a symbolic link itself, as Other, where Stat follows it; a dangling link is therefore
// found here but fails in Stat.
FileValue<FileInfo> PosixFileSystem::StatEntry(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FileResult::FromErrno(errno, "cannot look up " + path);
  return InfoOf(st);
}

FileValue<std::vector<std::string>> PosixFileSystem::ListFolder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return FileResult::FromErrno(errno, "cannot list " + path);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it has
  // to start at 0.
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Saved now because closedir may change errno.
  const int error = errno;
  ::closedir(folder);
  if (error != 0) return FileResult::FromErrno(error, "cannot list " + path);
  std::sort(names.begin(), names.end());
  return names;
}

FileResult PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return FileResult::FromErrno(errno, "cannot rename " + from + " to " + to);
  return {};
}

FileResult PosixFileSystem::Exchange(const std::string& a, const std::string& b) {
  // Swaps the two names in one atomic step, so neither is missing in between; both must exist.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    return FileResult::FromErrno(errno, "cannot exchange " + a + " and " + b);
  return {};
}

FileResult PosixFileSystem::Remove(const std::string& path) {
  // Removes a file or an empty folder; a folder with entries is an error.
  if (::remove(path.c_str()) != 0) return FileResult::FromErrno(errno, "cannot remove " + path);
  return {};
}

FileResult PosixFileSystem::MakeFolder(const std::string& path, unsigned mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0)
    return FileResult::FromErrno(errno, "cannot create folder " + path);
  return {};
}

FileResult PosixFileSystem::SyncFolder(const std::string& path) {
  // An empty path means the current folder, and O_DIRECTORY refuses anything that is not a folder.
  ReadDescriptor folder(OpenRetrying(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY));
  if (folder.Get() < 0) return FileResult::FromErrno(errno, "cannot sync folder " + path);
  if (::fsync(folder.Get()) != 0) return FileResult::FromErrno(errno, "cannot sync folder " + path);
  return {};
}

}  // namespace player
