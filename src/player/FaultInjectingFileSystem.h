#pragma once
// A file system wrapper for tests that makes chosen calls go wrong: the Nth write, sync, rename,
// folder creation (or any other primitive) fails with a chosen errno; the disk fills up after K
// more bytes (the write that reaches the limit is cut short, later ones fail with ENOSPC); writes
// come back short; or the process stops dead (_exit with kStopStatus) before or after a chosen
// call, to show what a crash at that point leaves on disk. Everything else reaches the target.
//
// It lives in the player layer, not in the tests' support library, so that a test build of the
// desktop player can arm it from its command line (tools/hybrid-player/tests) without linking the
// test framework; nothing in the shipped programs arms it.
//
// A call matches a rule when it is of the rule's kind and its path ends with the rule's suffix
// (an empty suffix matches every path). The path of a write, sync or close is that of its file;
// of a rename its target; an exchange matches on either path. Rules count their matching calls
// from the moment they are set. Any thread; rules are set before the code under test runs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/FileSystemWrapper.h"
#include "player/Mutex.h"

namespace player {

enum class FileOp { Create, Write, Sync, Close, Rename, Exchange, Remove, MakeFolder, SyncFolder };
inline constexpr std::size_t kFileOpCount = 9;

// "create" (also an open for appending), "write", "sync", "close", "rename", "exchange",
// "remove", "make-folder", "sync-folder".
std::string_view FileOpName(FileOp op);

// Where a process is stopped: before or after the `occurrence`th matching call.
struct FileStopPoint {
  bool after = true;
  FileOp op = FileOp::Rename;
  std::string pathSuffix;
  int occurrence = 1;

  // "after-rename:/__orvm#2" (the second rename onto a path ending in "/__orvm"), "before-write",
  // "after-sync-folder#3"; none for a text of another shape.
  static std::optional<FileStopPoint> Parse(std::string_view text);
  std::string ToString() const;
};

class FaultInjectingFileSystem final : public FileSystemWrapper {
 public:
  // The exit status of a process stopped at a stop point.
  static constexpr int kStopStatus = 75;

  explicit FaultInjectingFileSystem(FileSystem& target) : FileSystemWrapper(target) {}

  // The `n`th matching call of `op` from now fails with `error` without reaching the target (a
  // failed write writes nothing). EINTR makes a write that WriteAll repeats.
  void FailNth(FileOp op, int n, int error, std::string pathSuffix = "");
  // From now on, writes store `bytes` more bytes in all, then the disk is full.
  void FillDiskAfter(std::uint64_t bytes);
  // Every write stores at most `bytes` (0: no limit), as a pipe or a signal can make it.
  void LimitWriteSize(std::size_t bytes);
  // The process ends at `point`: a line on standard error names it, then _exit(kStopStatus).
  void StopAt(FileStopPoint point);

  // The calls of `op` made through this wrapper, failed ones included.
  int Calls(FileOp op) const;

  FileValue<std::unique_ptr<WritableFile>> CreateNew(const std::string& path, unsigned mode) override;
  FileValue<std::unique_ptr<WritableFile>> OpenForAppend(const std::string& path, unsigned mode) override;
  FileResult Rename(const std::string& from, const std::string& to) override;
  FileResult Exchange(const std::string& a, const std::string& b) override;
  FileResult Remove(const std::string& path) override;
  FileResult MakeFolder(const std::string& path, unsigned mode) override;
  FileResult SyncFolder(const std::string& path) override;

 private:
  class FaultyFile;

  enum class Action { Fail, StopBefore, StopAfter };
  struct Rule {
    Action action;
    FileOp op;
    std::string pathSuffix;
    int nth;
    int error = 0;      // Fail
    std::string point;  // StopBefore, StopAfter: the text of the point
    int seen = 0;
  };
  // What Enter decided for one call.
  struct Entry {
    FileResult failure;                    // a failure to return instead of making the call
    std::optional<std::string> stopAfter;  // the point to stop at once the call returns
  };

  // Runs `call` (one primitive on `path`, and `otherPath` for an exchange) under the rules: counts
  // it, stops before it, returns an injected failure (with `what` as the text, worded as the real
  // call words it) instead of making it, or stops after it.
  template <typename Call>
  auto Guard(FileOp op, const std::string& what, std::string_view path, std::string_view otherPath, Call call)
      -> decltype(call());
  Entry Enter(FileOp op, std::string_view what, std::string_view path, std::string_view otherPath);
  [[noreturn]] static void Stop(std::string_view point, std::string_view path);
  // The bytes the next write may store: all, fewer (a short write or the end of the free space),
  // or none at all (the disk is full).
  std::size_t WriteAllowance(std::size_t wanted);
  void Written(std::size_t bytes);
  FileValue<std::unique_ptr<WritableFile>> Wrap(FileValue<std::unique_ptr<WritableFile>> opened);

  mutable Mutex _mutex;
  std::vector<Rule> _rules GUARDED_BY(_mutex);
  std::array<int, kFileOpCount> _calls GUARDED_BY(_mutex){};
  std::optional<std::uint64_t> _diskLeft GUARDED_BY(_mutex);
  std::size_t _writeLimit GUARDED_BY(_mutex) = 0;
};

}  // namespace player
