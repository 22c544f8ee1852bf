// Streams composed by hand from the format's record layouts: shapes the other side writes that
// the samples do not show (shared texts and objects, non-ASCII and long texts, null runs, library
// records in place, members in another order), every primitive type, and typed-read rules.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "StreamBytes.h"
#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ChangeList.h"
#include "data/changelist/ObjectGraphReader.h"
#include "data/changelist/RecordJson.h"
#include "data/manifest/HybridManifest.h"

namespace {

using ChangeList::BinarySerializer;
using changelist_test::kGlobalBase;
using changelist_test::kHybridLibrary;
using changelist_test::StreamBytes;
using OrvelHybrid::HybridManifest;

constexpr const char* kHashIn = "0123456789ABCDEF0123456789ABCDEF";

TEST(NrbfReaderTest, TextReferredToTwiceReadsInBothPlaces) {
  StreamBytes s;
  s.Header().Library(2, kHybridLibrary).ManifestClass();
  // Values follow the declared member order: length 10, hash as text object 3, length 20, then a
  // reference back to object 3 in place of a second copy, version 1 and two null arrays.
  s.I32(10).String(3, kHashIn).I32(20).Ref(3).I32(1).Null().Null().End();
  const auto m = BinarySerializer::ConvertFromBytes<HybridManifest>(s.bytes);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->HashIn(), std::optional<std::string>(kHashIn));
  EXPECT_EQ(m->HashOut(), std::optional<std::string>(kHashIn));
  EXPECT_EQ(m->LengthIn(), 10);
  EXPECT_EQ(m->LengthOut(), 20);
}

TEST(NrbfReaderTest, ObjectIdsNeedNotBeDense) {
  StreamBytes s;
  s.Header().Library(2, kHybridLibrary).ManifestClass();
  // The ids are sparse, negative and near the top of the 32-bit range, so they have to serve as
  // lookup keys and cannot be positions in a table. Object 2000000000 is also referred to before
  // its record appears.
  s.I32(10).String(900000, "IN").I32(20).String(-7, "OUT").I32(1).Ref(2000000000).Null();
  s.ItemArray(2000000000, 0).End();
  const auto m = BinarySerializer::ConvertFromBytes<HybridManifest>(s.bytes);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->HashIn(), std::optional<std::string>("IN"));
  EXPECT_EQ(m->HashOut(), std::optional<std::string>("OUT"));
  ASSERT_TRUE(m->MetaItems().has_value());
  EXPECT_TRUE(m->MetaItems()->empty());
  EXPECT_FALSE(m->DataItems().has_value());
}

TEST(NrbfReaderTest, ItemReferredToTwiceIsOneSharedItem) {
  StreamBytes s;
  s.Header().Library(2, kHybridLibrary).ManifestClass();
  s.I32(1).Null().I32(2).String(3, "AB").I32(3).Ref(4).Ref(5);
  // Array 4 holds item 6 twice; array 5 holds item 7 and then item 6. Both arrays precede the
  // items, so these references can be resolved only after the later records have been read.
  s.ItemArray(4, 2).Ref(6).Ref(6);
  s.ItemArray(5, 2).Ref(7).Ref(6);
  // Item 7 takes its member layout from the class record of item 6 and supplies just its own
  // values, start 90 and length 10.
  s.ItemClass(6, 40, 50).ClassWithId(7, 6).I32(90).I32(10).End();
  const auto m = BinarySerializer::ConvertFromBytes<HybridManifest>(s.bytes);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->MetaItems() && m->DataItems());
  const auto& meta = *m->MetaItems();
  const auto& data = *m->DataItems();
  ASSERT_EQ(meta.size(), 2u);
  ASSERT_EQ(data.size(), 2u);
  // These two checks compare pointers, not contents: one object id must give one shared item,
  // within an array and across both arrays. Two equal copies would fail.
  EXPECT_EQ(meta[0], meta[1]);
  EXPECT_EQ(data[1], meta[0]);
  EXPECT_EQ(meta[0]->Start(), 40);
  EXPECT_EQ(meta[0]->Length(), 50);
  EXPECT_EQ(data[0]->Start(), 90);
  EXPECT_EQ(data[0]->Length(), 10);
}

