// The POSIX file system: its calls on real files, the errno text of a failure, folders made with
// their parents, the atomic write's replace, and the process-wide instance a test can replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "player/FileSystem.h"
#include "player/FileSystemWrapper.h"
#include "player/PosixFileSystem.h"
#include "support/TempFolder.h"

using namespace player;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes BytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string TextOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Each test gets a fresh folder and its own PosixFileSystem, so a test can compare a folder
// listing exactly: an entry not named in the expectation was left there by the calls under test.
struct FileSystemTest : ::testing::Test {
  testsupport::TempFolder folder;
  PosixFileSystem files;

  // Only joins the path and creates nothing, so it also serves for paths that must not exist, such
  // as "missing" or "none/x".
  std::string At(const std::string& relative) const { return (folder.Path() / relative).string(); }
};

TEST_F(FileSystemTest, ReadsWholeFilesAndRanges) {
  const std::string path = folder.Write("f", "0123456789").string();
  EXPECT_EQ(TextOf(files.ReadWhole(path).Value()), "0123456789");
  EXPECT_EQ(TextOf(files.ReadRange(path, 3, 4).Value()), "3456");
  // A range that crosses the end is cut, not refused: from offset 8 of 10 bytes only "89" is left
  // of the 100 asked for.
  EXPECT_EQ(TextOf(files.ReadRange(path, 8, 100).Value()), "89");
  // An offset past the end is a success with no bytes, as is reading an empty file whole.
  EXPECT_TRUE(files.ReadRange(path, 50, 4).Value().empty());
  EXPECT_TRUE(files.ReadWhole(folder.Write("empty", "").string()).Value().empty());

  // A file larger than one read, whose last read ends exactly at the end.
  Bytes big(std::size_t{3} << 16);
  // The cast keeps the value modulo 256, so index 37 holds 259 - 256 = 3. As 7 is odd, all 256
  // byte values occur before the pattern repeats, and a piece put back a few bytes off shows up as
  // a mismatch.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(files.WriteNewFile(At("big"), big));
  EXPECT_EQ(files.ReadWhole(At("big")).Value(), big);
}

// Every failure carries its errno and a text with the call, the path and the system's reason.
TEST_F(FileSystemTest, FailuresCarryTheErrnoAndItsText) {
  const std::string missing = At("missing");
  const std::string file = folder.Write("file", "x").string();
  struct Case {
    const char* name;
    // The plain outcome without a value. Calls that return content, a file or a listing are
    // reduced to it with Result(), so that one table can hold all of them.
    FileResult result;
    int error;
    std::string text;
  };
  // The calls run here, in the order of the rows, while the table is being filled; the loop below
  // only inspects stored results. Both the create and the rename name the existing file as their
  // destination, which is why its content is checked at the end.
  const Case cases[] = {
      {"read a missing file", files.ReadWhole(missing).Result(), ENOENT, "cannot read " + missing},
      {"read a folder", files.ReadWhole(folder.Path().string()).Result(), EISDIR, "cannot read "},
      {"create over a file", files.CreateNew(file, 0666).Result(), EEXIST, "cannot create " + file},
      {"rename a missing file", files.Rename(missing, file), ENOENT,
       "cannot rename " + missing + " to " + file},
      {"remove a missing file", files.Remove(missing), ENOENT, "cannot remove " + missing},
      {"folder inside a file", files.MakeFolder(file + "/sub", 0777), ENOTDIR,
       "cannot create folder " + file},
      {"list a file", files.ListFolder(file).Result(), ENOTDIR, "cannot list " + file},
      {"look up a missing path", files.Stat(missing).Result(), ENOENT, "cannot look up " + missing},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result.Ok()) << c.name;
    EXPECT_EQ(c.result.Errno(), c.error) << c.name;
    // rfind with position 0 can only match at the start, so this is a "begins with" test. The row
    // for a folder inside a file gives only the file's path, which is a prefix of the full path
    // ending in "/sub".
    EXPECT_EQ(c.result.Error().rfind(c.text, 0), 0u) << c.name << ": " << c.result.Error();
    EXPECT_NE(c.result.Error().find(std::strerror(c.error)), std::string::npos)
        << c.name << ": " << c.result.Error();
  }
  // Neither the refused create nor the rename with no source may have truncated or replaced the
  // file that was there.
  EXPECT_EQ(TextOf(files.ReadWhole(file).Value()), "x");
}

TEST_F(FileSystemTest, MakesFoldersWithTheirParents) {
  ASSERT_TRUE(files.MakeFolders(At("a/b/c")));
  EXPECT_EQ(files.Stat(At("a/b/c")).Value().kind, FileKind::Folder);
  EXPECT_TRUE(files.MakeFolders(At("a/b"))) << "a folder already there is success";
  // A trailing slash must not count as one more level: the listing of "x" holds just "y".
  ASSERT_TRUE(files.MakeFolders(At("x/y/")));
  EXPECT_EQ(files.ListFolder(At("x")).Value(), std::vector<std::string>{"y"});
  folder.Write("plain", "x");
  // A parent that is a regular file stops the walk, and its errno reaches the caller.
  const FileResult blocked = files.MakeFolders(At("plain/sub"));
  EXPECT_EQ(blocked.Errno(), ENOTDIR) << blocked.Error();
  // An existing path counts as success only when it is a folder; a regular file of that name gives
  // ENOTDIR.
  EXPECT_EQ(files.MakeFolders(At("plain")).Errno(), ENOTDIR);
}

