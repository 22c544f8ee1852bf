// Loading the code images: order of the hand-overs, accepted metadata results (the real loader's
// "already registered"), a code image that fails on the real loader until the dialog, empty items,
// and items that a damaged manifest places outside the data.
#include <gtest/gtest.h>

#include "launcher/start/LauncherFixture.h"
#include "player/code/CodeImageLoader.h"
#include "player/code/MetadataImage.h"

namespace launchertest {
namespace {

// Builds a plain image in memory, stores it encrypted beside a manifest that lists metadata and
// code items as offset and length pairs, and runs the launcher's LoadData stage over it. The two
// CodeImageHandOver functions are where the tests listen: either HandOverLog records what arrives,
// or a test assigns a function of its own that answers, counts or throws. The local files and the
// hand-over functions must be in place before RunStage. The tests then compare the bytes handed
// over, their order, the dialogs and whether the stage finished.
struct LoadDataTest : LauncherTest {
  HandOverLog handOvers;

  // Installs plain data with the given items as the local pair.
  void InstallItems(const Bytes& plain, std::vector<std::pair<int, int>> meta,
                    std::vector<std::pair<int, int>> code) {
    // The manifest describes both forms of the data, so it needs the plain bytes as well as the
    // stored ones. Item offsets count in the plain bytes.
    const Bytes stored = Encrypt(plain);
    const auto manifest = ManifestFor(plain, stored, std::move(meta), std::move(code));
    WriteFile(LocalManifestPath(), ToText(StoredManifest(*manifest)));
    WriteFile(LocalDataPath(), ToText(stored));
  }
  // No bounds check: start and start + length must lie within the bytes, or the iterators run past
  // the end.
  static Bytes Slice(const Bytes& bytes, int start, int length) {
    return Bytes(bytes.begin() + start, bytes.begin() + start + length);
  }
  // Adds the running test's name, so that a metadata name registered with the real loader by one
  // test is not met by another.
  std::string UniqueName(const char* stem) const {
    return std::string(stem) + "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
};

TEST_F(LoadDataTest, MetadataItemsFirstThenCodeItemsInArrayOrderWhateverTheirOffsets) {
  const Bytes plain = Filler(1000, 81);
  // Offsets run against the array order on purpose: 600 comes before 0 and 900 before 100, so
  // sorting by offset would change the result. The item {0, 0} has no bytes but still has to
  // arrive, as an empty image between its neighbours.
  InstallItems(plain, {{600, 100}, {0, 50}}, {{900, 100}, {0, 0}, {100, 200}});
  handOvers.Install();

  StageRun run = RunStage(launcher->LoadData());

  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.dialogs.empty());
  const std::vector<std::pair<char, Bytes>> expected = {{'m', Slice(plain, 600, 100)},
                                                        {'m', Slice(plain, 0, 50)},
                                                        {'c', Slice(plain, 900, 100)},
                                                        {'c', Bytes{}},
                                                        {'c', Slice(plain, 100, 200)}};
  EXPECT_TRUE(handOvers.calls == expected);
  // Five items give just two progress values, so progress does not advance item by item.
  EXPECT_EQ(ProgressValues(), (std::vector<float>{0.9f, 0.95f}));
}

TEST_F(LoadDataTest, MetadataAlreadyRegisteredIsAcceptedAndLoadingGoesOn) {
  const Bytes first = player::MetadataImage::Build(UniqueName("Meta.First"), Filler(90, 82));
  const Bytes second = player::MetadataImage::Build(UniqueName("Meta.Second"), Filler(70, 83));
  // Registers the first image ahead of the run, so that LoadData meets it as already registered
  // while the second one is new.
  ASSERT_EQ(
      player::CodeImageLoader::LoadMetadataForAOTAssembly(first, player::CodeImageLoader::kSuperSetMode),
      player::CodeImageLoader::kOk);
  Bytes plain = first;
  plain.insert(plain.end(), second.begin(), second.end());
  const Bytes code = Filler(40, 84);
  plain.insert(plain.end(), code.begin(), code.end());
  // The lengths double as offsets: the second image starts at a, and the code starts at a + b,
  // after both images.
  const int a = static_cast<int>(first.size());
  const int b = static_cast<int>(second.size());
  InstallItems(plain, {{0, a}, {a, b}}, {{a + b, 40}});
  // The real loader for metadata, a recorder for code.
  std::vector<int> metaResults;
  // LoadMetadata() yields the stored function itself, so assigning to it replaces the hand-over.
  // The lambda refers to locals of this test and must not be called after the test body ends.
  OrvelHybrid::CodeImageHandOver::LoadMetadata() = [&](const Bytes& image) {
    metaResults.push_back(
        player::CodeImageLoader::LoadMetadataForAOTAssembly(image, player::CodeImageLoader::kSuperSetMode));
    return metaResults.back();
  };
  OrvelHybrid::CodeImageHandOver::LoadCode() = [&](const Bytes& image) {
    handOvers.calls.emplace_back('c', image);
  };

  StageRun run = RunStage(launcher->LoadData());

  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.dialogs.empty());
  // Both results let the stage go on without a dialog, and the second image is registered although
  // the first one was a repeat.
  EXPECT_EQ(metaResults,
            (std::vector<int>{player::CodeImageLoader::kAlreadyRegistered, player::CodeImageLoader::kOk}));
  EXPECT_TRUE(player::CodeImageLoader::IsMetadataRegistered(UniqueName("Meta.Second")));
  ASSERT_EQ(handOvers.calls.size(), 1u);
  EXPECT_EQ(handOvers.calls[0].second, code);
}

TEST_F(LoadDataTest, RejectedMetadataResultsAndExceptionsAreRetried) {
  const Bytes plain = Filler(64, 85);
  InstallItems(plain, {{0, 64}}, {});
  // Traced: 2 and 4 are rejected, -1 becomes an exception, then the dialog appears, and after
  // "TryAgain" the 5 is accepted.
  const std::vector<int> answers = {2, 4, -1, 5};  // the fourth try passes
  std::size_t calls = 0;
  OrvelHybrid::CodeImageHandOver::LoadMetadata() = [&](const Bytes&) {
    // The counter moves before at() looks up the answer, so a fifth call would throw and also show
    // up as a wrong count below.
    const int answer = answers.at(calls++);
    if (answer < 0) throw std::runtime_error("loader broke");
    return answer;
  };

  StageRun run = RunStage(launcher->LoadData(), 1);

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(calls, 4u);
  // Three failed tries of the same item reach the dialog before the fourth.
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-016] load part3 failed"}));
}

