/*
 * Builds whole file operations out of the single-step primitives of FileSystem and WritableFile,
 * so a wrapper around those primitives sees each step. WriteAtomically runs through
 * WriteTemporaryFor, CreateTemporaryFor and Complete to get a finished, closed file, and then
 * through Replace to rename it into place; a failure up to the rename skips the later steps and
 * its FileResult goes back to the caller. Two things are shared across the process, both atomic:
 * the pointer to the current file system and the counter behind the temporary names.
 * ParseTemporaryName reads back the names the path functions make, using the same marker
 * constants.
 */
#include "player/FileSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "player/PosixFileSystem.h"

namespace player {

namespace {

// How often a temporary name is tried before EEXIST is given up on (each try a fresh number).
constexpr int kNameTries = 100;

// The parts of the temporary names (ParseTemporaryName).
constexpr std::string_view kTemporaryMarker = ".tmp-";  // "." + NAME + ".tmp-PID-N"
constexpr std::string_view kStagedSuffix = "@temp@";    // NAME + "@temp@"
constexpr std::string_view kEarlierMarker = ".w";       // NAME + ".wPID-N", earlier releases

bool AllDigits(std::string_view text) {
  // At most 18 digits keeps the number below 10^18, which a 64-bit long holds, so std::stol in
  // PidOfTail does not throw out_of_range; the empty text is refused because std::stol would throw
  // on it too.
  return !text.empty() && text.size() <= 18 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "PID-N" as the tail of a temporary name: the PID, or none for a text of another shape.
std::optional<long> PidOfTail(std::string_view tail) {
  // Splitting at the first dash makes "12-3-4" fail, since its second half "3-4" is not all
  // digits.
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos || !AllDigits(tail.substr(0, dash)) || !AllDigits(tail.substr(dash + 1)))
    return std::nullopt;
  return std::stol(std::string(tail.substr(0, dash)));
}

}  // namespace

FileResult FileResult::FromErrno(int error, std::string_view what) {
  FileResult result;
  result._errno = error != 0 ? error : EIO;
  result._error = std::string(what) + ": " + std::strerror(result._errno);
  // What() cuts the text here: 17 for "cannot write /a/b", just ahead of the ": " and the system's
  // reason.
  result._whatLength = what.size();
  return result;
}

FileResult WritableFile::WriteAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    FileValue<std::size_t> written = Write(bytes);
    if (!written) {
      // `bytes` has not moved, so the same span is tried again.
      if (written.Errno() == EINTR) continue;
      return written.Result();
    }
    // A write that takes nothing and names no reason would repeat for ever.
    if (written.Value() == 0)
      return FileResult::FromErrno(EIO, "cannot write " + Path() + " (nothing written)");
    // Of 10 bytes with 4 written, the next round gets the last 6. The min keeps subspan within its
    // bounds, which it requires, should a Write report more than it was given.
    bytes = bytes.subspan(std::min(written.Value(), bytes.size()));
  }
  return {};
}

std::atomic<FileSystem*>& FileSystem::Slot() {
  // NOTE: never destroyed, so that a worker task still writing while the process exits does not
  // call into a destroyed instance.
  static PosixFileSystem* const posix = new PosixFileSystem;
  static std::atomic<FileSystem*> current{posix};
  return current;
}

FileSystem& FileSystem::Current() {
  // The acquire pairs with the release in ScopedFileSystem, so a thread that sees the new pointer
  // also sees the object set up behind it.
  return *Slot().load(std::memory_order_acquire);
}

ScopedFileSystem::ScopedFileSystem(FileSystem& fileSystem)
    : _previous(FileSystem::Slot().exchange(&fileSystem, std::memory_order_acq_rel)) {}

ScopedFileSystem::~ScopedFileSystem() {
  // Restores what this scope found, so nested scopes must end in reverse order. The installed
  // object is not owned and has to outlive the scope.
  FileSystem::Slot().store(_previous, std::memory_order_release);
}

std::string FileSystem::TemporaryPathFor(const std::string& path) {
  static std::atomic<std::uint64_t> counter{0};
  const std::filesystem::path target(path);
  // For "/data/m", process 12 and count 3 this gives "/data/.m.tmp-12-3". The atomic increment
  // gives concurrent threads different numbers, and staying in the target's folder keeps the later
  // rename within one folder.
  const std::string name = "." + target.filename().string() + std::string(kTemporaryMarker) +
                           std::to_string(::getpid()) + "-" + std::to_string(++counter);
  return (target.parent_path() / name).string();
}

std::string FileSystem::StagedPathFor(const std::string& path) {
  return path + std::string(kStagedSuffix);
}

std::optional<FileSystem::TemporaryName> FileSystem::ParseTemporaryName(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  if (name.front() == '.') {
    // Searching from the end keeps a target that itself contains the marker whole:
    // ".a.tmp-1-2.tmp-3-4" yields "a.tmp-1-2" and PID 3. A marker position above 1 means at least
    // one character of NAME follows the dot. A hidden name that fails here still goes on to the
    // other two forms, so ".m@temp@" yields ".m".
    const std::size_t marker = name.rfind(kTemporaryMarker);
    if (marker != std::string_view::npos && marker > 1) {
      if (const auto pid = PidOfTail(name.substr(marker + kTemporaryMarker.size())))
        return TemporaryName{std::string(name.substr(1, marker - 1)), pid};
    }
  }
  if (name.size() > kStagedSuffix.size() && name.ends_with(kStagedSuffix))
    return TemporaryName{std::string(name.substr(0, name.size() - kStagedSuffix.size())), std::nullopt};
  // "m.w12-3" yields "m" and PID 12; a marker at position 0 would leave no target name.
  const std::size_t marker = name.rfind(kEarlierMarker);
  if (marker != std::string_view::npos && marker > 0) {
    if (const auto pid = PidOfTail(name.substr(marker + kEarlierMarker.size())))
      return TemporaryName{std::string(name.substr(0, marker)), pid};
  }
  return std::nullopt;
}

