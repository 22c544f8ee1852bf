/*
 * Reads files whole and replaces files and folders through a staging copy, so that a failed run
 * leaves the target as it was where possible. StagedFile and StagedFolder share one life cycle:
 * the constructor prepares the staging path, Commit moves it into place, and the destructor
 * deletes it unless _done is set. Commit returns false when the target already holds the same
 * content, and then leaves it untouched. CreatedFolders does the matching job for parent folders,
 * recording what it made so that it can be undone.
 */
#include "PackFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "PackError.h"
#include "player/FileSystem.h"

namespace hybrid_pack {

namespace {

player::FileSystem& Files() {
  return player::FileSystem::Current();
}

bool SameContent(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  // The link itself is examined, not what it points to, so a symbolic link to identical bytes does
  // not count as the same content.
  if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
  // Comparing sizes first avoids reading a file that cannot match.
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

// Compares kinds, names and bytes, but not permissions or times. Two missing paths, or two
// symbolic links, are of the same kind yet give false, since only regular files and folders are
// compared further.
bool TreesEqualOrThrow(const fs::path& a, const fs::path& b) {
  const auto kindA = fs::symlink_status(a).type();
  const auto kindB = fs::symlink_status(b).type();
  if (kindA != kindB) return false;
  if (kindA == fs::file_type::regular) {
    if (fs::file_size(a) != fs::file_size(b)) return false;
    return ReadWholeFile(a) == ReadWholeFile(b);
  }
  if (kindA != fs::file_type::directory) return false;
  // Directory iteration has no fixed order, so Names sorts; otherwise equal folders could give
  // differing lists.
  const auto names = Names(a);
  if (names != Names(b)) return false;
  for (const auto& name : names)
    if (!TreesEqualOrThrow(a / name, b / name)) return false;
  return true;
}

}  // namespace

Bytes ReadWholeFile(const fs::path& path) {
  player::FileValue<Bytes> bytes = Files().ReadWhole(path.string());
  if (!bytes) throw PackError(bytes.Error());
  return std::move(bytes.Value());
}

void WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  if (const player::FileResult written = Files().WriteAtomically(path.string(), bytes, 0644); !written)
    throw PackError(written.Error());
}

bool WriteFileReplacing(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // Checking before staging means an unchanged file causes no write at all, not even of a
  // temporary.
  if (SameContent(path, bytes)) return false;
  StagedFile file(path, bytes);
  return file.Commit();
}

void CheckReplaceableFile(const fs::path& target) {
  struct stat st {};
  // A failing lstat passes, which is the normal case of a target that does not exist yet. Other
  // problems with the path are left to the write that follows.
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw PackError("cannot write " + target.string() + ": it exists and is not a regular file");
}

StagedFile::StagedFile(fs::path target, std::span<const std::uint8_t> bytes) : _target(std::move(target)) {
  // Refusing the target before staging matters because a constructor that throws gets no
  // destructor call, so nothing would remove the temporary file.
  CheckReplaceableFile(_target);
  const player::FileValue<std::string> staging = Files().WriteTemporaryFor(
      _target.string(), [bytes](player::WritableFile& file) { return file.WriteAll(bytes); }, 0644);
  if (!staging) throw PackError(staging.Error());
  _staging = staging.Value();
}

StagedFile::~StagedFile() {
  // This also runs after a Commit that threw, because _done is set only once the staging file has
  // been moved or removed.
  if (!_done) (void)Files().Remove(_staging.string());
}

bool StagedFile::Commit() {
  if (TreesEqual(_staging, _target)) {
    (void)Files().Remove(_staging.string());
    _done = true;
    return false;
  }
  if (const player::FileResult replaced = Files().Replace(_staging.string(), _target.string()); !replaced)
    throw PackError(replaced.Error());
  _done = true;
  return true;
}

bool TreesEqual(const fs::path& a, const fs::path& b) {
  // A failure to read counts as a difference. The callers then go on to replace the target, and a
  // real problem shows up there with its own message.
  try {
    return TreesEqualOrThrow(a, b);
  } catch (const fs::filesystem_error&) {
    return false;
  } catch (const PackError&) {
    return false;
  }
}

CreatedFolders::~CreatedFolders() {
  // Reverse order of creation removes inner folders before the ones that hold them. Failures are
  // ignored, as a destructor has no way to report them.
  for (auto it = _created.rbegin(); it != _created.rend(); ++it) (void)Files().Remove(it->string());
}

// Walks up from the path to the nearest existing folder, then creates downwards. If /a exists,
// /a/b/c collects /a/b/c and /a/b, and the reversed loop makes /a/b first.
void CreatedFolders::Ensure(const fs::path& path) {
  std::vector<fs::path> missing;
  fs::path at = path.lexically_normal();
  while (!at.empty()) {
    const player::FileValue<player::FileInfo> info = Files().Stat(at.string());
    if (info) {
      if (info.Value().kind != player::FileKind::Folder)
        throw PackError("cannot create folder " + path.string() + ": " + at.string() + " is not a folder");
      break;
    }
    // ENOTDIR: a file further up is in the way; walking on finds and names it.
    if (info.Errno() != ENOENT && info.Errno() != ENOTDIR) throw PackError(info.Error());
    missing.push_back(at);
    const fs::path parent = at.parent_path();
    // The root is its own parent, so without this test the walk would not end there. A relative
    // path ends when its parent becomes empty.
    if (parent == at) break;
    at = parent;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (const player::FileResult made = Files().MakeFolder(it->string(), 0755); !made)
      throw PackError(made.Error());
    // Each folder is recorded as soon as it exists, so those made before a later failure are still
    // removed by the destructor.
    _created.push_back(*it);
  }
}

StagedFolder::StagedFolder(fs::path target) : _target(std::move(target)) {
  struct stat st {};
  // As lstat does not follow links, a symbolic link to a folder is refused too.
  if (::lstat(_target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    throw PackError("cannot write " + _target.string() + ": it exists and is not a folder");
  // Private until it is in place, as a folder made by mkdtemp would be.
  const player::FileValue<std::string> staging = Files().MakeTemporaryFolderFor(_target.string(), 0700);
  if (!staging) throw PackError(staging.Error());
  _staging = staging.Value();
}

StagedFolder::~StagedFolder() {
  if (_done) return;
  std::error_code ec;
  fs::remove_all(_staging, ec);
}

bool StagedFolder::Commit() {
  player::FileSystem& files = Files();
  const std::string parent = player::FileSystem::FolderOf(_target.string());
  std::error_code ec;
  if (fs::exists(fs::symlink_status(_target, ec))) {
    if (TreesEqual(_staging, _target)) {
      fs::remove_all(_staging, ec);
      _done = true;
      return false;
    }
    // Swap the two in one step, so that readers see the old tree or the new one, never neither.
    const player::FileResult exchanged = files.Exchange(_staging.string(), _target.string());
    if (!exchanged) {
      // These two codes are taken to mean that the swap is not supported. Any other error is
      // final, and the destructor then removes the staging folder.
      if (exchanged.Errno() != EINVAL && exchanged.Errno() != ENOSYS) throw PackError(exchanged.Error());
      // A file system without the swap: move the old tree aside first.
      const fs::path old = _staging.string() + ".old";
      // If this first move fails, the target is still in its place and nothing needs undoing.
      if (const player::FileResult aside = files.Rename(_target.string(), old.string()); !aside)
        throw PackError(aside.Error());
      // Between the two renames the target name does not exist. If the second one fails, the old
      // tree is moved back before the error is thrown.
      if (const player::FileResult moved = files.Rename(_staging.string(), _target.string()); !moved) {
        (void)files.Rename(old.string(), _target.string());
        throw PackError(moved.Error());
      }
      // From here the new tree is in place, so a failed sync or a leftover old tree does not turn
      // the commit into a failure.
      _done = true;
      (void)files.SyncFolder(parent);
      fs::remove_all(old, ec);
      return true;
    }
    // The staging name now holds the old tree.
    _done = true;
    (void)files.SyncFolder(parent);
    fs::remove_all(_staging, ec);
    return true;
  }
  // With no target to preserve, a single move is enough and no old tree is left to delete.
  if (const player::FileResult moved = files.Replace(_staging.string(), _target.string()); !moved)
    throw PackError(moved.Error());
  _done = true;
  return true;
}

}  // namespace hybrid_pack
