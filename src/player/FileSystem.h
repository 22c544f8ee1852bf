#pragma once
// The file system behind every file the system writes: the persistent data folder, the stored
// settings, bundles, patches, identity files and the tools' outputs. One abstract interface with a
// real POSIX implementation (PosixFileSystem.h), a forwarding base for wrappers
// (FileSystemWrapper.h) and a fault-injecting wrapper for tests (FaultInjectingFileSystem.h).
// Callers reach the process-wide instance through FileSystem::Current(); a test puts its own in
// place with ScopedFileSystem for the length of a scope.
//
// No call throws (short of std::bad_alloc): each one returns a FileResult (or FileValue<T>) that carries the
// errno and a text naming the call and the path. The virtual calls are the primitives, each close to one
// system call, so that a wrapper can fail exactly one of them; the composed calls below them
// (WriteAtomically and the rest) are built only on the primitives, so a wrapper's faults reach
// them too.
//
// What WriteAtomically guarantees: the target holds either its old bytes or all of the new ones,
// never a mix, also when the process stops at any point. The bytes go to a unique temporary file
// beside the target (TemporaryPathFor), written in a loop that carries on after short writes and
// EINTR, flushed with fsync, closed, and renamed over the target; then the folder is flushed so
// that the rename itself survives a power cut. A failure before the rename removes the temporary
// file and leaves the target untouched; a process stopped before the rename may leave the
// temporary file behind (its hidden name ".NAME.tmp-*" marks it as one).
//
// Threads: FileSystem implementations are safe to call from any thread at once (the data writer
// writes on worker tasks). Current() may be read on any thread; replace it (ScopedFileSystem) only
// while no other thread uses files, as tests do around the code they run.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "player/FileResult.h"

namespace player {

// The bytes of a text, for writing it to a file.
inline std::span<const std::uint8_t> TextBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A file open for writing. One thread at a time.
class WritableFile {
 public:
  // Closes a file that is still open, ignoring failures (call Close() to see them).
  virtual ~WritableFile() = default;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;

  const std::string& Path() const { return _path; }

  // One write: some of `bytes` (perhaps fewer than given), or the failure (EINTR included).
  virtual FileValue<std::size_t> Write(std::span<const std::uint8_t> bytes) = 0;
  // Flushes what was written to the device (fsync).
  virtual FileResult Sync() = 0;
  // Closes the file; later calls fail with EBADF.
  virtual FileResult Close() = 0;

  // Writes all of `bytes`, writing on after a short write and after EINTR.
  FileResult WriteAll(std::span<const std::uint8_t> bytes);

 protected:
  explicit WritableFile(std::string path) : _path(std::move(path)) {}

 private:
  std::string _path;
};

enum class FileKind { File, Folder, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
};

class FileSystem {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Writes a new file's content (for WriteAtomically); a failure it returns ends the write.
  using Fill = std::function<FileResult(WritableFile&)>;

  virtual ~FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // The process-wide instance: a PosixFileSystem unless a ScopedFileSystem put another in place.
  static FileSystem& Current();

  // ---- primitives ----

  // Creates `path`, which must not exist (O_EXCL), for writing; `mode` as for open(2), so the
  // umask applies.
  virtual FileValue<std::unique_ptr<WritableFile>> CreateNew(const std::string& path, unsigned mode) = 0;
  // Opens `path` for appending, creating it with `mode` when missing.
  virtual FileValue<std::unique_ptr<WritableFile>> OpenForAppend(const std::string& path, unsigned mode) = 0;
  // The whole content, read to the end (also of files whose size is not known in advance).
  virtual FileValue<Bytes> ReadWhole(const std::string& path) = 0;
  // Up to `length` bytes from `offset`; fewer at the end of the file.
  virtual FileValue<Bytes> ReadRange(const std::string& path, std::uint64_t offset, std::size_t length) = 0;
  // What is at `path`, following symbolic links; ENOENT when nothing is.
  virtual FileValue<FileInfo> Stat(const std::string& path) = 0;
  // What is at `path` itself: a symbolic link is not followed and counts as FileKind::Other.
  virtual FileValue<FileInfo> StatEntry(const std::string& path) = 0;
  // The names in a folder, sorted, without "." and "..".
  virtual FileValue<std::vector<std::string>> ListFolder(const std::string& path) = 0;
  // rename(2): replaces an existing file at `to` in one step.
  virtual FileResult Rename(const std::string& from, const std::string& to) = 0;
  // Swaps the two entries, which must both exist, in one step. EINVAL or ENOSYS where the file
  // system cannot; the caller then falls back to renames.
  virtual FileResult Exchange(const std::string& a, const std::string& b) = 0;
  // Removes a file or an empty folder; ENOENT when nothing is there.
  virtual FileResult Remove(const std::string& path) = 0;
  // Creates one folder; EEXIST when something is there already.
  virtual FileResult MakeFolder(const std::string& path, unsigned mode) = 0;
  // Flushes a folder's entries (the renames and creations in it) to the device.
  virtual FileResult SyncFolder(const std::string& path) = 0;