std::string FileSystem::FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

FileResult FileSystem::MakeFolders(const std::string& path, unsigned mode) {
  // "a/b/" names the folder "a/b".
  if (const std::size_t end = path.find_last_not_of('/'); end != std::string::npos && end + 1 < path.size())
    return MakeFolders(path.substr(0, end + 1), mode);
  // A failed Stat, whatever its errno, leads on to the creation, whose own result is then
  // reported.
  if (FileValue<FileInfo> info = Stat(path)) {
    if (info.Value().kind == FileKind::Folder) return {};
    return FileResult::FromErrno(ENOTDIR, "cannot create folder " + path);
  }
  const std::filesystem::path folder(path);
  const std::filesystem::path parent = folder.parent_path();
  // The parent of "/" is "/" itself, so the comparison ends the recursion there; the empty parent
  // of a bare name ends it for relative paths.
  if (!parent.empty() && parent != folder) {
    if (FileResult made = MakeFolders(parent.string(), mode); !made) return made;
  }
  FileResult made = MakeFolder(path, mode);
  // Made meanwhile by someone else: what counts is that a folder is there.
  if (!made && made.Errno() == EEXIST) {
    FileValue<FileInfo> info = Stat(path);
    if (info && info.Value().kind == FileKind::Folder) return {};
  }
  return made;
}

FileResult FileSystem::Complete(std::unique_ptr<WritableFile> file, const Fill& fill) {
  // Copied, because Path() refers to a string inside the file object, which is destroyed before
  // Remove needs the path.
  const std::string path = file->Path();
  FileResult result;
  try {
    result = fill(*file);
  } catch (...) {
    file.reset();
    (void)Remove(path);
    throw;
  }
  // Sync must come before Close, as it needs the open file, and a failed Close counts as a failed
  // write. Each step runs only if the one before succeeded.
  if (result) result = file->Sync();
  if (result) result = file->Close();
  if (!result) {
    // Destroying the object closes the file before its name is removed. The outcome of Remove is
    // dropped so that the caller gets the first failure.
    file.reset();
    (void)Remove(path);
  }
  return result;
}

FileResult FileSystem::WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes,
                                    unsigned mode) {
  FileValue<std::unique_ptr<WritableFile>> created = CreateNew(path, mode);
  // Nothing is removed here: after EEXIST the file at `path` is someone else's.
  if (!created) return created.Result();
  return Complete(std::move(created.Value()), [bytes](WritableFile& file) { return file.WriteAll(bytes); });
}

FileValue<std::unique_ptr<WritableFile>> FileSystem::CreateTemporaryFor(const std::string& path,
                                                                        unsigned mode) {
  for (int tries = 1;; ++tries) {
    FileValue<std::unique_ptr<WritableFile>> created = CreateNew(TemporaryPathFor(path), mode);
    // Only EEXIST is worth another name; other failures return at once, as does the hundredth
    // EEXIST.
    if (created || created.Errno() != EEXIST || tries == kNameTries) return created;
  }
}

FileValue<std::string> FileSystem::MakeTemporaryFolderFor(const std::string& path, unsigned mode) {
  for (int tries = 1;; ++tries) {
    std::string folder = TemporaryPathFor(path);
    FileResult made = MakeFolder(folder, mode);
    if (made) return folder;
    if (made.Errno() != EEXIST || tries == kNameTries) return made;
  }
}

FileResult FileSystem::Replace(const std::string& from, const std::string& to) {
  if (FileResult renamed = Rename(from, to); !renamed) return renamed;
  (void)SyncFolder(FolderOf(to));
  return {};
}

FileValue<std::string> FileSystem::WriteTemporaryFor(const std::string& path, const Fill& fill,
                                                     unsigned mode) {
  FileValue<std::unique_ptr<WritableFile>> created = CreateTemporaryFor(path, mode);
  if (!created) return created.Result();
  // Taken before the move, since Complete consumes the file object.
  std::string temp = created.Value()->Path();
  if (FileResult written = Complete(std::move(created.Value()), fill); !written) return written;
  return temp;
}

FileResult FileSystem::WriteAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                                       unsigned mode) {
  return WriteAtomically(
      path, [bytes](WritableFile& file) { return file.WriteAll(bytes); }, mode);
}

FileResult FileSystem::WriteAtomically(const std::string& path, const Fill& fill, unsigned mode) {
  const FileValue<std::string> temp = WriteTemporaryFor(path, fill, mode);
  if (!temp) return temp.Result();
  const FileResult replaced = Replace(temp.Value(), path);
  // Replace fails only when the rename did, so the temporary file still has its own name; after a
  // success that name is gone.
  if (!replaced) (void)Remove(temp.Value());
  return replaced;
}

}  // namespace player
