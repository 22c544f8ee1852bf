// Damaged and hostile streams: each must be refused, quickly and without allocating from the
// lengths it claims (the sanitizer build aborts on a huge allocation).
#include <gtest/gtest.h>

#include "StreamBytes.h"
#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ObjectGraphReader.h"
#include "data/manifest/HybridManifest.h"

namespace {

using ChangeList::BinarySerializer;
using ChangeList::ReadObjectGraph;
using changelist_test::Bytes;
using changelist_test::FixtureFile;
using changelist_test::kHybridLibrary;
using changelist_test::StreamBytes;
using OrvelHybrid::HybridManifest;

// The manifest's head (header, library, class record, scalar members) up to its array members.
StreamBytes ManifestHead() {
  // Ids 1 to 3 are taken by the manifest, its library and the text "AB", so tests number their own
  // objects from 4. The caller must still supply two values, for the meta and the data items,
  // before any top-level record.
  StreamBytes s;
  s.Header().Library(2, kHybridLibrary).ManifestClass();
  s.I32(1).Null().I32(1).String(3, "AB").I32(7);
  return s;
}

// Tries each length from zero up to one byte short of the whole file; the last cut loses just the
// final byte, and even that must be refused.
TEST(NrbfDamagedInputTest, EveryTruncationIsRefused) {
  for (const char* name : {"manifest_basic", "changelist_basic"}) {
    const Bytes full = changelist_test::ReadBytes(FixtureFile(std::string(name) + ".bin"));
    // An unreadable file comes back as no bytes, and the loop would then pass without testing
    // anything.
    ASSERT_FALSE(full.empty());
    for (std::size_t n = 0; n < full.size(); ++n) {
      // The cut is a buffer of its own, so reading past it is an access the sanitizer can catch; a
      // view into the full data would hide it.
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      const auto result = ReadObjectGraph(cut);
      EXPECT_FALSE(result.graph.has_value()) << name << " cut at " << n;
      EXPECT_FALSE(result.error.empty());
    }
  }
}

TEST(NrbfDamagedInputTest, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    const char* reason;  // part of the error text
    StreamBytes stream;
  };
  std::vector<Case> cases;
  // Takes the stream by value because the builder calls return a reference to a temporary, which
  // is gone once the add statement ends.
  const auto add = [&cases](const char* what, const char* reason, StreamBytes s) {
    cases.push_back({what, reason, std::move(s)});
  };

  add("empty", "truncated", StreamBytes());
  add("no header", "missing stream header", StreamBytes().Library(2, "x").End());
  add("unsupported version", "unsupported format version",
      StreamBytes().U8(0).I32(1).I32(-1).I32(2).I32(0).End());
  add("header only", "truncated", StreamBytes().Header());
  add("no root", "root object is not defined", StreamBytes().Header(1).End());
  add("root never defined", "root object is not defined", StreamBytes().Header(5).String(1, "x").End());
  add("unknown record type", "unexpected record type 51", StreamBytes().Header().U8(0x33).End());
  add("method call record", "unexpected record type 21", StreamBytes().Header().U8(21).I32(0).End());
  add("null record at top level", "unexpected record type 10", StreamBytes().Header().Null().End());
  // Seven bits per byte, lowest first: four times 0x7F and then 7 make 2^31-1, a valid length with
  // almost no data behind it.
  add("text claims 2 GiB", "truncated",
      StreamBytes().Header().U8(6).I32(1).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x07}).End());
  // The fifth byte has no continuation bit but carries seven bits where only three fit a
  // non-negative 32-bit length.
  add("text length prefix too long", "bad string length prefix",
      StreamBytes().Header().U8(6).I32(1).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}).End());
  add("library name claims 2 GiB", "truncated",
      StreamBytes().Header().U8(12).I32(2).Raw({0xFE, 0xFF, 0xFF, 0xFF, 0x07}));
  add("member count claims 2^31-1", "member count exceeds the data",
      StreamBytes().Header().Library(2, "L").U8(5).I32(1).Text("C").I32(0x7FFFFFFF).Text("a").End());
  add("negative member count", "negative member count",
      StreamBytes().Header().Library(2, "L").U8(5).I32(1).Text("C").I32(-1).End());
  add("bad member type code", "bad member type",
      StreamBytes().Header().Library(2, "L").Class(1, "C", {"a"}).U8(9).I32(2).End());
  add("bad primitive code", "bad primitive type",
      StreamBytes().Header().Library(2, "L").Class(1, "C", {"a"}).Raw({0, 4}).I32(2).End());
  add("class in undefined library", "undefined library",
      StreamBytes().Header().Class(1, "C", {"a"}).Raw({0, 8}).I32(9).I32(0).End());
  add("class id record before its class", "undefined class", StreamBytes().Header().ClassWithId(1, 7).End());
  // A reference may come before its object, as Ref(4) does in the cases below, so an undefined id
  // can be reported only once the stream has been read.
  add("reference to undefined id", "undefined object id 40", ManifestHead().Ref(40).Null().End());
  // The string array takes id 3, which the text "AB" in the head already has.
  add("object id defined twice", "object id defined twice",
      ManifestHead().Ref(4).Null().U8(17).I32(3).I32(0).End());
  add("library id defined twice", "library id defined twice",
      ManifestHead().Null().Null().Library(2, "again").End());
  // The end record (11) stands where the first element should be. Getting this error, and not a
  // failed allocation, shows that elements are read one by one and the claimed length is not
  // trusted.
  add("string array claims 2^31-1 elements", "unexpected record type 11",
      ManifestHead().Ref(4).Null().U8(17).I32(4).I32(0x7FFFFFFF).End());
  add("item array claims 2^31-1 elements", "unexpected record type 11",
      ManifestHead().Ref(4).Null().ItemArray(4, 0x7FFFFFFF).End());
  // 2^31-1 elements of eight bytes each are claimed, but only four bytes follow.
  add("primitive array claims 16 GiB", "truncated",
      ManifestHead().Ref(4).Null().U8(15).I32(4).I32(0x7FFFFFFF).U8(9).Raw({1, 2, 3}).End());
  add("negative array length", "negative array length",
      ManifestHead().Ref(4).Null().U8(17).I32(4).I32(-3).End());
  add("array of rank 2", "unsupported array rank",
      ManifestHead().Ref(4).Null().U8(7).I32(4).U8(2).I32(2).I32(1).I32(1).U8(1).End());
  // Four nulls are claimed for an array of three.
  add("null run longer than its array", "null run exceeds the array",
      ManifestHead().Ref(4).Null().U8(17).I32(4).I32(3).U8(13).U8(4).End());
  add("null run of zero", "bad null run length",
      ManifestHead().Ref(4).Null().U8(17).I32(4).I32(3).U8(13).U8(0).End());
  // The run fits its array exactly, so the check above does not stop it. Without a limit tied to
  // the size of the data, a few bytes would produce 2^31-1 null entries.
  add("null runs beyond the data", "null runs exceed the data",
      ManifestHead().Ref(4).Null().U8(17).I32(4).I32(0x7FFFFFFF).U8(14).I32(0x7FFFFFFF).End());
  add("null run as a member", "null run outside an array", ManifestHead().U8(13).U8(2).End());
  add("end record inside an array", "unexpected record type 11",
      ManifestHead().Ref(4).Null().U8(17).I32(4).I32(2).End().End());
  // Each stream goes through both entry points: the graph reader must name the expected reason,
  // and the typed conversion must turn the same failure into null.
  for (const auto& c : cases) {
    const auto result = ReadObjectGraph(c.stream.bytes);
    EXPECT_FALSE(result.graph.has_value()) << c.what;
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.what << ": " << result.error;
    EXPECT_EQ(BinarySerializer::ConvertFromBytes<HybridManifest>(c.stream.bytes), nullptr) << c.what;
  }
}