TEST_F(LoadDataTest, ARejectedItemIsHandedOverAgainBeforeTheNextOne) {
  // The next item is copied while the current one is handed over; a rejection must neither skip
  // the current item nor hand over the wrong bytes for either.
  const Bytes plain = Filler(300, 88);
  InstallItems(plain, {{0, 100}, {100, 100}, {200, 100}}, {});
  std::vector<std::pair<std::size_t, Bytes>> calls;
  OrvelHybrid::CodeImageHandOver::LoadMetadata() = [&](const Bytes& bytes) {
    // Bytes that match neither of the first two items also get index 2. The bytes are recorded
    // with the index, so a wrong image still fails the comparison.
    const std::size_t index = bytes == Slice(plain, 0, 100) ? 0 : bytes == Slice(plain, 100, 100) ? 1 : 2;
    calls.emplace_back(index, bytes);
    // The size already includes the current call. Item 0 is call 1; item 1 is rejected as calls 2
    // and 3 and accepted as call 4; item 2 is call 5. Two rejections stay below the three that
    // bring up the dialog.
    const bool secondItemEarlyTry = index == 1 && calls.size() < 4;
    return secondItemEarlyTry ? 2 : 0;
  };

  StageRun run = RunStage(launcher->LoadData());

  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.dialogs.empty());
  const std::vector<std::pair<std::size_t, Bytes>> expected = {{0, Slice(plain, 0, 100)},
                                                               {1, Slice(plain, 100, 100)},
                                                               {1, Slice(plain, 100, 100)},
                                                               {1, Slice(plain, 100, 100)},
                                                               {2, Slice(plain, 200, 100)}};
  EXPECT_TRUE(calls == expected);
}

TEST_F(LoadDataTest, CodeImageThatFailsOnTheLoaderIsRetriedAndReachesTheDialog) {
  const Bytes plain = Filler(256, 86);  // no shared object: the real loader throws
  InstallItems(plain, {}, {{0, 256}});
  std::size_t tries = 0;
  OrvelHybrid::CodeImageHandOver::LoadCode() = [&](const Bytes& image) {
    // Counted before the loader is called, because the loader throws and nothing after it would
    // run.
    ++tries;
    player::CodeImageLoader::LoadCodeImage(image);
  };
  std::vector<std::size_t> triesAtDialog;
  const std::size_t reportsBefore = QueuedReports();

  // Each dialog stands for three failed tries, so the counts seen are 3 and 6. At the second
  // dialog the function is replaced by one that only counts, and the seventh try passes.
  StageRun run = RunStage(launcher->LoadData(), 2, [&](std::size_t shown) {
    triesAtDialog.push_back(tries);
    if (shown == 2) {
      OrvelHybrid::CodeImageHandOver::LoadCode() = [&](const Bytes&) { ++tries; };
    }
  });

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.dialogs, (std::vector<std::string>(2, "[HT-016] load part3 failed")));
  EXPECT_EQ(triesAtDialog, (std::vector<std::size_t>{3, 6}));
  EXPECT_EQ(tries, 7u);
  // One report is queued for each dialog, not for each failed try.
  EXPECT_EQ(QueuedReports(), reportsBefore + 2);
}

TEST_F(LoadDataTest, ItemsOutsideTheDataAreNeverHandedOver) {
  const Bytes plain = Filler(100, 87);
  struct Case {
    const char* name;
    std::pair<int, int> item;
  } cases[] = {
      {"past the end", {90, 11}},
      {"huge length", {0, 2147483647}},
      {"negative start", {-1, 10}},
      {"negative length", {10, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallItems(plain, {}, {c.item});
    handOvers.calls.clear();
    handOvers.Install();

    // With 0 the first dialog is not answered, so the stage stays open and the run ends
    // unfinished.
    StageRun run = RunStage(launcher->LoadData(), 0);

    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-016] load part3 failed"}));
    EXPECT_TRUE(handOvers.calls.empty());
  }
}

TEST_F(LoadDataTest, ManifestWithoutHashInIsRefused) {
  const Bytes plain = Filler(50, 88);
  const Bytes stored = Encrypt(plain);
  // The only item covers exactly the 50 plain bytes, so the refusal cannot come from the item.
  const auto manifest = ManifestFor(plain, stored, {}, {{0, 50}}, std::string());
  WriteFile(LocalManifestPath(), ToText(StoredManifest(*manifest)));
  WriteFile(LocalDataPath(), ToText(stored));
  handOvers.Install();

  StageRun run = RunStage(launcher->LoadData(), 0);

  EXPECT_FALSE(run.finished);
  // This is the dialog of the check, not the "load part3" one that a failing item brings up: the
  // stage stops before it hands over any image.
  EXPECT_EQ(run.dialogs, (std::vector<std::string>{"[HT-015] check part1 failed"}));
  EXPECT_TRUE(handOvers.calls.empty());
}

}  // namespace
}  // namespace launchertest