TEST(NrbfReaderTest, NonAsciiAndLongTextsRead) {
  // Lengths count UTF-8 bytes and are stored seven bits to a byte, low bits first. So 127 fits in
  // one byte, 128 becomes 0x80 0x01, and 16384, which is 2 to the 14th, is the first length to
  // need three bytes.
  const std::vector<std::string> texts = {
      "",
      "Ünïcødé ✓ 日本語 😀",
      std::string(127, 'a'),             // longest one-byte length prefix
      std::string(128, 'b'),             // two-byte prefix
      std::string(200, 'c') + "é",       // two-byte prefix, non-ASCII tail
      std::string(16384, 'd'),           // three-byte prefix
      std::string(70000, 'e') + "末尾",  // three-byte prefix
  };
  for (const auto& text : texts) {
    StreamBytes s;
    s.Header().Library(2, kGlobalBase);
    s.Class(1, "ChangeList.ChangeList", {"PathFrom", "PathTo", "Create", "Delete", "Modify"})
        .Raw({1, 1, 4, 4, 4});
    for (int i = 0; i < 3; ++i) s.Text("ChangeList.FileCollection").I32(2);
    // The suffix gives PathTo a different length, so one stream can mix prefix sizes: with the
    // 127-byte text, PathFrom has a one-byte prefix and PathTo, at 130 bytes, a two-byte one.
    s.I32(2).String(3, text).String(4, text + "/to").Null().Null().Null().End();
    const auto list = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(s.bytes);
    ASSERT_NE(list, nullptr) << text.size();
    EXPECT_EQ(list->PathFrom, std::optional<std::string>(text));
    EXPECT_EQ(list->PathTo, std::optional<std::string>(text + "/to"));
    // Our writer produces the same prefix form.
    const auto again = BinarySerializer::ConvertToBytes(*list);
    ASSERT_TRUE(again.has_value());
    // Equality holds only if the writer uses the shortest prefix and numbers the texts 3 and 4, as
    // the hand-made stream does.
    EXPECT_EQ(*again, s.bytes) << text.size();
  }
}

// A FileCollection stream whose Files array is given by `files` (records after the array head).
StreamBytes CollectionWithFiles(std::int32_t length, const std::function<void(StreamBytes&)>& files) {
  // Id 1 is the collection, 2 the library and 3 the Files array, so `files` has to number its
  // texts from 4. The records it writes must fill exactly `length` entries, where a run of nulls
  // counts for as many entries as it claims.
  StreamBytes s;
  s.Header().Library(2, kGlobalBase);
  s.Class(1, "ChangeList.FileCollection", {"Folders", "Files", "Extensions"}).Raw({6, 6, 6}).I32(2);
  s.Null().Ref(2 + 1).Null();
  s.U8(17).I32(3).I32(length);
  files(s);
  s.End();
  return s;
}

TEST(NrbfReaderTest, NullRunsInArraysExpandAndNullEntriesStayNull) {
  using ChangeList::SharedText;
  struct Case {
    const char* what;
    std::int32_t length;
    std::function<void(StreamBytes&)> files;
    std::vector<SharedText> expected;
  };
  // Record 13 holds its run length in one byte and record 14 in four. In the short run one text
  // plus 3 nulls fills the 4 entries; in the long run 299 nulls plus one text fills 300.
  const std::vector<Case> cases = {
      {"single nulls",
       3,
       [](StreamBytes& s) { s.Null().String(4, "x").Null(); },
       {std::nullopt, "x", std::nullopt}},
      {"short run",
       4,
       [](StreamBytes& s) { s.String(4, "x").U8(13).U8(3); },
       {"x", std::nullopt, std::nullopt, std::nullopt}},
      {"long run", 300, [](StreamBytes& s) { s.U8(14).I32(299).String(4, "z"); },
       [] {
         // Default-constructed texts are null, so this gives 299 null entries ahead of the "z".
         std::vector<SharedText> v(299);
         v.push_back("z");
         return v;
       }()},
      {"shared entry", 3, [](StreamBytes& s) { s.String(4, "y").Ref(4).Ref(4); }, {"y", "y", "y"}},
      {"empty text beside a null", 2, [](StreamBytes& s) { s.String(4, "").Null(); }, {"", std::nullopt}},
  };
  for (const auto& c : cases) {
    const auto fc = BinarySerializer::ConvertFromBytes<ChangeList::FileCollection>(
        CollectionWithFiles(c.length, c.files).bytes);
    ASSERT_NE(fc, nullptr) << c.what;
    EXPECT_FALSE(fc->Folders.has_value()) << c.what;
    // Null and "" compare as different values here, which is what gives the last case its meaning.
    EXPECT_EQ(fc->Files, ChangeList::TextArray(c.expected)) << c.what;
  }
}

