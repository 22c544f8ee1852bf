/*
 * Passes file operations on to the wrapped file system, but can make a chosen one fail or end the
 * process just before or after it. Every operation goes through Guard, which asks Enter to count
 * the call and match it against the rules, and only then performs it. Opened files are wrapped in
 * FaultyFile, so their writes, syncs and closes take the same path. Writes are also cut by a size
 * limit and by the disk space left. Rules, counters and limits share one mutex, which is not held
 * while the real operation runs.
 */
#include "player/FaultInjectingFileSystem.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace player {

namespace {

// Parse finds operations through this list, so a new one must be added here and in FileOpName to
// be recognised.
constexpr FileOp kOps[] = {FileOp::Create, FileOp::Write,      FileOp::Sync,
                           FileOp::Close,  FileOp::Rename,     FileOp::Exchange,
                           FileOp::Remove, FileOp::MakeFolder, FileOp::SyncFolder};

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The enumerator's value is the position in _calls, so it must stay within that array.
std::size_t Index(FileOp op) {
  return static_cast<std::size_t>(op);
}

}  // namespace

std::string_view FileOpName(FileOp op) {
  switch (op) {
    case FileOp::Create:
      return "create";
    case FileOp::Write:
      return "write";
    case FileOp::Sync:
      return "sync";
    case FileOp::Close:
      return "close";
    case FileOp::Rename:
      return "rename";
    case FileOp::Exchange:
      return "exchange";
    case FileOp::Remove:
      return "remove";
    case FileOp::MakeFolder:
      return "make-folder";
    case FileOp::SyncFolder:
      return "sync-folder";
  }
  return "?";
}

// Reads "before-rename:save.json#2" as: stop before the second rename whose path ends in
// "save.json". Without a suffix any path matches. An unknown prefix or operation gives none.
std::optional<FileStopPoint> FileStopPoint::Parse(std::string_view text) {
  FileStopPoint point;
  if (text.starts_with("after-")) {
    point.after = true;
    text.remove_prefix(6);
  } else if (text.starts_with("before-")) {
    point.after = false;
    text.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  // "#N" at the end (digits only) is the occurrence; the rest up to it is "OP" or "OP:SUFFIX".
  if (const std::size_t hash = text.rfind('#'); hash != std::string_view::npos) {
    const std::string_view digits = text.substr(hash + 1);
    // A "#" not followed by digits alone belongs to the suffix, so "after-write:a#b" keeps "a#b".
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), point.occurrence);
      // Rejects numbers too large for the field, and 0, since occurrences count from 1.
      if (parsed.ec != std::errc() || point.occurrence < 1) return std::nullopt;
      text = text.substr(0, hash);
    }
  }
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  // Splits at the first colon, so the suffix may contain more of them.
  if (colon != std::string_view::npos) point.pathSuffix = std::string(text.substr(colon + 1));
  const auto* op =
      std::find_if(std::begin(kOps), std::end(kOps), [name](FileOp o) { return FileOpName(o) == name; });
  if (op == std::end(kOps)) return std::nullopt;
  point.op = *op;
  return point;
}

std::string FileStopPoint::ToString() const {
  std::string text = after ? "after-" : "before-";
  text += FileOpName(op);
  if (!pathSuffix.empty()) text += ":" + pathSuffix;
  // A suffix with "#" always gets its number: "a#2" at occurrence 1 is written "a#2#1", as Parse
  // would otherwise read it as the second occurrence of "a".
  if (occurrence != 1 || pathSuffix.find('#') != std::string::npos) text += "#" + std::to_string(occurrence);
  return text;
}

template <typename Call>
auto FaultInjectingFileSystem::Guard(FileOp op, const std::string& what, std::string_view path,
                                     std::string_view otherPath, Call call) -> decltype(call()) {
  // Enter has released the mutex when it returns; the call below needs that, as a write takes it
  // again for its allowance.
  const Entry entry = Enter(op, what, path, otherPath);
  if (!entry.failure) return entry.failure;
  auto result = call();
  // The stop comes even if the operation itself failed.
  if (entry.stopAfter) Stop(*entry.stopAfter, path);
  return result;
}

