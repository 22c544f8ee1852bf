// The local file reader on the worker pool, its time limit, and the reader's MD5 rule.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "data/operators/HybridLocalDataReader.h"
#include "data/util/MD5Helper.h"
#include "player/Engine.h"

using namespace OrvelHybrid;
namespace fs = std::filesystem;

namespace {

// Virtual time runs ahead of the real file work; tests that are not about the time limit give one
// that a loaded machine cannot reach.
constexpr float kNoLimit = 1e6f;

struct LocalReaderTest : ::testing::Test {
  std::shared_ptr<player::ManualClock> clock = std::make_shared<player::ManualClock>();
  player::Engine engine{clock};
  fs::path folder = fs::temp_directory_path() / ("local_reader_" + std::to_string(::getpid()));

  void SetUp() override { fs::create_directories(folder); }
  void TearDown() override { fs::remove_all(folder); }

  std::string Write(const std::string& name, const std::string& content) {
    fs::path p = folder / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  void RunToEnd(HybridDataOperator& op) {
    player::Routine routine = op.Operation();
    engine.RunUntil([&] { return !routine.Step(); }, 600, 0.05);
    ASSERT_TRUE(routine.Done());
  }
};

TEST_F(LocalReaderTest, ReadsWithAndWithoutExpectedHash) {
  const std::string content = "hybrid data block";
  const std::string path = Write("block", content);
  const std::string md5 = MD5Helper::String2MD5(content);
  std::string lower = md5;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });

  struct Case {
    std::string expected;
    bool success;
  };
  for (const Case& c :
       {Case{"", true}, Case{md5, true}, Case{lower, false}, Case{std::string(32, '0'), false}}) {
    HybridLocalDataReader reader(path, c.expected, 3, kNoLimit, true);
    RunToEnd(reader);
    EXPECT_EQ(reader.Success(), c.success) << c.expected;
    if (c.success) {
      ASSERT_TRUE(reader.Data());
      EXPECT_EQ(std::string(reader.Data()->begin(), reader.Data()->end()), content);
    } else {
      EXPECT_FALSE(reader.Data()) << "bytes that failed the check must not be exposed";
      EXPECT_EQ(reader.Error().value_or(""), "Operation failed, max retry reached :3");
    }
  }
}

TEST_F(LocalReaderTest, EmptyFileSucceedsWithEmptyData) {
  HybridLocalDataReader reader(Write("empty", ""), "", 1, kNoLimit, true);
  RunToEnd(reader);
  ASSERT_TRUE(reader.Success());
  ASSERT_TRUE(reader.Data());
  EXPECT_TRUE(reader.Data()->empty());
}

TEST_F(LocalReaderTest, MissingFileAndEmptyPath) {
  HybridLocalDataReader missing((folder / "nothing").string(), "", 4, kNoLimit, true);
  RunToEnd(missing);
  EXPECT_EQ(missing.Error().value_or(""), "Operation failed, max retry reached :4");
  EXPECT_FALSE(missing.Data());

  HybridLocalDataReader noPath("", "", 4, 30, true);
  RunToEnd(noPath);
  EXPECT_EQ(noPath.Error().value_or(""), "Read data failed path to file is null or empty");
}

// A read that does not finish in time: a named pipe with no writer keeps its task blocked in the
// open. The attempt stops waiting at the time limit and the reader ends with the time-out text,
// with no bytes; the late task ends on its own once the pipe gets a writer.
TEST_F(LocalReaderTest, ReadStillRunningAtTheTimeLimitEndsWithTheTimeoutText) {
  const fs::path pipe = folder / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  HybridLocalDataReader reader(pipe.string(), "", 3, 1.0f, true);
  RunToEnd(reader);
  EXPECT_EQ(reader.Error().value_or(""), "Operation failed, timeout");
  EXPECT_FALSE(reader.Data());
  EXPECT_GT(clock->RealtimeSeconds(), reader.Deadline());

  // Release the blocked task: a writer that opens and closes the pipe ends its read.
  int fd = -1;
  for (int i = 0; i < 10000 && fd < 0; ++i) {
    fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(fd, 0) << "the read task never opened the pipe";
  ::close(fd);
}

}  // namespace