TEST(NrbfReaderTest, NullEntriesRoundTripInTheFormattersFormAndShowAsNullInJson) {
  using ChangeList::SharedText;
  // One null, a text, a run of two, "", a run of 300 and the text again: the forms the other side
  // writes for one null, for runs under 256 and for longer runs.
  const StreamBytes s = CollectionWithFiles(
      306, [](StreamBytes& b) { b.Null().String(4, "a").U8(13).U8(2).String(5, "").U8(14).I32(300).Ref(4); });
  const auto fc = BinarySerializer::ConvertFromBytes<ChangeList::FileCollection>(s.bytes);
  ASSERT_NE(fc, nullptr);
  std::vector<SharedText> expected = {std::nullopt, "a", std::nullopt, std::nullopt, ""};
  // The first five entries are in place, so growing to 305 adds 300 nulls at indexes 5 to 304, and
  // the repeated "a" lands at 305. The total of 306 matches 1 + 1 + 2 + 1 + 300 + 1 in the stream.
  expected.resize(305);
  expected.push_back("a");
  EXPECT_EQ(fc->Files, ChangeList::TextArray(expected));
  // To reproduce the bytes, the writer has to merge neighbouring nulls, pick the record form by
  // run length, and write the second "a" as a reference to object 4 and not as a new text.
  EXPECT_EQ(BinarySerializer::ConvertToBytes(*fc), s.bytes);

  std::string error;
  const auto text = ChangeList::RecordJson::FromBytes(s.bytes, error);
  ASSERT_TRUE(text.has_value()) << error;
  const auto files = nlohmann::json::parse(*text)["fields"]["Files"];
  ASSERT_EQ(files.size(), 306u);
  EXPECT_TRUE(files[0].is_null());
  EXPECT_EQ(files[1], "a");
  EXPECT_TRUE(files[2].is_null() && files[3].is_null());
  EXPECT_EQ(files[4], "");
  // Checks both ends of the long run, so an expansion that is one entry short or long shows up
  // here or in the text that follows.
  EXPECT_TRUE(files[5].is_null() && files[304].is_null());
  EXPECT_EQ(files[305], "a");
}

TEST(NrbfReaderTest, MembersMatchByNameAndLibrariesMayComeLater) {
  // Members in another order plus one the record does not declare; the item class lives in a
  // library whose record appears in place, just before the item's class record.
  StreamBytes s;
  s.Header().Library(2, kHybridLibrary);
  s.Class(
      1, "OrvelHybrid.HybridManifest",
      {"_dataItems", "_extra", "_version", "_hashOut", "_lengthOut", "_hashIn", "_lengthIn", "_metaItems"});
  // The first eight bytes give the kind of each member in the order named above. Details follow
  // for those that need them: the array members give a type name and library id, the numbers a
  // primitive code, and the two hashes nothing.
  s.Raw({4, 0, 0, 1, 0, 1, 0, 4}).Text("OrvelHybrid.HybridManifestItem[]").I32(2);
  // The 9 makes _extra a 64-bit number, while the three 8s are the 32-bit _version, _lengthOut and
  // _lengthIn. The last number on the line is the library id of the manifest class itself.
  s.U8(9).U8(8).U8(8).U8(8).Text("OrvelHybrid.HybridManifestItem[]").I32(2).I32(2);
  // The two -1 values together form the eight bytes of _extra. The reader has to consume them at
  // their declared width even though the record has no such member; otherwise _version and all
  // that follows would be read from the wrong place.
  s.Ref(5).I32(-1).I32(-1).I32(7).String(3, "OUT").I32(1008).Null().I32(1000).Null();
  s.ItemArray(5, 1).Library(9, "OrvelHybrid, Version=2.0.0.0, Culture=neutral, PublicKeyToken=null");
  // _length is named before _start, so the values 5 and 4 mean length 5 and start 4. Assigning by
  // position would swap them.
  s.Class(6, "OrvelHybrid.HybridManifestItem", {"_length", "_start"}).Raw({0, 0, 8, 8}).I32(9).I32(5).I32(4);
  s.End();
  const auto m = BinarySerializer::ConvertFromBytes<HybridManifest>(s.bytes);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->LengthIn(), 1000);
  EXPECT_EQ(m->LengthOut(), 1008);
  EXPECT_EQ(m->Version(), 7);
  EXPECT_EQ(m->HashOut(), std::optional<std::string>("OUT"));
  EXPECT_FALSE(m->HashIn().has_value());
  EXPECT_FALSE(m->MetaItems().has_value());
  ASSERT_TRUE(m->DataItems().has_value());
  ASSERT_EQ(m->DataItems()->size(), 1u);
  EXPECT_EQ((*m->DataItems())[0]->Start(), 4);
  EXPECT_EQ((*m->DataItems())[0]->Length(), 5);
}

