// The file writer: replace by a verified copy, input checks, unusable targets, and a write task
// that outlives its time limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "data/operators/HybridDataWriter.h"
#include "data/operators/OperatorRun.h"
#include "player/Engine.h"
#include "player/FaultInjectingFileSystem.h"

using namespace OrvelHybrid;
namespace fs = std::filesystem;

namespace {

ByteBlock BlockOf(const std::string& text) {
  return MakeBlock(Bytes(text.begin(), text.end()));
}

struct WriterTest : ::testing::Test {
  std::shared_ptr<player::ManualClock> clock = std::make_shared<player::ManualClock>();
  player::Engine engine{clock};
  fs::path folder;

  void SetUp() override {
    folder = fs::temp_directory_path() / ("writer_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary) << content;
  }
  // Every entry below `root`, as paths relative to it.
  static std::set<std::string> Listing(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      names.insert(fs::relative(entry.path(), root).string());
    }
    return names;
  }
  void RunToEnd(HybridDataOperator& op, double step = 0.01) { RunOperatorToEnd(engine, op, step); }
};

TEST_F(WriterTest, ReplacesExistingFileAndLeavesNothingElse) {
  const fs::path target = folder / "data.bytes";
  Put(target, "old content that is longer than the new one");
  HybridDataWriter writer(target.string(), BlockOf("new"), 3, 120, true);
  RunToEnd(writer);
  ASSERT_TRUE(writer.Success()) << writer.Error().value_or("");
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Listing(folder), std::set<std::string>{"data.bytes"});
}

TEST_F(WriterTest, CreatesMissingFolders) {
  const fs::path target = folder / "a" / "b" / "data.bytes";
  HybridDataWriter writer(target.string(), BlockOf("payload"), 1, 120, true);
  RunToEnd(writer);
  ASSERT_TRUE(writer.Success()) << writer.Error().value_or("");
  EXPECT_EQ(Read(target), "payload");
  EXPECT_EQ(Listing(folder), (std::set<std::string>{"a", "a/b", "a/b/data.bytes"}));
}

TEST_F(WriterTest, InputChecksFailBeforeTouchingAnyFile) {
  const fs::path target = folder / "kept";
  Put(target, "kept");
  const std::string path = target.string();
  struct Case {
    std::string path;
    ByteBlock data;
    std::string error;
  };
  const Case cases[] = {
      {path, MakeBlock({}), "Save to " + path + " failed data is null or empty"},
      {path, nullptr, "Save to " + path + " failed data is null or empty"},
      {"", BlockOf("x"), "Save to  failed localPath is null or empty"},
  };
  for (const Case& c : cases) {
    HybridDataWriter writer(c.path, c.data, 3, 120, true);
    RunToEnd(writer);
    EXPECT_FALSE(writer.Success());
    EXPECT_EQ(writer.Error().value_or("<null>"), c.error);
  }
  EXPECT_EQ(Read(target), "kept");
  EXPECT_EQ(Listing(folder), std::set<std::string>{"kept"});
}

// A target whose folder cannot be made, or a folder standing where the file should go: every
// attempt ends without outcome and nothing on disk changes.
TEST_F(WriterTest, UnusableTargetsEndInTheAttemptLoopAndChangeNothing) {
  Put(folder / "plain", "a file, not a folder");
  fs::create_directories(folder / "dir" / "inside");
  const std::set<std::string> before = Listing(folder);
  for (const fs::path& target : {folder / "plain" / "data.bytes", folder / "dir"}) {
    HybridDataWriter writer(target.string(), BlockOf("data"), 2, 120, true);
    RunToEnd(writer);
    EXPECT_FALSE(writer.Success()) << target;
    EXPECT_EQ(writer.Error().value_or(""), "Operation failed, max retry reached :2") << target;
  }
  EXPECT_EQ(Listing(folder), before);
  EXPECT_EQ(Read(folder / "plain"), "a file, not a folder");
}

TEST_F(WriterTest, LateWriteNeverOverwritesALaterWriterOfTheSamePath) {
  const fs::path target = folder / "data.bytes";
  std::weak_ptr<const Block> lateBlock;
  {
    // Far more than can be written between starting the task and the next frame.
    ByteBlock big = MakeBlock(Bytes(std::size_t{64} << 20, 0xAB));
    lateBlock = big;
    HybridDataWriter late(target.string(), std::move(big), 3, 0.05f, true);
    RunToEnd(late, 0.1);
    EXPECT_FALSE(late.Success());
    EXPECT_EQ(late.Error().value_or(""), "Operation failed, timeout");
  }

  HybridDataWriter later(target.string(), BlockOf("the later content"), 3, 120, true);
  RunToEnd(later);
  ASSERT_TRUE(later.Success()) << later.Error().value_or("");

  // The late task holds the only other share of its block; it is released when the task ends.
  for (int i = 0; i < 60000 && !lateBlock.expired(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(lateBlock.expired()) << "the late write task never ended";

  EXPECT_EQ(Read(target), "the later content");
  EXPECT_EQ(Listing(folder), std::set<std::string>{"data.bytes"}) << "a temporary file was left behind";
}

// Faults of the file system reach the writer as its own outcomes: a failed write or a full disk is
// an attempt without outcome (its reason logged, the next attempt tries again), a refused rename
// over an existing target ends the writer with the reason. The old file stays; nothing is left.
TEST_F(WriterTest, InjectedFileFaultsBecomeTheWritersOutcomes) {
  const fs::path target = folder / "data.bytes";
  struct Case {
    const char* name;
    std::function<void(player::FaultInjectingFileSystem&)> arm;
    bool success;
    std::string error;   // the writer's Error()
    std::string logged;  // part of a logged text
  };
  const std::string existing =
      "Save to " + target.string() + " failed could not remove existing: cannot rename ";
  const Case cases[] = {
      {"one failed write, then a good attempt", [](auto& f) { f.FailNth(player::FileOp::Write, 1, EIO); },
       true, "", "Could not write the file: cannot write "},
      {"a full disk", [](auto& f) { f.FillDiskAfter(2); }, false, "Operation failed, max retry reached :2",
       "No space left on device"},
      {"a failed sync", [](auto& f) { f.FailNth(player::FileOp::Sync, 1, EIO); }, true, "", "cannot sync "},
      {"a refused rename", [](auto& f) { f.FailNth(player::FileOp::Rename, 1, EACCES); }, false, existing,
       "Permission denied"},
  };
  for (const Case& c : cases) {
    Put(target, "old");
    std::vector<std::string> logs;
    HybridDataOperator::SetLogSink(
        [&](const std::string&, const std::string& text, bool) { logs.push_back(text); });
    player::FaultInjectingFileSystem faults(player::FileSystem::Current());
    c.arm(faults);
    {
      player::ScopedFileSystem scope(faults);
      HybridDataWriter writer(target.string(), BlockOf("new content"), 2, 120, true);
      RunToEnd(writer);
      EXPECT_EQ(writer.Success(), c.success) << c.name;
      EXPECT_EQ(writer.Error().value_or("").rfind(c.error, 0), 0u)
          << c.name << ": " << writer.Error().value_or("");
    }
    HybridDataOperator::SetLogSink({});
    std::string all;
    for (const std::string& text : logs) all += text + "\n";
    EXPECT_NE(all.find(c.logged), std::string::npos) << c.name << ":\n" << all;
    EXPECT_EQ(Read(target), c.success ? "new content" : "old") << c.name;
    EXPECT_EQ(Listing(folder), std::set<std::string>{"data.bytes"}) << c.name;
  }
}

}  // namespace
