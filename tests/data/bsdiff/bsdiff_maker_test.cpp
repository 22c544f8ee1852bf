// The patch maker: every patch it makes must turn the old block into the new one, patches for
// small scattered changes must be small, and the file helpers must never leave half a target.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/bsdiff/BSDiffFiles.h"
#include "data/bsdiff/BSDiffMaker.h"
#include "data/bsdiff/BSDiffPatch.h"
#include "data/bsdiff/MakerFixtures.h"

namespace OrvelHot {
namespace {

using ByteVector = std::vector<std::uint8_t>;
using test::CodeLike;
using test::RandomBytes;
using test::Scatter;

// Each case goes through a full round trip: the patch made from old and new is applied to old, and
// the result must equal new byte for byte. The cases differ in how the new block relates to the
// old one, so matches have to be found at the same offset, at a shifted one, at many offsets or
// not at all.
TEST(BSDiffMaker, PatchesReproduceTheNewBlock) {
  const ByteVector base = CodeLike(200000, 1);
  ByteVector inserted = base;
  const ByteVector block = RandomBytes(5000, 2);
  inserted.insert(inserted.begin() + 70000, block.begin(), block.end());
  ByteVector deleted = base;
  // Drops bytes 1000 to 20999, so from offset 1000 on, new byte i equals base byte i + 20000.
  deleted.erase(deleted.begin() + 1000, deleted.begin() + 21000);
  ByteVector moved(base.begin() + 100000, base.end());
  moved.insert(moved.end(), base.begin(), base.begin() + 100000);
  ByteVector periodic(150000);
  ByteVector shifted(150000);
  for (std::size_t i = 0; i < periodic.size(); ++i) {
    periodic[i] = static_cast<std::uint8_t>("abcdefg"[i % 7]);
    // The new block runs three letters ahead: shifted[0] is 'd', which the old block holds at 3,
    // 10, 17 and so on. Almost every old place of the right phase matches equally well for a long
    // way.
    shifted[i] = static_cast<std::uint8_t>("abcdefg"[(i + 3) % 7]);
  }
  // A letter absent from the old block, so no exact match can run across the middle.
  shifted[75000] = 'x';
  ByteVector zeros(70000, 0);
  ByteVector zerosChanged = zeros;
  zerosChanged[123] = 1;
  // The block grows to 70300 bytes. The extra zeros look like their surroundings, so nothing in
  // the data marks where they were inserted.
  zerosChanged.insert(zerosChanged.begin() + 5000, 300, 0);

  struct Case {
    const char* name;
    ByteVector oldData;
    ByteVector newData;
  };
  const Case cases[] = {
      {"both empty", {}, {}},
      {"empty old", {}, RandomBytes(3000, 3)},
      {"empty new", base, {}},
      {"identical", base, base},
      {"unrelated random", RandomBytes(40000, 4), RandomBytes(30000, 5)},
      {"inserted block", base, inserted},
      {"deleted block", base, deleted},
      {"halves swapped", base, moved},
      {"scattered changes", base, Scatter(base, 0.01, 6)},
      {"one byte", ByteVector{7}, ByteVector{8}},
      {"long zero runs", zeros, zerosChanged},
      {"periodic, shifted", periodic, shifted},
      {"grown with a repeat of itself", base,
       [&] {
         // Built in place by a lambda called at once. The second half of the new block matches the
         // old block from its start again, so the patch has to return to old data it has already
         // used.
         ByteVector twice = base;
         twice.insert(twice.end(), base.begin(), base.end());
         return twice;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVector patch = BSDiffMaker::Make(c.oldData, c.newData);
    // The header is checked apart from the round trip: the signature at offset 0 and the new
    // block's size at offset 24.
    EXPECT_EQ(BSDiffPatch::ReadInt64(patch, 0), BSDiffPatch::c_fileSignature);
    EXPECT_EQ(BSDiffPatch::ReadInt64(patch, 24), static_cast<std::int64_t>(c.newData.size()));
    EXPECT_EQ(test::ApplyPatch(c.oldData, patch), c.newData);
  }
}

TEST(BSDiffMaker, ScatteredChangesGiveSmallPatches) {
  // 1% of the bytes changed at scattered places: the patch must stay well below the size of
  // storing the new block whole, for random content as for code-like content.
  struct Case {
    const char* name;
    ByteVector oldData;
  };
  const Case cases[] = {{"random", RandomBytes(1 << 20, 7)}, {"code-like", CodeLike(1 << 20, 8)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ByteVector newData = Scatter(c.oldData, 0.01, 9);
    const ByteVector patch = BSDiffMaker::Make(c.oldData, newData);
    // The limit is 1048576 / 20 = 52428 bytes. With about 10500 bytes changed, that leaves roughly
    // five bytes of patch per change.
    EXPECT_LT(patch.size(), newData.size() / 20) << "patch of " << patch.size() << " bytes";
    EXPECT_EQ(test::ApplyPatch(c.oldData, patch), newData);
  }
  // Inserting a block costs about the block, not the rest of the file after it.
  const ByteVector old = CodeLike(1 << 20, 10);
  ByteVector grown = old;
  const ByteVector block = RandomBytes(10000, 11);
  grown.insert(grown.begin() + 300000, block.begin(), block.end());
  // The 10000 random bytes hardly compress, so about 2000 bytes remain for describing the
  // unchanged megabyte around them.
  EXPECT_LT(BSDiffMaker::Make(old, grown).size(), 12000u);

  // Highly repetitive data, where many old places match for a long way: the maker must still find
  // the long matches (a poor choice here gives one step per few hundred bytes).
  ByteVector periodic(1 << 20);
  ByteVector shifted(1 << 20);
  for (std::size_t i = 0; i < periodic.size(); ++i) {
    periodic[i] = static_cast<std::uint8_t>("abcdefghijk"[i % 11]);
    shifted[i] = static_cast<std::uint8_t>("abcdefghijk"[(i + 5) % 11]);
  }
  // Breaks the pattern at 1000, 101000 and so on up to 1001000, eleven places. One step per 300
  // bytes would mean some 3500 steps, far too many for the 2000 byte limit below.
  for (std::size_t i = 1000; i < shifted.size(); i += 100000) shifted[i] = 'z';
  const ByteVector patch = BSDiffMaker::Make(periodic, shifted);
  EXPECT_LT(patch.size(), 2000u);
  EXPECT_EQ(test::ApplyPatch(periodic, patch), shifted);
}

// 1 << 31 is 2147483648, one more than the largest signed 32-bit value.
TEST(BSDiffMaker, RefusesBlocksOf2GiB) {
  // Untouched anonymous pages: the size check must come before any byte is read.
  const std::size_t size = std::size_t{1} << 31;
  // The mapping reserves address space without filling 2 GiB of memory, which a vector of that
  // size would do.
  void* pages = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(pages), size);
  const ByteVector small = {1, 2, 3};
  // Returns the name of the argument the maker refused, or "no error" if it accepted both. An
  // exception of another type escapes the lambda and fails the test.
  const auto paramOf = [&](std::span<const std::uint8_t> oldData, std::span<const std::uint8_t> newData) {
    try {
      BSDiffMaker::Make(oldData, newData);
    } catch (const ArgumentError& e) {
      return e.ParamName();
    }
    return std::string("no error");
  };
  // The other block is tiny, so the name can only come from the size of the huge one; swapping
  // them checks that each argument is tested.
  EXPECT_EQ(paramOf(huge, small), "oldData");
  EXPECT_EQ(paramOf(small, huge), "newData");
  ::munmap(pages, size);
}

// Gives each test an empty folder of its own. The process id and test name in the path keep test
// processes running side by side apart.
class BSDiffFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = std::filesystem::temp_directory_path() /
           ("bsdiff_files_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would otherwise add files to what
    // Names() returns.
    std::filesystem::remove_all(_dir);
    std::filesystem::create_directories(_dir);
  }
  void TearDown() override { std::filesystem::remove_all(_dir); }

  std::string Path(const char* name) const { return (_dir / name).string(); }
  static void Write(const std::string& path, const ByteVector& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the helpers open it. An existing file is replaced.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file reads as an empty vector, not as an error.
  static ByteVector Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Only the named files, no temporaries left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(_dir))
      names.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path _dir;
};

TEST_F(BSDiffFilesTest, MakesAndAppliesPatchFiles) {
  const ByteVector oldData = CodeLike(300000, 12);
  const ByteVector newData = Scatter(oldData, 0.02, 13);
  Write(Path("old"), oldData);
  Write(Path("new"), newData);
  EXPECT_EQ(BSDiffFiles::MakePatchFile(Path("old"), Path("new"), Path("patch")), "");
  EXPECT_EQ(test::ApplyPatch(oldData, Read(Path("patch"))), newData);
  EXPECT_EQ(BSDiffFiles::ApplyPatchFile(Path("old"), Path("patch"), Path("result")), "");
  EXPECT_EQ(Read(Path("result")), newData);
  // Names() is sorted, so the expected list must be alphabetical too. A leftover temporary would
  // show up as an extra name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"new", "old", "patch", "result"}));
}

TEST_F(BSDiffFilesTest, FailuresLeaveTheTargetAlone) {
  const ByteVector oldData = RandomBytes(5000, 14);
  Write(Path("old"), oldData);
  Write(Path("new"), RandomBytes(6000, 15));
  // An assertion that ends the test, since the damaged patch and several cases below are built on
  // this one.
  ASSERT_EQ(BSDiffFiles::MakePatchFile(Path("old"), Path("new"), Path("patch")), "");
  ByteVector damaged = Read(Path("patch"));
  // Cuts the last ten bytes, so the header and the beginning of the patch stay intact.
  damaged.resize(damaged.size() - 10);
  Write(Path("damaged"), damaged);
  // Not empty on purpose: Read() gives an empty vector for a missing file, so a deleted target is
  // noticed as well as an overwritten one.
  const ByteVector before = {'k', 'e', 'e', 'p'};
  Write(Path("target"), before);

  struct Case {
    const char* name;
    // Holds the call back until the loop runs it, so the target and the folder can be checked
    // after each failure separately.
    std::function<std::string()> call;
  };
  const Case cases[] = {
      {"missing old",
       [&] { return BSDiffFiles::ApplyPatchFile(Path("none"), Path("patch"), Path("target")); }},
      {"missing patch",
       [&] { return BSDiffFiles::ApplyPatchFile(Path("old"), Path("none"), Path("target")); }},
      {"damaged patch",
       [&] { return BSDiffFiles::ApplyPatchFile(Path("old"), Path("damaged"), Path("target")); }},
      {"missing new", [&] { return BSDiffFiles::MakePatchFile(Path("old"), Path("none"), Path("target")); }},
      {"target folder missing",
       [&] { return BSDiffFiles::MakePatchFile(Path("old"), Path("new"), Path("nodir/target")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.call(), "");
    EXPECT_EQ(Read(Path("target")), before);
    // The same list after every case also shows that the missing folder "nodir" was not created.
    EXPECT_EQ(Names(), (std::vector<std::string>{"damaged", "new", "old", "patch", "target"}));
  }
  // The message must contain the damaged file's path, so that a caller given three paths can tell
  // which one failed.
  const std::string text = BSDiffFiles::ApplyPatchFile(Path("old"), Path("damaged"), Path("target"));
  EXPECT_NE(text.find(Path("damaged")), std::string::npos) << text;
}

}  // namespace
}  // namespace OrvelHot
