#pragma once
// File primitives of hybrid-pack. Every failure is a PackError naming the path and the reason.
//
// Outputs are never written in place: a folder is built under a hidden temporary name beside its
// target (StagedFolder) and moved over the target in one step once it is complete and verified; a
// single file is written beside its target and renamed over it (WriteFileReplacing). An output
// whose new content equals what is already there is left untouched, so a repeated build changes
// nothing. Every file is written through player::FileSystem::Current() (the rule of
// FileSystem::WriteAtomically: synced, renamed into place, folder flushed). Any thread; distinct
// targets may be written at once.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace hybrid_pack {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadWholeFile(const fs::path& path);
// Creates or truncates `path` and writes `bytes` (for files inside a staged folder).
void WriteWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes);
// Writes `bytes` beside `path` and renames the result over it, unless `path` already holds
// exactly these bytes. Returns whether the file changed.
bool WriteFileReplacing(const fs::path& path, std::span<const std::uint8_t> bytes);

// Throws PackError unless `target` is absent or a regular file (not a symbolic link, a device or
// a folder): outputs are renamed over their target, which would replace whatever is there.
void CheckReplaceableFile(const fs::path& target);

// A file under construction for `target`: written at once under a hidden temporary name beside
// it, renamed over the target by Commit(), removed when dropped without Commit().
class StagedFile {
 public:
  StagedFile(fs::path target, std::span<const std::uint8_t> bytes);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const fs::path& Path() const { return _staging; }
  // Returns false, and removes the staged file, when the target already holds the same bytes.
  bool Commit();

 private:
  fs::path _target;
  fs::path _staging;
  bool _done = false;
};

// Whether the two trees hold the same folders and the same regular files with the same bytes.
bool TreesEqual(const fs::path& a, const fs::path& b);

// Folders created on the way to an output, removed again (when still empty) unless Keep() is
// called, so that a failed run leaves no empty folders behind either.
class CreatedFolders {
 public:
  CreatedFolders() = default;
  ~CreatedFolders();
  CreatedFolders(const CreatedFolders&) = delete;
  CreatedFolders& operator=(const CreatedFolders&) = delete;

  // Creates `path` and its missing parents.
  void Ensure(const fs::path& path);
  void Keep() { _created.clear(); }

 private:
  std::vector<fs::path> _created;  // outermost first
};

// A folder under construction for `target`: a hidden temporary folder beside it. Commit() moves
// it over the target in one step (an existing target is swapped out and removed); dropped
// without Commit() it is removed with everything in it. The parent of `target` must exist.
class StagedFolder {
 public:
  explicit StagedFolder(fs::path target);
  ~StagedFolder();
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;

  const fs::path& Path() const { return _staging; }
  const fs::path& Target() const { return _target; }
  // Returns false, and removes the staged folder, when the target already holds the same tree.
  bool Commit();

 private:
  fs::path _target;
  fs::path _staging;
  bool _done = false;
};

}  // namespace hybrid_pack
