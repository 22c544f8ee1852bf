/*
 * Keeps a download's bytes in a file behind a one-line header and finds them again later. Look
 * reads the header and works out how many data bytes follow it; Begin writes a new header, Open
 * continues the file as it is, and Append needs one of these two first. _headerBytes, set by Look
 * and Begin but not by Open, is the offset where ReadKept starts, so one of them must have run on
 * the same object. Prune works on the folder alone, without an object.
 */
#include "data/operators/PartialDataFile.h"

#include <cerrno>
#include <string_view>

#include "player/EngineLog.h"

namespace OrvelHybrid {

namespace {

constexpr std::string_view kHeader = "HYBRID-PARTIAL 1 ";
constexpr std::string_view kSuffix = ".part";
// The header's line is read with this many bytes at most; a longer ETag is not kept.
constexpr std::size_t kMaxHeaderBytes = 512;
constexpr std::size_t kHashTextSize = 32;

// The header start takes 17 bytes, so an ETag of up to 493 is kept and the line is at most 511
// bytes, which lets Look find the line feed within its 512. An ETag with a line break would end
// the line early, so it is replaced by "-" too.
std::string HeaderFor(const std::string& etag) {
  const bool keep = !etag.empty() && etag.size() < kMaxHeaderBytes - kHeader.size() - 1 &&
                    etag.find_first_of("\r\n") == std::string::npos;
  return std::string(kHeader) + (keep ? etag : "-") + "\n";
}

bool IsHashText(std::string_view text) {
  if (text.size() != kHashTextSize) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

std::string PartialDataFile::PathFor(const std::string& dataPath, const std::string& hashOut) {
  return dataPath + "." + hashOut + std::string(kSuffix);
}

int PartialDataFile::Prune(const std::string& dataPath, const std::optional<std::string>& keepHash) {
  player::FileSystem& files = player::FileSystem::Current();
  const std::string folder = player::FileSystem::FolderOf(dataPath);
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name. The added dot keeps out
  // files whose names merely begin with this one.
  const std::string base = dataPath.substr(dataPath.find_last_of('/') + 1) + ".";
  const player::FileValue<std::vector<std::string>> names = files.ListFolder(folder);
  if (!names) return 0;
  int removed = 0;
  for (const std::string& name : names.Value()) {
    // The exact length leaves room for 32 hash characters and nothing else: for "data.bin" that is
    // 9 + 32 + 5 = 46. It also makes the substr below stay in range.
    if (name.size() != base.size() + kHashTextSize + kSuffix.size() ||
        name.compare(0, base.size(), base) != 0 || !name.ends_with(kSuffix))
      continue;
    const std::string_view hash = std::string_view(name).substr(base.size(), kHashTextSize);
    if (!IsHashText(hash) || (keepHash && hash == *keepHash)) continue;
    const std::string path = folder + "/" + name;
    // A folder or other entry that happens to have such a name is left alone.
    const player::FileValue<player::FileInfo> info = files.StatEntry(path);
    if (!info || info.Value().kind != player::FileKind::File) continue;
    if (files.Remove(path)) {
      player::EngineLog::Info("removed the partial download " + path + " (" +
                              std::to_string(info.Value().size) +
                              " bytes): the data it was for is no longer the latest");
      ++removed;
    }
  }
  return removed;
}

PartialDataFile::Kept PartialDataFile::Look() {
  Kept kept;
  player::FileSystem& files = player::FileSystem::Current();
  const player::FileValue<player::FileInfo> info = files.StatEntry(_path);
  if (!info) {
    // A missing file is the normal case of nothing kept, so only other errors become a problem.
    if (info.Errno() != ENOENT) kept.problem = info.Error();
    return kept;
  }
  kept.exists = true;
  if (info.Value().kind != player::FileKind::File) {
    kept.problem = "the partial download " + _path + " is not a file";
    return kept;
  }
  const player::FileValue<player::FileSystem::Bytes> head = files.ReadRange(_path, 0, kMaxHeaderBytes);
  if (!head) {
    kept.problem = head.Error();
    return kept;
  }
  const std::string_view text(reinterpret_cast<const char*>(head.Value().data()), head.Value().size());
  const std::size_t end = text.find('\n');
  if (!text.starts_with(kHeader) || end == std::string_view::npos) {
    kept.problem = "the partial download " + _path + " does not begin with its header";
    return kept;
  }
  const std::string_view etag = text.substr(kHeader.size(), end - kHeader.size());
  kept.etag = etag == "-" ? std::string() : std::string(etag);
  _headerBytes = end + 1;
  // A header with "-" takes 19 bytes, so a file of 1019 bytes holds 1000 of data. The offset is
  // stored first because ReadKept needs it as well.
  kept.bytes = info.Value().size - _headerBytes;
  return kept;
}

// The old file goes first, so bytes of an earlier download never follow the new header. The header
// itself is written through Append, which is why _file is set before it.
player::FileResult PartialDataFile::Begin(const std::string& etag) {
  _file.reset();
  player::FileSystem& files = player::FileSystem::Current();
  if (const player::FileResult removed = Remove(); !removed) return removed;
  player::FileValue<std::unique_ptr<player::WritableFile>> file = files.CreateNew(_path, 0600);
  if (!file) return file.Result();
  _file = std::move(file.Value());
  const std::string header = HeaderFor(etag);
  _headerBytes = header.size();
  return Append(player::TextBytes(header));
}

player::FileResult PartialDataFile::Open() {
  _file.reset();
  player::FileValue<std::unique_ptr<player::WritableFile>> file =
      player::FileSystem::Current().OpenForAppend(_path, 0600);
  if (!file) return file.Result();
  _file = std::move(file.Value());
  return player::FileResult();
}

player::FileResult PartialDataFile::Append(std::span<const std::uint8_t> bytes) {
  if (!_file) return player::FileResult::FromErrno(EBADF, "cannot write " + _path);
  return _file->WriteAll(bytes);
}

player::FileResult PartialDataFile::Close() {
  if (!_file) return player::FileResult();
  // Moving the file out first leaves the object without one even when closing fails; a second
  // Close then succeeds and Append gives EBADF.
  std::unique_ptr<player::WritableFile> file = std::move(_file);
  return file->Close();
}

player::FileResult PartialDataFile::Remove() {
  _file.reset();
  const player::FileResult removed = player::FileSystem::Current().Remove(_path);
  if (!removed && removed.Errno() == ENOENT) return player::FileResult();
  return removed;
}

player::FileValue<player::FileSystem::Bytes> PartialDataFile::ReadKept(std::uint64_t length) const {
  return player::FileSystem::Current().ReadRange(_path, _headerBytes, static_cast<std::size_t>(length));
}

}  // namespace OrvelHybrid