// Every primitive member type, and primitive arrays, in one record.
struct Probe {
  bool b = false;
  std::uint8_t u8 = 0;
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  std::uint16_t u16 = 0;
  std::int32_t i32 = 0;
  std::uint32_t u32 = 0;
  std::int64_t i64 = 0;
  std::uint64_t u64 = 0;
  float f = 0;
  double d = 0;
  // The three arrays cover different shapes: one that has no null state, one that may be absent as
  // a whole, and one that is present but may hold null entries.
  std::vector<std::int32_t> ints;
  std::optional<std::vector<double>> reals;
  std::vector<std::optional<std::string>> texts;

  static const ChangeList::RecordDeclaration<Probe>& Record() {
    using ChangeList::Field;
    // The order of the fields is the order in which the writer emits members, so it must stay in
    // step with the hand-made stream below for the byte comparison to hold.
    static const ChangeList::RecordDeclaration<Probe> declaration(
        "Tests.Probe", "Tests, Version=1.0.0.0",
        {Field<&Probe::b>("b"), Field<&Probe::u8>("u8"), Field<&Probe::i8>("i8"), Field<&Probe::i16>("i16"),
         Field<&Probe::u16>("u16"), Field<&Probe::i32>("i32"), Field<&Probe::u32>("u32"),
         Field<&Probe::i64>("i64"), Field<&Probe::u64>("u64"), Field<&Probe::f>("f"), Field<&Probe::d>("d"),
         Field<&Probe::ints>("ints"), Field<&Probe::reals>("reals"), Field<&Probe::texts>("texts")});
    return declaration;
  }
};

TEST(NrbfReaderTest, PrimitivesReadFromTheirWireForm) {
  StreamBytes s;
  s.Header().Library(2, "Tests, Version=1.0.0.0");
  s.Class(1, "Tests.Probe",
          {"b", "u8", "i8", "i16", "u16", "i32", "u32", "i64", "u64", "f", "d", "ints", "reals", "texts"});
  // Eleven plain numbers, two arrays of primitives and one array of texts, in the order of the
  // names above.
  s.Raw({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 7, 6});
  // Thirteen type codes for fourteen members: one for each of the eleven primitives, then the
  // element types of ints (8) and reals (6). The text array needs none. The closing 2 is the
  // library id.
  s.Raw({1, 2, 10, 7, 14, 8, 15, 9, 16, 11, 6, 8, 6}).I32(2);
  s.Raw({1});                                               // true
  s.Raw({0xFE});                                            // 254
  s.Raw({0x80});                                            // -128
  // Multi-byte values are little-endian, so 00 80 is 0x8000, the lowest 16-bit signed value. The
  // values in this block sit at the limits of their types, where a wrong width or sign would show.
  s.Raw({0x00, 0x80});                                      // -32768
  s.Raw({0xFF, 0xFF});                                      // 65535
  s.I32(-2);                                                // Int32
  s.Raw({0xFF, 0xFF, 0xFF, 0xFF});                          // 4294967295
  s.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});  // INT64_MAX
  s.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // UINT64_MAX
  s.Raw({0x00, 0x00, 0xC0, 0x3F});                          // 1.5f
  s.Raw({0, 0, 0, 0, 0, 0, 0x04, 0xC0});                    // -2.5
  // The arrays are not stored inside the record. It refers to objects 3, 4 and 5, which follow it
  // in that order.
  s.Ref(3).Ref(4).Ref(5);
  s.U8(15).I32(3).I32(2).U8(8).I32(7).I32(-7);                       // Int32[] {7, -7}
  s.U8(15).I32(4).I32(1).U8(6).Raw({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});  // Double[] {1.0}
  s.U8(17).I32(5).I32(3).String(6, "a").Null().String(7, "c").End();
  const auto p = BinarySerializer::ConvertFromBytes<Probe>(s.bytes);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->b);
  EXPECT_EQ(p->u8, 254);
  EXPECT_EQ(p->i8, -128);
  EXPECT_EQ(p->i16, -32768);
  EXPECT_EQ(p->u16, 65535);
  EXPECT_EQ(p->i32, -2);
  EXPECT_EQ(p->u32, 4294967295u);
  EXPECT_EQ(p->i64, INT64_MAX);
  EXPECT_EQ(p->u64, UINT64_MAX);
  EXPECT_EQ(p->f, 1.5f);
  EXPECT_EQ(p->d, -2.5);
  EXPECT_EQ(p->ints, (std::vector<std::int32_t>{7, -7}));
  EXPECT_EQ(p->reals, (std::optional<std::vector<double>>(std::vector<double>{1.0})));
  EXPECT_EQ(p->texts, (std::vector<std::optional<std::string>>{"a", std::nullopt, "c"}));
  // Our writer gives back the very same stream.
  const auto again = BinarySerializer::ConvertToBytes(*p);
  ASSERT_TRUE(again.has_value());
  // This also fixes the numbering: the three arrays take ids 3 to 5 before the texts inside the
  // last one get 6 and 7, so a writer that numbered entries as it entered an array would differ.
  EXPECT_EQ(*again, s.bytes);
}

