/*
 * Reads files through an owning descriptor in pieces of up to 64 KiB and reports failures as
 * exceptions. VisitFile lends the pieces to a callback, ReadAll gathers them into one vector, and
 * Copy feeds them to an atomic write. All three treat a read of 0 bytes as the end, rather than
 * relying on a reported size.
 */
#include "data/util/FileStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "player/FileSystem.h"

namespace OrvelHot::file_streams {

namespace {

constexpr std::size_t kPiece = 1 << 16;

[[noreturn]] void Throw(int error, const std::string& what, const std::string& path) {
  throw std::system_error(error, std::generic_category(), what + " '" + path + "'");
}

// An open file descriptor, closed when it goes out of scope.
class Fd {
 public:
  Fd(const std::string& path, int flags, const char* what) : _path(path) {
    do {
      _fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (_fd < 0 && errno == EINTR);
    // Throwing from the constructor means the destructor does not run, so close is never called on
    // a failed descriptor.
    if (_fd < 0) Throw(errno, what, path);
  }
  ~Fd() { ::close(_fd); }
  // A copy would close the same descriptor number twice, perhaps after it had been reused for
  // another file.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return _fd; }
  const std::string& path() const { return _path; }

  // Reads up to `size` bytes; 0 at the end of the file.
  std::size_t Read(std::uint8_t* data, std::size_t size) const {
    for (;;) {
      ssize_t n = ::read(_fd, data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      // A signal that interrupts the read before any data arrives is not a failure, so the read is
      // tried again.
      if (errno != EINTR) Throw(errno, "cannot read", _path);
    }
  }

 private:
  std::string _path;
  int _fd = -1;
};

}  // namespace

void VisitFile(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& visit) {
  Fd in(path, O_RDONLY, "cannot open for reading");
  std::vector<std::uint8_t> buffer(kPiece);
  for (;;) {
    std::size_t n = in.Read(buffer.data(), buffer.size());
    if (n == 0) return;
    // The span points into a buffer that the next read overwrites, so the callback must copy
    // whatever it wants to keep.
    visit(std::span<const std::uint8_t>(buffer.data(), n));
  }
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  Fd in(path, O_RDONLY, "cannot open for reading");
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  // The size is just a hint that saves reallocations; if it is unavailable or the file changes,
  // the loop below still reads to the end.
  if (::fstat(in.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::size_t size = 0;
  for (;;) {
    // Keeps at least 64 KiB free before a read. With full reads, a 100000-byte file grows the
    // vector to 65536, 131072 and then 165536 bytes; the last read returns 0 and the final resize
    // trims it to 100000.
    if (bytes.size() - size < kPiece) bytes.resize(size + kPiece);
    std::size_t n = in.Read(bytes.data() + size, bytes.size() - size);
    if (n == 0) break;
    size += n;
  }
  bytes.resize(size);
  return bytes;
}

void Copy(const std::string& from, const std::string& to) {
  Fd in(from, O_RDONLY, "cannot open for reading");
  struct stat source {};
  struct stat target {};
  // Comparing device and inode also catches links and different spellings of one path. A target
  // that cannot be examined, such as one that does not exist yet, does not stop the copy.
  if (::fstat(in.get(), &source) == 0 && ::stat(to.c_str(), &target) == 0 && source.st_dev == target.st_dev &&
      source.st_ino == target.st_ino) {
    Throw(EINVAL, "cannot copy a file onto itself", to);
  }
  std::vector<std::uint8_t> buffer(kPiece);
  const player::FileResult copied =
      player::FileSystem::Current().WriteAtomically(to, [&](player::WritableFile& out) {
        // A read failure leaves this callback as an exception, whereas a write failure is returned
        // as a result and becomes an exception below.
        for (;;) {
          const std::size_t n = in.Read(buffer.data(), buffer.size());
          if (n == 0) return player::FileResult{};
          if (player::FileResult written = out.WriteAll(std::span(buffer.data(), n)); !written)
            return written;
        }
      });
  if (!copied) throw std::system_error(copied.Errno(), std::generic_category(), copied.What());
}

}  // namespace OrvelHot::file_streams
