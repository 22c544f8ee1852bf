#include "data/bsdiff/BSDiffFiles.h"

#include <sys/stat.h>

#include <memory>
#include <new>
#include <vector>

#include "data/bsdiff/BSDiffMaker.h"
#include "data/bsdiff/BSDiffPatch.h"
#include "data/stream/FileStream.h"
#include "data/stream/MemoryStream.h"
#include "player/FileSystem.h"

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

// The output of a patch run: a write-only stream onto a file being written through the file
// system. A failed write throws IOError with the file system's text.
class FileOutput final : public Stream {
 public:
  explicit FileOutput(player::WritableFile& file) : _file(file) {}

  bool CanRead() const override { return false; }
  bool CanSeek() const override { return false; }
  bool CanWrite() const override { return true; }
  std::int64_t Length() const override { throw NotSupportedError("Stream does not support seeking."); }
  std::int64_t Position() const override { throw NotSupportedError("Stream does not support seeking."); }
  void SetPosition(std::int64_t) override { throw NotSupportedError("Stream does not support seeking."); }

 protected:
  std::size_t ReadCore(std::uint8_t*, std::size_t) override {
    throw NotSupportedError("Stream does not support reading.");
  }
  void WriteCore(const std::uint8_t* data, std::size_t count) override {
    if (const player::FileResult written = _file.WriteAll({data, count}); !written)
      throw IOError(written.Error());
  }

 private:
  player::WritableFile& _file;
};

// Writes the file at `target` through FileSystem::WriteAtomically with the bytes `produce` writes
// to its stream; throws IOError when the file system fails (what `produce` throws goes on as it is).
template <typename Produce>
void WriteFile(const std::string& target, mode_t mode, Produce produce) {
  const player::FileResult written = player::FileSystem::Current().WriteAtomically(
      target,
      [&produce](player::WritableFile& file) {
        FileOutput output(file);
        produce(output);
        return player::FileResult{};
      },
      mode);
  if (!written) throw IOError(written.Error());
}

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
    WriteFile(patchPath, 0644, [&](Stream& patch) { BSDiffMaker::Make(oldData, newData, patch); });
  });
}

std::string BSDiffFiles::ApplyPatchFile(const std::string& oldPath, const std::string& patchPath,
                                        const std::string& newPath) {
  return Run("Cannot apply patch '" + patchPath + "'", [&] {
    MemoryStream input(std::make_shared<const std::vector<std::uint8_t>>(ReadBlock(oldPath)));
    // Fail on a missing patch before the target is touched.
    FileStream(patchPath, FileAccess::Read).Close();
    WriteFile(newPath, ModeOf(oldPath), [&](Stream& output) {
      BSDiffPatch::Apply(
          &input, [&] { return std::make_unique<FileStream>(patchPath, FileAccess::Read); }, &output);
    });
  });
}

}  // namespace OrvelHot
