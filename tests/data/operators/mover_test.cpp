// The package-to-persistent mover: clean replace through "@temp@", keeping what earlier attempts
// achieved, a bad package file, and a replace that cannot be done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "data/operators/HybridDataMover.h"
#include "data/operators/OperatorRun.h"
#include "data/util/MD5Helper.h"
#include "player/Application.h"
#include "player/Engine.h"

using namespace OrvelHybrid;
namespace fs = std::filesystem;

namespace {

// Test bed for the mover with its own package and persistent folders. The log sink is set on the
// operator class, not on one object, so a test sees the reader and writer that the mover runs as
// well as the mover itself, told apart by their tags.
struct MoverTest : ::testing::Test {
  std::shared_ptr<player::ManualClock> clock = std::make_shared<player::ManualClock>();
  player::Engine engine{clock};
  fs::path root;
  fs::path package;
  fs::path persistent;
  // Attempts started, by log tag.
  std::map<std::string, int> starts;
  // Runs on every failure or success text of an operator, by log tag.
  std::function<void(const std::string& tag, const std::string& text)> onOutcome;

  void SetUp() override {
    // The process id and test name together keep parallel test processes, and tests within one
    // process, out of each other's folders.
    root = fs::temp_directory_path() / ("mover_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids get reused, so a run that ended without TearDown may have left files here; the
    // listing and emptiness checks need a clean start.
    fs::remove_all(root);
    package = root / "package";
    persistent = root / "persistent";
    fs::create_directories(package);
    fs::create_directories(persistent);
    // This has to come before a test builds its mover: LocalPath is expected to be resolved
    // against the persistent folder as soon as the constructor returns.
    player::Application::Configure({root.string(), package.string(), persistent.string()});
    HybridDataOperator::SetLogSink([this](const std::string& tag, const std::string& text, bool) {
      // rfind with position 0 can match only at the start, so this is a prefix test that accepts
      // whatever count follows.
      if (text.rfind("Start RetryCount=", 0) == 0) ++starts[tag];
      if (onOutcome && (text.rfind("Operation failed, error=", 0) == 0 || text == "Operation success")) {
        onOutcome(tag, text);
      }
    });
  }
  void TearDown() override {
    // The sink captures this fixture, so it must be cleared before the fixture is destroyed; a
    // later log line would otherwise call into a dead object.
    HybridDataOperator::SetLogSink({});
    fs::remove_all(root);
  }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // Put returns.
    std::ofstream(p, std::ios::binary) << content;
  }
  // Returns folders as well as files, relative to the given folder, so comparing the whole set
  // also reveals a leftover temporary file.
  static std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      names.insert(fs::relative(entry.path(), folder).string());
    }
    return names;
  }
  void RunToEnd(HybridDataOperator& op) { RunOperatorToEnd(engine, op, 0.01); }
};

TEST_F(MoverTest, ReplacesTheTargetWithThePackageFile) {
  const std::string content = "manifest from the package";
  Put(package / "seed" / "manifest.json", content);
  Put(persistent / "local" / "manifest.json", "an older manifest");

  HybridDataMover mover("seed/manifest.json", "local/manifest.json", MD5Helper::String2MD5(content), 3, 120,
                        true);
  EXPECT_EQ(mover.LocalPath, (persistent / "local" / "manifest.json").string());
  EXPECT_EQ(mover.LocalTempPath, mover.LocalPath + "@temp@");
  RunToEnd(mover);
  ASSERT_TRUE(mover.Success()) << mover.Error().value_or("");
  EXPECT_EQ(Read(persistent / "local" / "manifest.json"), content);
  EXPECT_EQ(Listing(persistent), (std::set<std::string>{"local", "local/manifest.json"}));
  ASSERT_TRUE(mover.Data());
  EXPECT_EQ(std::string(mover.Data()->begin(), mover.Data()->end()), content);
  // Stays true although the temporary file is gone by now: it records that the step was done, not
  // that the file exists.
  EXPECT_TRUE(mover.WroteToTemp());
}

TEST_F(MoverTest, OneRelativePathServesBothFolders) {
  Put(package / "bundles" / "initial.bundle", "bundle bytes");
  // No separate target is given here, so the one path is resolved against both the package and the
  // persistent folder.
  HybridDataMover mover("bundles/initial.bundle", "", 1, 120, true);
  RunToEnd(mover);
  ASSERT_TRUE(mover.Success()) << mover.Error().value_or("");
  EXPECT_EQ(mover.InpackPath, player::Application::PackageDataUrl() + "/bundles/initial.bundle");
  EXPECT_EQ(Read(persistent / "bundles" / "initial.bundle"), "bundle bytes");
}

