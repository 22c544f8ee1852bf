#include "data/util/HybridDefines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OrvelHybrid {

bool HybridDefines::IsFileOccupied(const std::string& filePath) {
  struct stat st {};
  if (::stat(filePath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;

  int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;

  // Linux has no exclusive-share opens. A read lease is the kernel's own test for writers: it is
  // refused with EAGAIN while any descriptor (of any process, this one included) has the file open
  // for writing. The lease is given back at once; nothing waits on it. Where leases are not
  // available (not a regular file, a file system without leases, a file of another user) the
  // successful open is the whole answer, as it would be with share modes and no writer.
  bool occupied = false;
  if (S_ISREG(st.st_mode)) {
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else {
      occupied = (errno == EAGAIN || errno == EBUSY);
    }
  }
  ::close(fd);
  return occupied;
}

}  // namespace OrvelHybrid
