// The patch operator: a valid patch with and without its expected hash, input checks, damaged
// patches that fail every attempt, and a patch task still running at the time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "data/bsdiff/PatchTestWriter.h"
#include "data/operators/HybridDataBSDiffPatcher.h"
#include "data/operators/OperatorRun.h"
#include "data/util/MD5Helper.h"
#include "player/Engine.h"

using namespace OrvelHybrid;
using OrvelHot::test::PatchTestWriter;

namespace {

Bytes Sequence(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

// Old block, a patch that edits, inserts, skips back and appends, and the new block it makes.
struct Fixture {
  Bytes oldBlock = Sequence(6000, 1);
  Bytes patch;
  Bytes expected;

  Fixture() {
    Bytes edited(oldBlock.begin(), oldBlock.begin() + 2500);
    for (std::size_t i = 0; i < edited.size(); i += 97) edited[i] ^= 0x5A;
    const Bytes inserted = Sequence(300, 2);
    const Bytes fromEarlier(oldBlock.begin() + 1000, oldBlock.begin() + 1800);
    const Bytes appended = Sequence(150, 3);
    PatchTestWriter writer(oldBlock);
    writer.Triple(edited, inserted, -1500).Triple(fromEarlier, appended, 0);
    patch = writer.Build();
    for (const Bytes* part :
         std::initializer_list<const Bytes*>{&edited, &inserted, &fromEarlier, &appended}) {
      expected.insert(expected.end(), part->begin(), part->end());
    }
  }
};

struct PatcherTest : ::testing::Test {
  std::shared_ptr<player::ManualClock> clock = std::make_shared<player::ManualClock>();
  player::Engine engine{clock};
  int attempts = 0;

  void SetUp() override {
    HybridDataOperator::SetLogSink([this](const std::string& tag, const std::string& text, bool) {
      if (tag == "HybridDataBSDiffPatcher" && text.rfind("Start RetryCount=", 0) == 0) ++attempts;
    });
  }
  void TearDown() override { HybridDataOperator::SetLogSink({}); }

  void RunToEnd(HybridDataOperator& op, double step = 0.01) {
    attempts = 0;
    RunOperatorToEnd(engine, op, step);
  }
};

TEST_F(PatcherTest, ValidPatchGivesTheNewBlock) {
  const Fixture f;
  ASSERT_NE(f.expected, f.oldBlock);
  for (const std::string& hash : {std::string(), MD5Helper::Bytes2MD5(f.expected)}) {
    HybridDataBSDiffPatcher patcher(MakeBlock(f.oldBlock), MakeBlock(f.patch), hash, 3, 120, true);
    RunToEnd(patcher);
    ASSERT_TRUE(patcher.Success()) << patcher.Error().value_or("");
    EXPECT_EQ(attempts, 1);
    ASSERT_TRUE(patcher.Result());
    EXPECT_EQ(*patcher.Result(), f.expected);
  }
}

TEST_F(PatcherTest, WrongExpectedHashFailsAtOnceAndKeepsTheResult) {
  const Fixture f;
  const std::string wrong = MD5Helper::Bytes2MD5(f.oldBlock);
  HybridDataBSDiffPatcher patcher(MakeBlock(f.oldBlock), MakeBlock(f.patch), wrong, 3, 120, true);
  RunToEnd(patcher);
  EXPECT_FALSE(patcher.Success());
  EXPECT_EQ(patcher.Error().value_or(""),
            "Batch failed, hash not match result=" + MD5Helper::Bytes2MD5(f.expected) + " target=" + wrong);
  EXPECT_EQ(attempts, 1);
  ASSERT_TRUE(patcher.Result());
  EXPECT_EQ(*patcher.Result(), f.expected);
}

TEST_F(PatcherTest, InputChecks) {
  const Fixture f;
  struct Case {
    ByteBlock input;
    ByteBlock patch;
    const char* error;
  };
  const Case cases[] = {
      {MakeBlock({}), MakeBlock(f.patch), "Failed to patch, input not valid"},
      {nullptr, MakeBlock(f.patch), "Failed to patch, input not valid"},
      {MakeBlock(f.oldBlock), MakeBlock({}), "Failed to patch, patch not valid"},
      {MakeBlock(f.oldBlock), nullptr, "Failed to patch, patch not valid"},
      {nullptr, nullptr, "Failed to patch, input not valid"},
  };
  for (const Case& c : cases) {
    HybridDataBSDiffPatcher patcher(c.input, c.patch, "", 3, 120, true);
    RunToEnd(patcher);
    EXPECT_EQ(patcher.Error().value_or(""), c.error);
    EXPECT_EQ(attempts, 0);
  }
}

// Each of these fails inside the application (or produces nothing), so every attempt ends
// without outcome and no result is exposed.
TEST_F(PatcherTest, DamagedPatchesUseUpTheAttempts) {
  const Fixture f;
  Bytes truncated(f.patch.begin(), f.patch.end() - 20);
  Bytes damagedBlock = f.patch;
  for (std::size_t i = 40; i < 60; ++i) damagedBlock[i] ^= 0xFF;
  const Bytes edit(f.oldBlock.begin(), f.oldBlock.begin() + 100);
  const Bytes one{7};
  struct Case {
    const char* name;
    Bytes patch;
  };
  const Case cases[] = {
      {"wrong signature", PatchTestWriter(f.oldBlock).Triple(edit, one, 0).Signature("BSDIFF41").Build()},
      {"run past the new size", PatchTestWriter(f.oldBlock).Triple(edit, one, 0).NewSize(50).Build()},
      {"empty new block",
       PatchTestWriter(f.oldBlock).RawTriple(1, 1, 0).RawDiff(one).RawExtra(one).NewSize(0).Build()},
      {"cut short", truncated},
      {"damaged compressed block", damagedBlock},
  };
  for (const Case& c : cases) {
    HybridDataBSDiffPatcher patcher(MakeBlock(f.oldBlock), MakeBlock(c.patch), "", 3, 120, true);
    RunToEnd(patcher);
    EXPECT_EQ(patcher.Error().value_or(""), "Operation failed, max retry reached :3") << c.name;
    EXPECT_EQ(attempts, 3) << c.name;
    EXPECT_FALSE(patcher.Result()) << c.name;
  }

  // Without the input check a missing old block fails inside the task the same way.
  HybridDataBSDiffPatcher unchecked(nullptr, MakeBlock(f.patch), "", 2, 120, false);
  RunToEnd(unchecked);
  EXPECT_EQ(unchecked.Error().value_or(""), "Operation failed, max retry reached :2");
  EXPECT_EQ(attempts, 2);
  EXPECT_FALSE(unchecked.Result());
}

TEST_F(PatcherTest, TaskStillRunningAtTheTimeLimitIsLeftAlone) {
  // A new block far larger than one frame's worth of work (a light edit, so the fixture is quick
  // to compress).
  const Bytes oldBlock = Sequence(std::size_t{8} << 20, 4);
  Bytes newBlock = oldBlock;
  for (std::size_t i = 0; i < newBlock.size(); i += 4096) newBlock[i] ^= 0x01;
  PatchTestWriter writer(oldBlock);
  writer.Triple(newBlock, Bytes{1}, 0);
  ByteBlock input = MakeBlock(oldBlock);
  std::weak_ptr<const Block> watch = input;
  {
    HybridDataBSDiffPatcher patcher(std::move(input), MakeBlock(writer.Build()), "", 5, 0.05f, true);
    RunToEnd(patcher, 0.1);
    EXPECT_EQ(patcher.Error().value_or(""), "Operation failed, timeout");
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(patcher.Result());
  }
  // The operator is gone; the task runs on alone with what it owns and ends.
  for (int i = 0; i < 120000 && !watch.expired(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(watch.expired()) << "the patch task never ended";
}

}  // namespace