// A file whose writes, syncs and close pass through the wrapper's rules.
class FaultInjectingFileSystem::FaultyFile final : public WritableFile {
 public:
  // The base is initialised first, so the path is read before inner is moved away. The file keeps
  // a reference to its file system, which must outlive it.
  FaultyFile(FaultInjectingFileSystem& owner, std::unique_ptr<WritableFile> inner)
      : WritableFile(inner->Path()), _owner(owner), _inner(std::move(inner)) {}

  FileValue<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
    return _owner.Guard(FileOp::Write, "cannot write " + Path(), Path(), {}, [&]() -> FileValue<std::size_t> {
      // The write may be shortened, and the caller gets the smaller count: 16 bytes wanted with a
      // limit of 4 and 10 left on the disk writes 4. Only with nothing left does a non-empty write
      // fail.
      const std::size_t allowed = _owner.WriteAllowance(bytes.size());
      if (allowed == 0 && !bytes.empty()) return FileResult::FromErrno(ENOSPC, "cannot write " + Path());
      FileValue<std::size_t> written = _inner->Write(bytes.first(allowed));
      // Charges what was really written, which can be less than allowed.
      if (written) _owner.Written(written.Value());
      return written;
    });
  }
  FileResult Sync() override {
    return _owner.Guard(FileOp::Sync, "cannot sync " + Path(), Path(), {}, [this] { return _inner->Sync(); });
  }
  FileResult Close() override {
    return _owner.Guard(FileOp::Close, "cannot close " + Path(), Path(), {},
                        [this] { return _inner->Close(); });
  }

 private:
  FaultInjectingFileSystem& _owner;
  std::unique_ptr<WritableFile> _inner;
};

// Counts only calls that match both the operation and the suffix. The rule fires once, on the nth
// of them.
void FaultInjectingFileSystem::FailNth(FileOp op, int n, int error, std::string pathSuffix) {
  MutexLock lock(_mutex);
  _rules.push_back(Rule{Action::Fail, op, std::move(pathSuffix), n, error, {}});
}

void FaultInjectingFileSystem::FillDiskAfter(std::uint64_t bytes) {
  MutexLock lock(_mutex);
  // With 0 every later non-empty write fails with ENOSPC.
  _diskLeft = bytes;
}

void FaultInjectingFileSystem::LimitWriteSize(std::size_t bytes) {
  MutexLock lock(_mutex);
  // 0 means no limit.
  _writeLimit = bytes;
}

void FaultInjectingFileSystem::StopAt(FileStopPoint point) {
  MutexLock lock(_mutex);
  // The text must be made before the suffix is moved out of point.
  const std::string text = point.ToString();
  _rules.push_back(Rule{point.after ? Action::StopAfter : Action::StopBefore, point.op,
                        std::move(point.pathSuffix), point.occurrence, 0, text});
}

int FaultInjectingFileSystem::Calls(FileOp op) const {
  MutexLock lock(_mutex);
  return _calls[Index(op)];
}

FaultInjectingFileSystem::Entry FaultInjectingFileSystem::Enter(FileOp op, std::string_view what,
                                                                std::string_view path,
                                                                std::string_view otherPath) {
  Entry entry;
  MutexLock lock(_mutex);
  // Counted before the rules are checked, so calls that are made to fail count too.
  ++_calls[Index(op)];
  for (Rule& rule : _rules) {
    // Once seen reaches nth the rule is spent.
    if (rule.op != op || rule.seen >= rule.nth) continue;
    // An exchange matches by either of its two paths; other operations pass an empty second path,
    // which is not compared.
    if (!EndsWith(path, rule.pathSuffix) && (otherPath.empty() || !EndsWith(otherPath, rule.pathSuffix)))
      continue;
    if (++rule.seen != rule.nth) continue;
    switch (rule.action) {
      case Action::Fail:
        // The first failing rule decides the error, but later rules still count this call and may
        // stop the process.
        if (entry.failure) entry.failure = FileResult::FromErrno(rule.error, what);
        break;
      case Action::StopBefore:
        // Stop ends the process, so control does not run on into the next case.
        Stop(rule.point, path);
      case Action::StopAfter:
        // Guard returns early on a failure, so a Fail rule hit by the same call keeps this stop
        // from happening.
        entry.stopAfter = rule.point;
        break;
    }
  }
  return entry;
}

