/*
 * Turns a request path into an open descriptor with the size and time of the file behind it. Open
 * runs the text checks of NormalisePath, resolves the result and compares it with the root through
 * Contains, then opens it. Size and time are read from the descriptor and not from the path, so
 * they belong to the file that will be read. FileHandle closes the descriptor on each early
 * return.
 */
#include "CdnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace hybrid_devserver {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (_fd >= 0) ::close(_fd);
    _fd = other.Release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (_fd >= 0) ::close(_fd);
}

// The caller now has to close the descriptor; the -1 left behind makes the destructor do nothing.
int FileHandle::Release() {
  const int fd = _fd;
  _fd = -1;
  return fd;
}

CdnFiles::CdnFiles(const std::filesystem::path& root) {
  std::error_code error;
  _root = std::filesystem::canonical(root, error);
  if (error || !std::filesystem::is_directory(_root, error))
    throw std::runtime_error("CDN root '" + root.string() + "' is not a folder");
}

bool CdnFiles::NormalisePath(std::string_view requestPath, std::string& relPath) {
  relPath.clear();
  if (requestPath.find('\0') != std::string_view::npos || requestPath.find('\\') != std::string_view::npos)
    return false;
  while (!requestPath.empty()) {
    const auto slash = requestPath.find('/');
    const std::string_view segment = requestPath.substr(0, slash);
    requestPath = slash == std::string_view::npos ? std::string_view() : requestPath.substr(slash + 1);
    // Skipping empty segments turns "/android//H/m/" into "android/H/m". An empty path is accepted
    // and names the root itself, which Open reports as Missing because it is not a regular file.
    if (segment.empty()) continue;
    if (segment == "." || segment == "..") return false;
    if (!relPath.empty()) relPath += '/';
    relPath += segment;
  }
  return true;
}

bool CdnFiles::Contains(const std::filesystem::path& canonical) const {
  const std::string& root = _root.native();
  const std::string& path = canonical.native();
  if (path.compare(0, root.size(), root) != 0) return false;
  // A shared prefix is not enough: with root "/srv/cdn", "/srv/cdn-old/m" must fail, so a slash
  // has to follow the root. The root "/" already ends in one.
  return path.size() == root.size() || root.back() == '/' || path[root.size()] == '/';
}

CdnFiles::Result CdnFiles::Open(std::string_view requestPath) const {
  Result result;
  if (!NormalisePath(requestPath, result.relPath)) {
    result.outcome = Outcome::Refused;
    result.relPath.clear();
    return result;
  }
  std::error_code error;
  const auto canonical = std::filesystem::canonical(_root / result.relPath, error);
  if (error) return result;  // Missing
  if (!Contains(canonical)) {
    result.outcome = Outcome::Refused;
    return result;
  }
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open before fstat can turn it down;
  // O_NOFOLLOW fails if the last component has become a symlink.
  FileHandle file(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.Get() < 0) return result;
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return result;
  // The path may have changed between realpath and open: ask the kernel where the open file is.
  const std::string link = "/proc/self/fd/" + std::to_string(file.Get());
  const auto opened = std::filesystem::read_symlink(link, error);
  if (!error && !Contains(opened)) {
    result.outcome = Outcome::Refused;
    return result;
  }
  result.outcome = Outcome::Found;
  result.file = std::move(file);
  result.size = static_cast<std::uint64_t>(info.st_size);
  result.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                               static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return result;
}

}  // namespace hybrid_devserver
