// The fault-injecting file system and what the atomic write makes of its faults: a failed write,
// sync, rename or folder creation, a full disk, short and interrupted writes, and a process
// stopped dead at each point of the write (in a child process), which must leave the old or the
// new bytes and never a mix. Also a writer on top (the stored settings) reporting a fault.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "player/EngineLog.h"
#include "player/FaultInjectingFileSystem.h"
#include "player/FileSystem.h"
#include "player/StoredSettings.h"
#include "support/TempFolder.h"

using namespace player;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::string_view kOld = "the old content, all of it";
constexpr std::string_view kNew = "THE NEW CONTENT: longer than the old one, written in several pieces";

Bytes BytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

struct FileFaultsTest : ::testing::Test {
  testsupport::TempFolder folder;
  FaultInjectingFileSystem faults{FileSystem::Current()};
  std::string target;

  void SetUp() override { target = folder.Write("data.bin", kOld).string(); }

  std::string Content() const {
    auto bytes = FileSystem::Current().ReadWhole(target);
    return bytes ? std::string(bytes.Value().begin(), bytes.Value().end()) : "<" + bytes.Error() + ">";
  }
  std::vector<std::string> Names() const {
    return FileSystem::Current().ListFolder(folder.Path().string()).Value();
  }
};

TEST_F(FileFaultsTest, AFailedCallFailsTheAtomicWriteWithItsErrnoAndKeepsTheOldBytes) {
  struct Case {
    const char* name;
    std::function<void(FaultInjectingFileSystem&)> arm;
    int error;
    std::string text;  // how the failure's text begins
  };
  const Case cases[] = {
      {"the second write", [](auto& f) { f.FailNth(FileOp::Write, 2, EIO); }, EIO, "cannot write "},
      {"the sync", [](auto& f) { f.FailNth(FileOp::Sync, 1, EIO); }, EIO, "cannot sync "},
      {"the rename", [](auto& f) { f.FailNth(FileOp::Rename, 1, EACCES); }, EACCES, "cannot rename "},
      {"the close", [](auto& f) { f.FailNth(FileOp::Close, 1, EDQUOT); }, EDQUOT, "cannot close "},
      {"the create", [](auto& f) { f.FailNth(FileOp::Create, 1, EMFILE); }, EMFILE, "cannot create "},
  };
  for (const Case& c : cases) {
    FaultInjectingFileSystem wrapper(FileSystem::Current());
    wrapper.LimitWriteSize(8);
    c.arm(wrapper);
    const FileResult result = wrapper.WriteAtomically(target, BytesOf(kNew));
    EXPECT_FALSE(result.Ok()) << c.name;
    EXPECT_EQ(result.Errno(), c.error) << c.name;
    EXPECT_EQ(result.Error().rfind(c.text + folder.Path().string(), 0), 0u)
        << c.name << ": " << result.Error();
    EXPECT_NE(result.Error().find(std::strerror(c.error)), std::string::npos)
        << c.name << ": " << result.Error();
    EXPECT_EQ(Content(), kOld) << c.name;
    EXPECT_EQ(Names(), std::vector<std::string>{"data.bin"}) << c.name << ": a temporary file was left";
  }
}

TEST_F(FileFaultsTest, OnlyTheNthMatchingCallFails) {
  faults.FailNth(FileOp::Rename, 2, EXDEV, "/other.bin");
  const std::string other = (folder.Path() / "other.bin").string();
  EXPECT_TRUE(faults.WriteAtomically(target, BytesOf("1")));  // another path: not counted
  EXPECT_TRUE(faults.WriteAtomically(other, BytesOf("2")));
  EXPECT_EQ(faults.WriteAtomically(other, BytesOf("3")).Errno(), EXDEV);
  EXPECT_TRUE(faults.WriteAtomically(other, BytesOf("4")));
  EXPECT_EQ(faults.Calls(FileOp::Rename), 4);
}