  // ---- built on the primitives ----

  bool Exists(const std::string& path) { return Stat(path).Ok(); }
  // Creates `path` and its missing parents; a folder already there is success.
  FileResult MakeFolders(const std::string& path, unsigned mode = 0777);
  // CreateNew, WriteAll, Sync and Close; on a failure after the create the file is removed again.
  FileResult WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode = 0666);
  // See the header comment. `mode` applies to the new file (as for open(2)).
  FileResult WriteAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                             unsigned mode = 0666);
  // The same with the content written by `fill` (for content made piece by piece). When `fill`
  // throws, the temporary file is removed and the exception goes on to the caller.
  FileResult WriteAtomically(const std::string& path, const Fill& fill, unsigned mode = 0666);
  // Renames `from` over `to`, then flushes the folder of `to`. Once the rename is done the call
  // succeeds: a failed folder flush cannot be undone and is not reported.
  FileResult Replace(const std::string& from, const std::string& to);

  // A new, empty file beside `path` under a temporary name (TemporaryPathFor, asking for another
  // name while one is taken); its Path() is that name.
  FileValue<std::unique_ptr<WritableFile>> CreateTemporaryFor(const std::string& path, unsigned mode = 0666);
  // A complete file beside `path` under a temporary name, with the content `fill` writes, synced
  // and closed; the value is its name. For content checked before it is renamed into place
  // (Replace). On a failure nothing is left; what `fill` throws goes on to the caller.
  FileValue<std::string> WriteTemporaryFor(const std::string& path, const Fill& fill, unsigned mode = 0666);
  // The same for a folder; the value is its path.
  FileValue<std::string> MakeTemporaryFolderFor(const std::string& path, unsigned mode = 0777);

  // A name for a temporary file or folder beside `path`: ".NAME.tmp-PID-N" in the same folder, N
  // counting up within the process. Creating it can still fail with EEXIST (one left by an
  // earlier process of the same number); callers then ask again.
  static std::string TemporaryPathFor(const std::string& path);
  // The name beside `path` under which a file is put together and checked before it is renamed
  // into place in a step of its own (the package mover, the save of the local pair): path +
  // "@temp@".
  static std::string StagedPathFor(const std::string& path);

  // The three forms of temporary file names that our writers and movers give (or gave) to the
  // files they put beside a target, so that those a stopped process left behind can be told from
  // every other file: ".NAME.tmp-PID-N" (TemporaryPathFor), "NAME@temp@" (StagedPathFor), and
  // "NAME.wPID-N", which the writer of earlier releases used. Defined here, beside the functions
  // that make the names, so that the two cannot drift apart.
  struct TemporaryName {
    std::string target;            // NAME
    std::optional<long> ownerPid;  // PID, for the forms that carry one
  };
  // The parts of `name` (a bare file name, no folder) when it has one of those forms.
  static std::optional<TemporaryName> ParseTemporaryName(std::string_view name);

  // The folder part of `path` ("." for a bare name), for SyncFolder.
  static std::string FolderOf(const std::string& path);

 protected:
  FileSystem() = default;

 private:
  friend class ScopedFileSystem;
  static std::atomic<FileSystem*>& Slot();
  // Runs `fill` on the new `file`, syncs and closes it; on a failure (or a throw) removes it.
  FileResult Complete(std::unique_ptr<WritableFile> file, const Fill& fill);
};

// Puts `fileSystem` in place as FileSystem::Current() until the scope ends, then the one before.
// Main thread, while no other thread uses files; scopes nest.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fileSystem);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* _previous;
};

}  // namespace player