TEST(NrbfDamagedInputTest, DeepInlineNestingIsRefusedWithoutExhaustingTheStack) {
  // Records nested inline, each one the only member of the one before: deep enough that
  // unbounded recursion would overflow the stack.
  StreamBytes s;
  // The member's type code 2 admits any object, so the next record can stand directly in its
  // place.
  s.Header().Library(2, "L").Class(1, "N", {"next"}).Raw({2}).I32(2);
  // Each record reuses the layout of class 1 and is the value of the previous record's member,
  // about 200000 levels in all. The single null after the loop ends the innermost one.
  for (std::int32_t id = 2; id < 200000; ++id) s.ClassWithId(id, 1);
  s.Null().End();
  const auto result = ReadObjectGraph(s.bytes);
  EXPECT_FALSE(result.graph.has_value());
  EXPECT_NE(result.error.find("nested"), std::string::npos) << result.error;

  // Nesting within the limit reads.
  StreamBytes shallow;
  shallow.Header().Library(2, "L").Class(1, "N", {"next"}).Raw({2}).I32(2);
  // Ids 2 to 9 add eight objects to the first, which gives the nine nodes expected below; the
  // closing null makes no node.
  for (std::int32_t id = 2; id < 10; ++id) shallow.ClassWithId(id, 1);
  shallow.Null().End();
  const auto ok = ReadObjectGraph(shallow.bytes);
  ASSERT_TRUE(ok.graph.has_value()) << ok.error;
  EXPECT_EQ(ok.graph->nodes.size(), 9u);
}

TEST(NrbfDamagedInputTest, SingleFlippedBytesNeverCrash) {
  // Not every flip is detectable (a changed Int32 value is still a valid stream); what matters is
  // that each outcome is a clean accept or refuse. The sanitizers check the rest.
  const Bytes full = changelist_test::ReadBytes(FixtureFile("manifest_basic.bin"));
  ASSERT_FALSE(full.empty());
  // Three damaged copies are made per byte, so the bound checked at the end asks for more than one
  // refusal in three.
  std::size_t refused = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    // Flips the lowest bit, the highest bit and all bits. The highest one also matters in text
    // lengths, where it says whether another length byte follows.
    for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
      Bytes damaged = full;
      damaged[i] ^= x;
      const auto m = BinarySerializer::ConvertFromBytes<HybridManifest>(damaged);
      if (!m) ++refused;
    }
  }
  // Flipping any record type code, id or length breaks the stream; most flips must be refused.
  EXPECT_GT(refused, full.size());
}

}  // namespace
