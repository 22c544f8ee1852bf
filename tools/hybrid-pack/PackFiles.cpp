#include "PackFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "PackError.h"

namespace hybrid_pack {

namespace {

std::string Reason() {
  return std::strerror(errno);
}

// Closes the descriptor on every path out of a write.
class Descriptor {
 public:
  explicit Descriptor(int fd) : _fd(fd) {}
  ~Descriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return _fd; }
  // Closes now, reporting the failure a deferred write may only show at close.
  bool Close() {
    const int fd = _fd;
    _fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int _fd;
};

void WriteAllTo(int fd, std::span<const std::uint8_t> bytes, const fs::path& shownPath) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PackError("cannot write " + shownPath.string() + ": " + Reason());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) throw PackError("cannot write " + shownPath.string() + ": " + Reason());
}

bool SameContent(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  if (fs::file_size(path, ec) != bytes.size() || ec) return false;
  try {
    const Bytes existing = ReadWholeFile(path);
    return std::equal(existing.begin(), existing.end(), bytes.begin(), bytes.end());
  } catch (const PackError&) {
    return false;
  }
}

// The sorted names in a folder.
std::vector<fs::path> Names(const fs::path& folder) {
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool TreesEqualOrThrow(const fs::path& a, const fs::path& b) {
  const auto kindA = fs::symlink_status(a).type();
  const auto kindB = fs::symlink_status(b).type();
  if (kindA != kindB) return false;
  if (kindA == fs::file_type::regular) {
    if (fs::file_size(a) != fs::file_size(b)) return false;
    return ReadWholeFile(a) == ReadWholeFile(b);
  }
  if (kindA != fs::file_type::directory) return false;
  const auto names = Names(a);
  if (names != Names(b)) return false;
  for (const auto& name : names)
    if (!TreesEqualOrThrow(a / name, b / name)) return false;
  return true;
}

}  // namespace

Bytes ReadWholeFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PackError("cannot read " + path.string() + ": " + Reason());
  Descriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw PackError("cannot read " + path.string() + ": " + Reason());
  if (S_ISDIR(st.st_mode)) throw PackError("cannot read " + path.string() + ": it is a folder");
  Bytes bytes;
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t piece[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw PackError("cannot read " + path.string() + ": " + Reason());
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), piece, piece + n);
  }
  return bytes;
}

void WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (file.Get() < 0) throw PackError("cannot write " + path.string() + ": " + Reason());
  WriteAllTo(file.Get(), bytes, path);
  if (!file.Close()) throw PackError("cannot write " + path.string() + ": " + Reason());
}

bool WriteFileReplacing(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (SameContent(path, bytes)) return false;
  StagedFile file(path, bytes);
  return file.Commit();
}

StagedFile::StagedFile(fs::path target, std::span<const std::uint8_t> bytes) : _target(std::move(target)) {
  struct stat st {};
  if (::lstat(_target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw PackError("cannot write " + _target.string() + ": it exists and is not a regular file");
  std::string temp = (_target.parent_path() / ("." + _target.filename().string() + ".tmp-XXXXXX")).string();
  Descriptor file(::mkstemp(temp.data()));
  if (file.Get() < 0) throw PackError("cannot write " + _target.string() + ": " + Reason());
  _staging = temp;
  try {
    if (::fchmod(file.Get(), 0644) != 0)
      throw PackError("cannot write " + _target.string() + ": " + Reason());
    WriteAllTo(file.Get(), bytes, _target);
    if (!file.Close()) throw PackError("cannot write " + _target.string() + ": " + Reason());
  } catch (...) {
    ::unlink(_staging.c_str());
    throw;
  }
}

StagedFile::~StagedFile() {
  if (!_done) ::unlink(_staging.c_str());
}

bool StagedFile::Commit() {
  if (TreesEqual(_staging, _target)) {
    ::unlink(_staging.c_str());
    _done = true;
    return false;
  }
  if (std::rename(_staging.c_str(), _target.c_str()) != 0)
    throw PackError("cannot replace " + _target.string() + ": " + Reason());
  _done = true;
  return true;
}

bool TreesEqual(const fs::path& a, const fs::path& b) {
  try {
    return TreesEqualOrThrow(a, b);
  } catch (const fs::filesystem_error&) {
    return false;
  } catch (const PackError&) {
    return false;
  }
}

CreatedFolders::~CreatedFolders() {
  std::error_code ec;
  for (auto it = _created.rbegin(); it != _created.rend(); ++it) fs::remove(*it, ec);
}

void CreatedFolders::Ensure(const fs::path& path) {
  std::vector<fs::path> missing;
  fs::path at = path.lexically_normal();
  while (!at.empty()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        throw PackError("cannot create folder " + path.string() + ": " + at.string() + " is not a folder");
      break;
    }
    // ENOTDIR: a file further up is in the way; walking on finds and names it.
    if (errno != ENOENT && errno != ENOTDIR)
      throw PackError("cannot create folder " + path.string() + ": " + Reason());
    missing.push_back(at);
    const fs::path parent = at.parent_path();
    if (parent == at) break;
    at = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0755) != 0)
      throw PackError("cannot create folder " + it->string() + ": " + Reason());
    _created.push_back(*it);
  }
}

StagedFolder::StagedFolder(fs::path target) : _target(std::move(target)) {
  struct stat st {};
  if (::lstat(_target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    throw PackError("cannot write " + _target.string() + ": it exists and is not a folder");
  std::string temp = (_target.parent_path() / ("." + _target.filename().string() + ".tmp-XXXXXX")).string();
  if (::mkdtemp(temp.data()) == nullptr)
    throw PackError("cannot write " + _target.string() + ": " + Reason());
  _staging = temp;
}

StagedFolder::~StagedFolder() {
  if (_done) return;
  std::error_code ec;
  fs::remove_all(_staging, ec);
}

bool StagedFolder::Commit() {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(_target, ec))) {
    if (TreesEqual(_staging, _target)) {
      fs::remove_all(_staging, ec);
      _done = true;
      return false;
    }
    // Swap the two in one step, so that readers see the old tree or the new one, never neither.
    if (::renameat2(AT_FDCWD, _staging.c_str(), AT_FDCWD, _target.c_str(), RENAME_EXCHANGE) != 0) {
      if (errno != EINVAL && errno != ENOSYS)
        throw PackError("cannot replace " + _target.string() + ": " + Reason());
      // A file system without the swap: move the old tree aside first.
      const fs::path old = _staging.string() + ".old";
      if (std::rename(_target.c_str(), old.c_str()) != 0)
        throw PackError("cannot replace " + _target.string() + ": " + Reason());
      if (std::rename(_staging.c_str(), _target.c_str()) != 0) {
        const std::string reason = Reason();
        std::rename(old.c_str(), _target.c_str());
        throw PackError("cannot replace " + _target.string() + ": " + reason);
      }
      _done = true;
      fs::remove_all(old, ec);
      return true;
    }
    // The staging name now holds the old tree.
    _done = true;
    fs::remove_all(_staging, ec);
    return true;
  }
  if (std::rename(_staging.c_str(), _target.c_str()) != 0)
    throw PackError("cannot write " + _target.string() + ": " + Reason());
  _done = true;
  return true;
}

}  // namespace hybrid_pack