TEST_F(FileFaultsTest, FolderCreationFailsAtTheChosenLevel) {
  faults.FailNth(FileOp::MakeFolder, 2, ENOSPC);
  const std::string deep = (folder.Path() / "a" / "b" / "c").string();
  const FileResult result = faults.MakeFolders(deep);
  EXPECT_EQ(result.Errno(), ENOSPC);
  EXPECT_EQ(result.Error().rfind("cannot create folder " + (folder.Path() / "a" / "b").string(), 0), 0u)
      << result.Error();
  EXPECT_TRUE(faults.Exists((folder.Path() / "a").string()));
  EXPECT_TRUE(faults.MakeFolders(deep)) << "the next try goes on where the last one stopped";
}

TEST_F(FileFaultsTest, AFullDiskTakesKBytesThenFailsWithEnospc) {
  faults.FillDiskAfter(10);
  const std::string small = (folder.Path() / "small").string();
  ASSERT_TRUE(faults.WriteAtomically(small, BytesOf("0123456789")));  // exactly the space left

  const FileResult full = faults.WriteAtomically(target, BytesOf("x"));
  EXPECT_EQ(full.Errno(), ENOSPC);
  EXPECT_NE(full.Error().find(std::strerror(ENOSPC)), std::string::npos) << full.Error();
  EXPECT_EQ(Content(), kOld);

  // A write that crosses the limit stores what fits; the next one finds the disk full.
  FaultInjectingFileSystem crossing(FileSystem::Current());
  crossing.FillDiskAfter(5);
  const FileResult cut = crossing.WriteAtomically(target, BytesOf(kNew));
  EXPECT_EQ(cut.Errno(), ENOSPC);
  EXPECT_EQ(crossing.Calls(FileOp::Write), 2);
  EXPECT_EQ(Content(), kOld);
  EXPECT_EQ(Names(), (std::vector<std::string>{"data.bin", "small"}));
}

TEST_F(FileFaultsTest, ShortAndInterruptedWritesStillWriteEverything) {
  faults.LimitWriteSize(5);
  faults.FailNth(FileOp::Write, 2, EINTR);
  faults.FailNth(FileOp::Write, 4, EINTR);
  ASSERT_TRUE(faults.WriteAtomically(target, BytesOf(kNew)));
  EXPECT_EQ(Content(), kNew);
  const int pieces = static_cast<int>((kNew.size() + 4) / 5);
  EXPECT_EQ(faults.Calls(FileOp::Write), pieces + 2);
  // One sync of the file, one of its folder after the rename.
  EXPECT_EQ(faults.Calls(FileOp::Sync), 1);
  EXPECT_EQ(faults.Calls(FileOp::SyncFolder), 1);
}

TEST_F(FileFaultsTest, AFailedFolderSyncAfterTheRenameIsNoFailure) {
  faults.FailNth(FileOp::SyncFolder, 1, EIO);
  EXPECT_TRUE(faults.WriteAtomically(target, BytesOf(kNew)));
  EXPECT_EQ(Content(), kNew);
}

TEST(FileStopPointTest, ParsesItsTextForm) {
  struct Case {
    std::string text;
    bool after;
    FileOp op;
    std::string suffix;
    int occurrence;
  };
  const Case good[] = {
      {"after-rename:/__orvm#2", true, FileOp::Rename, "/__orvm", 2},
      {"before-write", false, FileOp::Write, "", 1},
      {"after-sync-folder#3", true, FileOp::SyncFolder, "", 3},
      {"before-create:a#b", false, FileOp::Create, "a#b", 1},
      {"before-create:a#5#1", false, FileOp::Create, "a#5", 1},
      {"after-make-folder:x:y#10", true, FileOp::MakeFolder, "x:y", 10},
  };
  for (const Case& c : good) {
    const auto point = FileStopPoint::Parse(c.text);
    ASSERT_TRUE(point) << c.text;
    EXPECT_EQ(point->after, c.after) << c.text;
    EXPECT_EQ(point->op, c.op) << c.text;
    EXPECT_EQ(point->pathSuffix, c.suffix) << c.text;
    EXPECT_EQ(point->occurrence, c.occurrence) << c.text;
    EXPECT_EQ(FileStopPoint::Parse(point->ToString())->ToString(), point->ToString()) << c.text;
  }
  for (const char* bad :
       {"", "rename", "during-write", "after-fly", "after-rename#0", "after-rename#-1", "after-"}) {
    EXPECT_FALSE(FileStopPoint::Parse(bad)) << bad;
  }
}