TEST(NrbfReaderTest, TypedReadsRejectMismatches) {
  struct Case {
    const char* what;
    StreamBytes stream;
  };
  std::vector<Case> cases;
  {
    StreamBytes s;  // _lengthIn declared as a text
    s.Header().Library(2, kHybridLibrary);
    s.Class(1, "OrvelHybrid.HybridManifest",
            {"_lengthIn", "_hashIn", "_lengthOut", "_hashOut", "_version", "_metaItems", "_dataItems"});
    // The leading 1 declares _lengthIn as a text, so just two primitive codes remain, for
    // _lengthOut and _version.
    s.Raw({1, 1, 0, 1, 0, 4, 4, 8, 8}).Text("OrvelHybrid.HybridManifestItem[]").I32(2);
    s.Text("OrvelHybrid.HybridManifestItem[]").I32(2).I32(2);
    // The text "1000" looks like a number but must not be converted: the declared kind has to
    // match the field.
    s.String(3, "1000").Null().I32(1).Null().I32(7).Null().Null().End();
    cases.push_back({"member of another type", s});
  }
  {
    StreamBytes s;  // _version missing
    s.Header().Library(2, kHybridLibrary);
    s.Class(1, "OrvelHybrid.HybridManifest",
            {"_lengthIn", "_hashIn", "_lengthOut", "_hashOut", "_metaItems", "_dataItems"});
    s.Raw({0, 1, 0, 1, 4, 4, 8, 8}).Text("OrvelHybrid.HybridManifestItem[]").I32(2);
    s.Text("OrvelHybrid.HybridManifestItem[]").I32(2).I32(2);
    // Six values for six members, so the stream is complete in itself. A member the record
    // declares may not be missing, although a surplus one is tolerated, as the test with _extra
    // shows.
    s.I32(1).Null().I32(1).Null().Null().Null().End();
    cases.push_back({"missing member", s});
  }
  {
    StreamBytes s;  // same class name, another library
    // Members and class name are those of a real manifest; the library name alone makes this a
    // different type.
    s.Header().Library(2, "OtherLib, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null").ManifestClass();
    s.I32(1).Null().I32(1).Null().I32(7).Null().Null().End();
    cases.push_back({"another library", s});
  }
  {
    StreamBytes s;  // the item array holds a text
    s.Header().Library(2, kHybridLibrary).ManifestClass();
    s.I32(1).Null().I32(1).Null().I32(7).Ref(3).Null();
    // The array is declared as holding items, yet its single entry is a text. That is found when
    // the entry is converted, not from the array's own header.
    s.ItemArray(3, 1).String(4, "not an item").End();
    cases.push_back({"array element of another type", s});
  }
  {
    StreamBytes s;  // the root is a text
    s.Header(1).String(1, "hello").End();
    cases.push_back({"root is not a record", s});
  }
  for (const auto& c : cases) {
    // The stream itself is well formed; only the typed read refuses it.
    EXPECT_TRUE(ChangeList::ReadObjectGraph(c.stream.bytes).graph.has_value()) << c.what;
    // Together with the check above, this separates the two layers: the generic graph read accepts
    // the stream, and the conversion to HybridManifest turns it down with a null result.
    EXPECT_EQ(BinarySerializer::ConvertFromBytes<HybridManifest>(c.stream.bytes), nullptr) << c.what;
  }
}

