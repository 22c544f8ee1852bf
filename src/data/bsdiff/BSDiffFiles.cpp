#include "data/bsdiff/BSDiffFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "data/bsdiff/BSDiffMaker.h"
#include "data/bsdiff/BSDiffPatch.h"
#include "data/stream/FileStream.h"
#include "data/stream/MemoryStream.h"

namespace OrvelHot {

namespace {

// The whole content of a file smaller than 2 GiB (the largest block a patch can describe).
std::vector<std::uint8_t> ReadBlock(const std::string& path) {
  FileStream file(path, FileAccess::Read);
  if (file.CanSeek() && file.Length() >= static_cast<std::int64_t>(BSDiffMaker::c_maxBlockSize))
    throw IOError("File '" + path + "' is too large: blocks must be smaller than 2 GiB.");
  std::vector<std::uint8_t> bytes;
  if (file.CanSeek()) bytes.reserve(static_cast<std::size_t>(file.Length()));
  std::vector<std::uint8_t> piece(1 << 20);
  for (;;) {
    const std::size_t n = file.Read(piece, 0, piece.size());
    if (n == 0) break;
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    if (bytes.size() >= BSDiffMaker::c_maxBlockSize)
      throw IOError("File '" + path + "' is too large: blocks must be smaller than 2 GiB.");
  }
  return bytes;
}

// A file written under a temporary name next to its target and renamed over it by Commit();
// dropped without Commit() it removes the temporary file.
class PendingFile {
 public:
  PendingFile(const std::string& target, mode_t mode) : _target(target), _temp(target + ".XXXXXX") {
    const int fd = ::mkstemp(_temp.data());
    if (fd < 0) throw IOError("Cannot create a file next to '" + target + "': " + std::strerror(errno));
    _stream = std::make_unique<FileStream>(fd, FileAccess::Write, _temp);
    if (::fchmod(fd, mode) != 0)
      throw IOError("Cannot set the mode of '" + _temp + "': " + std::strerror(errno));
  }
  ~PendingFile() {
    if (!_committed) ::unlink(_temp.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  Stream& Output() { return *_stream; }

  void Commit() {
    _stream->Sync();
    _stream->Close();
    if (std::rename(_temp.c_str(), _target.c_str()) != 0)
      throw IOError("Cannot move '" + _temp + "' to '" + _target + "': " + std::strerror(errno));
    _committed = true;
  }

 private:
  std::string _target;
  std::string _temp;
  std::unique_ptr<FileStream> _stream;
  bool _committed = false;
};

// The mode for a new version of the file at `path`: its own, or the usual one.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
}

// Runs `work` and turns what it throws into an error text that starts with `context`.
template <typename Work>
std::string Run(const std::string& context, Work work) {
  try {
    work();
    return {};
  } catch (const std::bad_alloc&) {
    return context + ": out of memory.";
  } catch (const std::exception& e) {
    return context + ": " + e.what();
  }
}

}  // namespace

std::string BSDiffFiles::MakePatchFile(const std::string& oldPath, const std::string& newPath,
                                       const std::string& patchPath) {
  return Run("Cannot make patch '" + patchPath + "'", [&] {
    const std::vector<std::uint8_t> oldData = ReadBlock(oldPath);
    const std::vector<std::uint8_t> newData = ReadBlock(newPath);
    PendingFile patch(patchPath, 0644);
    BSDiffMaker::Make(oldData, newData, patch.Output());
    patch.Commit();
  });
}

std::string BSDiffFiles::ApplyPatchFile(const std::string& oldPath, const std::string& patchPath,
                                        const std::string& newPath) {
  return Run("Cannot apply patch '" + patchPath + "'", [&] {
    MemoryStream input(std::make_shared<const std::vector<std::uint8_t>>(ReadBlock(oldPath)));
    // Fail on a missing patch before the target is touched.
    FileStream(patchPath, FileAccess::Read).Close();
    PendingFile output(newPath, ModeOf(oldPath));
    BSDiffPatch::Apply(
        &input, [&] { return std::make_unique<FileStream>(patchPath, FileAccess::Read); }, &output.Output());
    output.Commit();
  });
}

}  // namespace OrvelHot