TEST_F(FileSystemTest, ListsFoldersSortedAndSwapsEntries) {
  // Written in reverse order, so the expected listing does not simply repeat the order of
  // creation.
  folder.Write("b", "B");
  folder.Write("a", "A");
  ASSERT_TRUE(files.MakeFolder(At("c"), 0777));
  EXPECT_EQ(files.ListFolder(folder.Path().string()).Value(), (std::vector<std::string>{"a", "b", "c"}));

  // Both names exist before and after the swap, and each ends up with the other's content.
  ASSERT_TRUE(files.Exchange(At("a"), At("b")));
  EXPECT_EQ(TextOf(files.ReadWhole(At("a")).Value()), "B");
  EXPECT_EQ(TextOf(files.ReadWhole(At("b")).Value()), "A");
  // A swap needs both entries; unlike a rename, it cannot move "a" to a name that is not there.
  EXPECT_EQ(files.Exchange(At("a"), At("missing")).Errno(), ENOENT);
}

TEST_F(FileSystemTest, AtomicWriteReplacesTheTargetAndLeavesNothingElse) {
  const std::string target = folder.Write("settings.json", "old and longer").string();
  // The old content has 14 bytes and the new one 3, so writing in place without truncating would
  // leave a tail of old text.
  ASSERT_TRUE(files.WriteAtomically(target, BytesOf("new"), 0600));
  EXPECT_EQ(TextOf(files.ReadWhole(target).Value()), "new");
  EXPECT_EQ(files.ListFolder(folder.Path().string()).Value(), std::vector<std::string>{"settings.json"});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask 077 picks the group and other permission bits. 0600 has none of them, and a umask can
  // only clear bits, so the check holds under any umask.
  EXPECT_EQ(st.st_mode & 077, 0u) << "the new file's mode";

  // Content made piece by piece; a fill that fails or throws leaves the old file and no temporary.
  ASSERT_TRUE(files.WriteAtomically(target, [](WritableFile& file) {
    FileResult first = file.WriteAll(BytesOf("in "));
    // A fill must hand back its first failure and stop there, otherwise a later successful piece
    // would hide it and an incomplete file would replace the target.
    return first ? file.WriteAll(BytesOf("pieces")) : first;
  }));
  EXPECT_EQ(TextOf(files.ReadWhole(target).Value()), "in pieces");
  // The fill may refuse for a reason of its own: its errno comes back unchanged although no system
  // call failed.
  const FileResult refused = files.WriteAtomically(
      target, [](WritableFile&) { return FileResult::FromErrno(EPROTO, "bad content"); });
  EXPECT_EQ(refused.Errno(), EPROTO);
  // The exception passes through to the caller, so the temporary file has to be cleaned up on that
  // path too; the listing below checks this for both the refusal and the throw.
  EXPECT_THROW(
      files.WriteAtomically(target, [](WritableFile&) -> FileResult { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_EQ(TextOf(files.ReadWhole(target).Value()), "in pieces");
  EXPECT_EQ(files.ListFolder(folder.Path().string()).Value(), std::vector<std::string>{"settings.json"});

  // No target folder: nothing is made.
  EXPECT_EQ(files.WriteAtomically(At("none/x"), BytesOf("x")).Errno(), ENOENT);
  // The atomic write does not create parent folders; a caller that needs them must call
  // MakeFolders first.
  EXPECT_FALSE(files.Exists(At("none")));
}

TEST_F(FileSystemTest, TemporaryNamesAreHiddenBesideTheTargetAndUnique) {
  const std::string first = FileSystem::TemporaryPathFor("/data/m");
  // The temporary file sits in the target's own folder because a rename replaces a file atomically
  // only within one file system.
  EXPECT_EQ(first.rfind("/data/.m.tmp-", 0), 0u) << first;
  // A second request for the same target gives another name, so two writes of one file do not
  // share a temporary.
  EXPECT_NE(FileSystem::TemporaryPathFor("/data/m"), first);
  EXPECT_EQ(FileSystem::FolderOf("/data/m"), "/data");
  // A bare name has no slash to cut at; its folder is the current one, not an empty path.
  EXPECT_EQ(FileSystem::FolderOf("m"), ".");
}

// The name rule knows what our writers and movers make (so the two cannot drift apart) and
// nothing else.
TEST_F(FileSystemTest, TemporaryNamesAreToldFromOtherNames) {
  const std::string made = fs::path(FileSystem::TemporaryPathFor("/data/hyb_cld")).filename().string();
  const auto parsed = FileSystem::ParseTemporaryName(made);
  ASSERT_TRUE(parsed) << made;
  EXPECT_EQ(parsed->target, "hyb_cld");
  // The name carries the process id of its maker, here this test's own.
  EXPECT_EQ(parsed->ownerPid, static_cast<long>(::getpid()));
  const std::string staged = fs::path(FileSystem::StagedPathFor("/data/hyb_cli")).filename().string();
  EXPECT_EQ(staged, "hyb_cli@temp@");

  // A row gives the name, then the target and process id to be read from it:
  // ".settings.json.tmp-4242-17" yields "settings.json" and 4242. A staged name has a target but
  // no process id, so the two are separate optionals.
  const struct {
    std::string name;
    std::optional<std::string> target;  // none: not a temporary name
    std::optional<long> pid;
  } cases[] = {
      {staged, "hyb_cli", std::nullopt},
      {".settings.json.tmp-4242-17", "settings.json", 4242},
      {".hyb_cli@temp@.tmp-9-1", "hyb_cli@temp@", 9},  // the writer's file of the mover's copy
      {"hyb_cld.w123-4", "hyb_cld", 123},              // the writer of earlier releases
      {"hyb_cld", std::nullopt, std::nullopt},
      {"@temp@", std::nullopt, std::nullopt},
      {".tmp-1-2", std::nullopt, std::nullopt},
      {".x.tmp-1-", std::nullopt, std::nullopt},
      {".x.tmp-a-2", std::nullopt, std::nullopt},
      {"x.tmp-1-2", std::nullopt, std::nullopt},  // not hidden: no writer of ours made it
      {"notes.w", std::nullopt, std::nullopt},
      {"photo.w12", std::nullopt, std::nullopt},
      {".w1-2", std::nullopt, std::nullopt},
      {"hyb_cld@temp@x", std::nullopt, std::nullopt},
      {"a/b@temp@", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = FileSystem::ParseTemporaryName(c.name);
    // Asserted before the value is used; for names that are not temporary there is nothing more to
    // compare.
    ASSERT_EQ(got.has_value(), c.target.has_value());
    if (!got) continue;
    EXPECT_EQ(got->target, *c.target);
    EXPECT_EQ(got->ownerPid, c.pid);
  }
}

TEST_F(FileSystemTest, StatEntryDoesNotFollowLinks) {
  const std::string file = folder.Write("target", "12345").string();
  fs::create_symlink(file, At("link"));
  EXPECT_EQ(files.Stat(At("link")).Value().kind, FileKind::File);
  // Stat reports the file behind the link, StatEntry the link itself, which is neither File nor
  // Folder.
  EXPECT_EQ(files.StatEntry(At("link")).Value().kind, FileKind::Other);
  EXPECT_EQ(files.StatEntry(file).Value().kind, FileKind::File);
  EXPECT_EQ(files.StatEntry(file).Value().size, 5u);
  EXPECT_EQ(files.StatEntry(folder.Path().string()).Value().kind, FileKind::Folder);
  EXPECT_EQ(files.StatEntry(At("missing")).Errno(), ENOENT);
}

// A wrapper that refuses every remove: enough to see which instance callers reach.
struct NoRemoves final : FileSystemWrapper {
  using FileSystemWrapper::FileSystemWrapper;
  // Fails without forwarding to the wrapped file system, so the file stays on disk.
  FileResult Remove(const std::string& path) override {
    return FileResult::FromErrno(EPERM, "cannot remove " + path);
  }
};

TEST_F(FileSystemTest, ScopedOverrideReplacesTheCurrentInstanceUntilItEnds) {
  const std::string path = folder.Write("f", "x").string();
  FileSystem& before = FileSystem::Current();
  {
    NoRemoves outer(before);
    // Declared after the wrapper it installs, so it is destroyed first and the current instance
    // never refers to a dead wrapper.
    ScopedFileSystem outerScope(outer);
    EXPECT_EQ(&FileSystem::Current(), &outer);
    {
      // The cast selects the constructor that wraps a file system. Without it, overload resolution
      // would prefer the copy constructor, since outer has the same type, and inner would not be a
      // wrapper around outer.
      NoRemoves inner(static_cast<FileSystem&>(outer));
      ScopedFileSystem innerScope(inner);
      EXPECT_EQ(&FileSystem::Current(), &inner);
    }
    // Ending the inner scope restores what was current when it began, not the original instance,
    // so scopes can nest.
    EXPECT_EQ(&FileSystem::Current(), &outer);
    EXPECT_EQ(FileSystem::Current().Remove(path).Errno(), EPERM);
    // Calls it does not override reach the target.
    EXPECT_EQ(TextOf(FileSystem::Current().ReadWhole(path).Value()), "x");
  }
  EXPECT_EQ(&FileSystem::Current(), &before);
  // The same call now succeeds, which also shows that the refused one had left the file in place.
  EXPECT_TRUE(FileSystem::Current().Remove(path));
}

}  // namespace