void FaultInjectingFileSystem::Stop(std::string_view point, std::string_view path) {
  // The process ends as a crash would end it: no destructors, no flushed streams, no exit handlers.
  const std::string line = "file fault: stopped " + std::string(point) + " at " + std::string(path) + "\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(kStopStatus);
}

std::size_t FaultInjectingFileSystem::WriteAllowance(std::size_t wanted) {
  MutexLock lock(_mutex);
  if (_writeLimit != 0) wanted = std::min(wanted, _writeLimit);
  if (_diskLeft) wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, *_diskLeft));
  return wanted;
}

void FaultInjectingFileSystem::Written(std::size_t bytes) {
  MutexLock lock(_mutex);
  // The subtraction is capped, so the unsigned count ends at 0 instead of wrapping round.
  if (_diskLeft) *_diskLeft -= std::min<std::uint64_t>(*_diskLeft, bytes);
}

FileValue<std::unique_ptr<WritableFile>> FaultInjectingFileSystem::Wrap(
    FileValue<std::unique_ptr<WritableFile>> opened) {
  // A failed open is handed back with its error; there is no file to wrap.
  if (!opened) return opened;
  return std::unique_ptr<WritableFile>(std::make_unique<FaultyFile>(*this, std::move(opened.Value())));
}

FileValue<std::unique_ptr<WritableFile>> FaultInjectingFileSystem::CreateNew(const std::string& path,
                                                                             unsigned mode) {
  return Guard(FileOp::Create, "cannot create " + path, path, {},
               [&] { return Wrap(FileSystemWrapper::CreateNew(path, mode)); });
}

FileValue<std::unique_ptr<WritableFile>> FaultInjectingFileSystem::OpenForAppend(const std::string& path,
                                                                                 unsigned mode) {
  // Counted as Create, so one rule or counter covers both this and CreateNew.
  return Guard(FileOp::Create, "cannot open for appending " + path, path, {},
               [&] { return Wrap(FileSystemWrapper::OpenForAppend(path, mode)); });
}

FileResult FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  // Only the target path is matched, so a rule naming the source does not fire.
  return Guard(FileOp::Rename, "cannot rename " + from + " to " + to, to, {},
               [&] { return FileSystemWrapper::Rename(from, to); });
}

FileResult FaultInjectingFileSystem::Exchange(const std::string& a, const std::string& b) {
  return Guard(FileOp::Exchange, "cannot exchange " + a + " and " + b, a, b,
               [&] { return FileSystemWrapper::Exchange(a, b); });
}

FileResult FaultInjectingFileSystem::Remove(const std::string& path) {
  return Guard(FileOp::Remove, "cannot remove " + path, path, {},
               [&] { return FileSystemWrapper::Remove(path); });
}

FileResult FaultInjectingFileSystem::MakeFolder(const std::string& path, unsigned mode) {
  return Guard(FileOp::MakeFolder, "cannot create folder " + path, path, {},
               [&] { return FileSystemWrapper::MakeFolder(path, mode); });
}

FileResult FaultInjectingFileSystem::SyncFolder(const std::string& path) {
  return Guard(FileOp::SyncFolder, "cannot sync folder " + path, path, {},
               [&] { return FileSystemWrapper::SyncFolder(path); });
}

}  // namespace player