// Runs an atomic write of kNew over kOld in a child process stopped at `point`; returns the exit
// status of the child.
int StopAtomicWrite(const std::string& target, const FileStopPoint& point) {
  const pid_t child = ::fork();
  if (child == 0) {
    FaultInjectingFileSystem faults(FileSystem::Current());
    faults.LimitWriteSize(16);  // several writes, so a stop can fall between two of them
    faults.StopAt(point);
    ::close(STDERR_FILENO);  // the stop's line would only clutter the test's output
    (void)faults.WriteAtomically(target, BytesOf(kNew));
    ::_exit(0);  // not stopped
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process is stopped at each step of the write; what it leaves is exactly the old or exactly
// the new content, and the only other entry can be the hidden temporary file it was writing.
TEST_F(FileFaultsTest, AStopAtAnyPointLeavesTheOldOrTheNewBytes) {
  struct Case {
    const char* point;
    std::string_view expected;
    bool temporaryLeft;
  };
  const Case cases[] = {
      {"before-create", kOld, false},     {"after-create", kOld, true},  {"after-write", kOld, true},
      {"after-write#3", kOld, true},      {"before-sync", kOld, true},   {"after-sync", kOld, true},
      {"after-close", kOld, true},        {"before-rename", kOld, true}, {"after-rename", kNew, false},
      {"after-sync-folder", kNew, false},
  };
  for (const Case& c : cases) {
    folder.Write("data.bin", kOld);
    for (const std::string& name : Names())
      if (name != "data.bin") ASSERT_TRUE(FileSystem::Current().Remove((folder.Path() / name).string()));

    EXPECT_EQ(StopAtomicWrite(target, *FileStopPoint::Parse(c.point)), FaultInjectingFileSystem::kStopStatus)
        << c.point;
    EXPECT_EQ(Content(), c.expected) << c.point;
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), c.temporaryLeft ? 2u : 1u) << c.point;
    if (c.temporaryLeft) EXPECT_EQ(names[0].rfind(".data.bin.tmp-", 0), 0u) << c.point << ": " << names[0];
  }
  EXPECT_EQ(StopAtomicWrite(target, *FileStopPoint::Parse("after-rename:/elsewhere")), 0)
      << "no matching call";
  EXPECT_EQ(Content(), kNew);
}

// The stored settings report an injected failure as their own: Save() is false, the reason is in
// a warning, and the file on disk keeps the values of the last good save.
TEST_F(FileFaultsTest, StoredSettingsReportAFailedSaveAndKeepTheLastGoodFile) {
  const std::string path = (folder.Path() / "settings.json").string();
  StoredSettings::Open(path);
  StoredSettings::SetString("kept", "1");
  ASSERT_TRUE(StoredSettings::Save());

  ScopedFileSystem scope(faults);
  struct Case {
    const char* name;
    std::function<void(FaultInjectingFileSystem&)> arm;
    std::string warning;
  };
  const Case cases[] = {
      {"write", [](auto& f) { f.FailNth(FileOp::Write, 1, EIO); }, "cannot write "},
      {"sync", [](auto& f) { f.FailNth(FileOp::Sync, 1, EIO); }, "cannot sync "},
      {"rename", [](auto& f) { f.FailNth(FileOp::Rename, 1, EACCES); }, "cannot rename "},
      {"full disk", [](auto& f) { f.FillDiskAfter(3); }, std::strerror(ENOSPC)},
  };
  for (const Case& c : cases) {
    c.arm(faults);
    LogCapture log;
    StoredSettings::SetString("lost", c.name);
    EXPECT_FALSE(StoredSettings::Save()) << c.name;
    EXPECT_TRUE(log.Contains("stored settings not saved: ")) << c.name;
    EXPECT_TRUE(log.Contains(c.warning)) << c.name;
    StoredSettings::Open(path);
    EXPECT_EQ(StoredSettings::GetString("kept"), "1") << c.name;
    EXPECT_FALSE(StoredSettings::HasKey("lost")) << c.name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"data.bin", "settings.json"}));
  StoredSettings::Close();
}

}  // namespace