// A record that may hold itself: reading must refuse a cycle instead of looping.
struct Chain {
  std::int32_t value = 0;
  std::shared_ptr<Chain> next;
  static const ChangeList::RecordDeclaration<Chain>& Record() {
    static const ChangeList::RecordDeclaration<Chain> declaration(
        "Tests.Chain", "Tests",
        {ChangeList::Field<&Chain::value>("value"), ChangeList::Field<&Chain::next>("next")});
    return declaration;
  }
};

// Object 1 has value 1 and points to object 3, which has value 2 and whose next is `lastNext`: 0
// ends the chain, 1 leads back to the root and 3 makes the object point to itself.
StreamBytes ChainStream(std::int32_t lastNext) {
  StreamBytes s;
  s.Header().Library(2, "Tests");
  s.Class(1, "Tests.Chain", {"value", "next"}).Raw({0, 4, 8}).Text("Tests.Chain").I32(2).I32(2);
  s.I32(1).Ref(3);
  s.ClassWithId(3, 1).I32(2);
  if (lastNext == 0) {
    s.Null();
  } else {
    s.Ref(lastNext);
  }
  // The comma operator finishes End() before `s` is copied into the result, so the returned stream
  // includes the end record.
  return s.End(), s;
}

TEST(NrbfReaderTest, RecordCyclesAreRefusedAndChainsRead) {
  const auto chain = BinarySerializer::ConvertFromBytes<Chain>(ChainStream(0).bytes);
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain->next, nullptr);
  EXPECT_EQ(chain->next->value, 2);
  EXPECT_EQ(chain->next->next, nullptr);
  // Refusing matters beyond endless recursion: links are shared pointers, so a cycle that was
  // built would keep itself alive and never be freed.
  EXPECT_EQ(BinarySerializer::ConvertFromBytes<Chain>(ChainStream(1).bytes), nullptr);  // 1 -> 3 -> 1
  EXPECT_EQ(BinarySerializer::ConvertFromBytes<Chain>(ChainStream(3).bytes), nullptr);  // 3 -> 3

  // Chains by reference are bounded by the typed read's depth, not by the stack.
  for (const auto& [links, readable] : {std::pair{50, true}, std::pair{5000, false}}) {
    // Builds objects 1 to `links`, each holding its own id as its value and pointing to the next.
    // Object 2 has the same number as the library, so library ids and object ids must be looked up
    // separately.
    StreamBytes s;
    s.Header().Library(2, "Tests");
    s.Class(1, "Tests.Chain", {"value", "next"})
        .Raw({0, 4, 8})
        .Text("Tests.Chain")
        .I32(2)
        .I32(2)
        .I32(1)
        .Ref(2);
    // Covers the middle links; the root is already written and the last one, with a null next,
    // follows. For 50 links this loop writes ids 2 to 49.
    for (std::int32_t id = 2; id < links; ++id) s.ClassWithId(id, 1).I32(id).Ref(id + 1);
    s.ClassWithId(links, 1).I32(links).Null().End();
    const auto head = BinarySerializer::ConvertFromBytes<Chain>(s.bytes);
    EXPECT_EQ(head != nullptr, readable) << links;
    // The refused chain has nothing to walk, and the check above has already recorded whether
    // refusal was right.
    if (!head) continue;
    std::int32_t count = 0;
    // The counter goes up once per link, so the values must run 1, 2, 3 and so on without a gap.
    // The check after the loop then catches a chain that was cut short.
    for (auto link = head; link; link = link->next) EXPECT_EQ(link->value, ++count);
    EXPECT_EQ(count, links);
  }
}

}  // namespace
