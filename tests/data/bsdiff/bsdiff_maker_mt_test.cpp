// The patch maker's slices on the worker pool: however the new block is cut and however many
// threads take part, the patch turns the old block into the new one, is the same for any number
// of threads, costs little more than the patch made in one piece, and is made even when the pool
// has no thread free for the helpers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "data/bsdiff/BSDiffMaker.h"
#include "data/bsdiff/MakerFixtures.h"
#include "player/WorkerPool.h"

namespace OrvelHot {
namespace {

using ByteVector = std::vector<std::uint8_t>;
using test::CodeLike;
using test::RandomBytes;
using test::Scatter;

constexpr std::size_t c_whole = std::size_t{1} << 30;

TEST(BSDiffMakerSlices, AnyCutAndAnyThreadCountGiveTheSameWorkingPatch) {
  const ByteVector base = CodeLike(60000, 1);
  ByteVector inserted = base;
  const ByteVector block = RandomBytes(3000, 2);
  inserted.insert(inserted.begin() + 20000, block.begin(), block.end());
  ByteVector moved(base.begin() + 30000, base.end());
  moved.insert(moved.end(), base.begin(), base.begin() + 30000);
  ByteVector shortened = base;
  shortened.erase(shortened.begin() + 100, shortened.begin() + 9000);
  struct Case {
    const char* name;
    ByteVector oldData;
    ByteVector newData;
  };
  const Case cases[] = {
      {"scattered changes", base, Scatter(base, 0.01, 3)},
      {"inserted block", base, inserted},
      {"halves swapped", base, moved},
      {"shortened", base, shortened},
      {"empty old", {}, RandomBytes(5000, 4)},
      {"unrelated", RandomBytes(20000, 5), RandomBytes(9000, 6)},
  };
  for (const auto& c : cases) {
    // One byte per slice on a short stretch: every step is cut.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, c_whole}) {
      SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(slice));
      const ByteVector& nw = c.newData;
      const ByteVector newData = slice == 1 ? ByteVector(nw.begin(), nw.begin() + 600) : nw;
      const ByteVector alone = BSDiffMaker::Make(c.oldData, newData, {slice, 0});
      EXPECT_EQ(test::ApplyPatch(c.oldData, alone), newData);
      EXPECT_EQ(BSDiffMaker::Make(c.oldData, newData, {slice, 3}), alone);
      EXPECT_EQ(BSDiffMaker::Make(c.oldData, newData, {slice, BSDiffMaker::c_poolHelpers}), alone);
    }
  }
}

TEST(BSDiffMakerSlices, CutMatchesCostLittle) {
  // The bench's kind of change on a smaller block: 1% scattered bytes and an inserted block, in
  // 64 slices. Each cut costs a control triple with a jump in the old block, a few bytes.
  const ByteVector old = CodeLike(1 << 20, 7);
  ByteVector nw = Scatter(old, 0.01, 8);
  const ByteVector fresh = CodeLike(30000, 9);
  nw.insert(nw.begin() + 400000, fresh.begin(), fresh.end());
  const ByteVector whole = BSDiffMaker::Make(old, nw, {c_whole, 0});
  constexpr std::size_t c_slices = 64;
  const ByteVector sliced =
      BSDiffMaker::Make(old, nw, {(nw.size() + c_slices - 1) / c_slices, BSDiffMaker::c_poolHelpers});
  EXPECT_EQ(test::ApplyPatch(old, sliced), nw);
  EXPECT_LT(sliced.size(), whole.size() + 16 * (c_slices - 1))
      << sliced.size() << " bytes sliced, " << whole.size() << " whole";
}

TEST(BSDiffMakerSlices, NoFreeWorkerStillMakesThePatch) {
  // Every pool thread is held until the patch is made: the calling thread scans every slice alone.
  player::WorkerPool& pool = player::WorkerPool::Shared();
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::vector<std::shared_ptr<player::Task<void>>> holders;
  for (unsigned i = 0; i < pool.Threads(); ++i) {
    holders.push_back(pool.Run<void>([&] {
      std::unique_lock<std::mutex> lock(mutex);
      released.wait(lock, [&] { return release; });
    }));
  }
  const ByteVector old = CodeLike(50000, 10);
  const ByteVector nw = Scatter(old, 0.02, 11);
  const ByteVector patch = BSDiffMaker::Make(old, nw, {1000, BSDiffMaker::c_poolHelpers});
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  released.notify_all();
  for (const auto& holder : holders) holder->Wait();
  EXPECT_EQ(test::ApplyPatch(old, patch), nw);
  EXPECT_EQ(patch, BSDiffMaker::Make(old, nw, {1000, 0}));
}

TEST(BSDiffMakerSlices, RefusesEmptySlices) {
  const ByteVector bytes = {1, 2, 3};
  EXPECT_THROW(BSDiffMaker::Make(bytes, bytes, {0, 0}), ArgumentOutOfRangeError);
}

}  // namespace
}  // namespace OrvelHot