// The first attempt reads the package but cannot write the temporary file (a plain file stands
// where its folder must go). The package file is removed as soon as it was read, so only an
// attempt that keeps the bytes can still succeed.
TEST_F(MoverTest, LaterAttemptDoesNotReadThePackageAgain) {
  const std::string content = "data read once";
  Put(package / "data.bytes", content);
  Put(persistent / "blocked", "stands where a folder must go");

  HybridDataMover mover("data.bytes", "blocked/data.bytes", MD5Helper::String2MD5(content), 3, 120, true);
  // The keys must equal the operators' tags exactly: the reader's carries the relative package
  // path, the writer's the full temporary path.
  const std::string readerTag = "HybridInpackDataReader data.bytes";
  const std::string writerTag = "HybridDataWriter " + mover.LocalTempPath;
  // Attempt 1 reads, which removes the package file, then fails to write, which removes the
  // obstacle; attempt 2 can then write the kept bytes. The writer's success must be excluded: by
  // then "blocked" is a folder with a file in it, and fs::remove would throw.
  onOutcome = [&](const std::string& tag, const std::string& text) {
    if (tag == readerTag && text == "Operation success") fs::remove(package / "data.bytes");
    if (tag == writerTag && text != "Operation success") fs::remove(persistent / "blocked");
  };
  RunToEnd(mover);
  ASSERT_TRUE(mover.Success()) << mover.Error().value_or("");
  EXPECT_EQ(starts["HybridDataMover data.bytes"], 2);
  EXPECT_EQ(starts[readerTag], 1) << "the package was read again";
  EXPECT_EQ(starts[writerTag], 2);
  EXPECT_EQ(Read(persistent / "blocked" / "data.bytes"), content);
  EXPECT_EQ(Listing(persistent), (std::set<std::string>{"blocked", "blocked/data.bytes"}));
}

TEST_F(MoverTest, BadPackageFileIsNeverWritten) {
  Put(package / "data.bytes", "what the package holds");
  struct Case {
    const char* name;
    std::string inpack;
    std::string md5;
  };
  // The last case has no expected hash, so there it is the read itself that fails, not the
  // comparison.
  const Case cases[] = {
      {"content does not match", "data.bytes", MD5Helper::String2MD5("what was expected")},
      {"lower-case hash never matches", "data.bytes", std::string(32, 'a')},
      {"missing from the package", "missing.bytes", ""},
  };
  for (const Case& c : cases) {
    // The first two cases share one reader tag; without the reset the second would count 4 starts
    // instead of 2.
    starts.clear();
    HybridDataMover mover(c.inpack, "out.bytes", c.md5, 2, 120, true);
    RunToEnd(mover);
    EXPECT_EQ(mover.Error().value_or(""), "Operation failed, max retry reached :2") << c.name;
    // One read per mover attempt: bytes that failed the check are not kept, so each attempt has to
    // read again.
    EXPECT_EQ(starts["HybridInpackDataReader " + c.inpack], 2) << c.name;
    EXPECT_FALSE(mover.Data()) << c.name;
    // Covers the temporary file as well as the target, and leaves the folder empty for the next
    // case.
    EXPECT_TRUE(fs::is_empty(persistent)) << c.name;
  }
}

// Once the temporary file is written the replace is final: when it fails the mover fails with
// the reason, makes no further attempt, and the verified temporary file stays for a later run.
TEST_F(MoverTest, FailedReplaceEndsTheMoverAndKeepsTheTemporaryFile) {
  Put(package / "data.bytes", "package bytes");
  // A file cannot be renamed over a folder that has content, yet the temporary file beside it,
  // "data.bytes@temp@", can still be written, so only the last step fails.
  Put(persistent / "data.bytes" / "occupied", "a folder stands at the target");

  HybridDataMover mover("data.bytes", "", 3, 120, true);
  RunToEnd(mover);
  EXPECT_FALSE(mover.Success());
  EXPECT_FALSE(mover.Error().value_or("").empty());
  EXPECT_NE(mover.Error().value_or("").find(mover.LocalPath), std::string::npos)
      << mover.Error().value_or("");
  // One start although three attempts were allowed.
  EXPECT_EQ(starts["HybridDataMover data.bytes"], 1);
  EXPECT_EQ(Read(mover.LocalTempPath), "package bytes");
  EXPECT_EQ(Read(persistent / "data.bytes" / "occupied"), "a folder stands at the target");
}

TEST_F(MoverTest, EmptyPackagePathFailsTheCheck) {
  HybridDataMover mover("", "target", "", 3, 120, true);
  RunToEnd(mover);
  EXPECT_EQ(mover.Error().value_or(""), "Save to  failed localPath is null or empty");
  // The tag ends in a space because the package path after it is empty. A count of 0 means the
  // input check ended the run before the first attempt.
  EXPECT_EQ(starts["HybridDataMover "], 0);
}

}  // namespace
