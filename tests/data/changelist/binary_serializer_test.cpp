// The typed operations: round trips, files, memory streams and their failure values.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "StreamBytes.h"
#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ChangeList.h"
#include "data/changelist/ObjectGraphReader.h"
#include "data/manifest/HybridManifest.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using ChangeList::BinarySerializer;
using ChangeList::FileCollection;
using changelist_test::Bytes;
using OrvelHot::MemoryStream;
using OrvelHybrid::HybridManifest;
using OrvelHybrid::HybridManifestItem;

// One sample covers the hard cases of the format: a missing text (the output hash), an item held
// by both arrays and a null entry inside an array. It holds two distinct items, (0, 5) and the
// shared (5, 6). Each call builds new objects, so two samples are equal in value but share no
// pointers.
HybridManifest SampleManifest() {
  auto shared = std::make_shared<HybridManifestItem>(5, 6);
  return HybridManifest(
      100, "IN", 116, std::nullopt, 3,
      std::vector<std::shared_ptr<HybridManifestItem>>{std::make_shared<HybridManifestItem>(0, 5), shared},
      std::vector<std::shared_ptr<HybridManifestItem>>{shared, nullptr});
}

// Compares by value only, so a lost sharing between the arrays goes unnoticed here and the
// round-trip test checks it separately. A failed ASSERT leaves just this helper; the calling test
// runs on.
void ExpectSameManifest(const HybridManifest& a, const HybridManifest& b) {
  EXPECT_EQ(a.LengthIn(), b.LengthIn());
  EXPECT_EQ(a.HashIn(), b.HashIn());
  EXPECT_EQ(a.LengthOut(), b.LengthOut());
  EXPECT_EQ(a.HashOut(), b.HashOut());
  EXPECT_EQ(a.Version(), b.Version());
  // The pairs hold pointers to the optional arrays. A null array and an empty one count as
  // different, and presence and size must agree before any element is read.
  for (auto items :
       {std::make_pair(&a.MetaItems(), &b.MetaItems()), std::make_pair(&a.DataItems(), &b.DataItems())}) {
    ASSERT_EQ(items.first->has_value(), items.second->has_value());
    if (!items.first->has_value()) continue;
    ASSERT_EQ((*items.first)->size(), (*items.second)->size());
    for (std::size_t i = 0; i < (*items.first)->size(); ++i) {
      const auto& x = (**items.first)[i];
      const auto& y = (**items.second)[i];
      // Must stay an ASSERT: with only one of the two items null, the lines below would read
      // through a null pointer.
      ASSERT_EQ(x == nullptr, y == nullptr);
      if (x) {
        EXPECT_EQ(x->Start(), y->Start());
        EXPECT_EQ(x->Length(), y->Length());
      }
    }
  }
}

TEST(BinarySerializerTest, RoundTripKeepsValuesNullsAndSharing) {
  const HybridManifest original = SampleManifest();
  const auto bytes = BinarySerializer::ConvertToBytes(original);
  ASSERT_TRUE(bytes.has_value());
  const auto back = BinarySerializer::ConvertFromBytes<HybridManifest>(*bytes);
  ASSERT_NE(back, nullptr);
  ExpectSameManifest(original, *back);
  // The item held by both arrays was written once and comes back as one object.
  EXPECT_EQ((*back->MetaItems())[1], (*back->DataItems())[0]);
  // Reads the raw graph as well, because the pointer check above sees only the rebuilt manifest
  // and not how many records were stored.
  const auto graph = ChangeList::ReadObjectGraph(*bytes);
  ASSERT_TRUE(graph.graph.has_value());
  std::size_t objects = 0;
  for (const auto& node : graph.graph->nodes) objects += node.kind == ChangeList::NodeKind::Object;
  EXPECT_EQ(objects, 3u);  // the manifest and two distinct items

  // The arrays are the created folders, created files, deleted files and modified files, in that
  // order. They cover a null array, an empty one and one with a repeated entry, which must all
  // come back as they were: null not turned into empty, "m" still there twice.
  const ChangeList::ChangeList list("from", std::nullopt, std::vector<ChangeList::SharedText>{"d"},
                                    std::nullopt, std::vector<ChangeList::SharedText>{},
                                    std::vector<ChangeList::SharedText>{"m", "m"});
  const auto listBytes = BinarySerializer::ConvertToBytes(list);
  ASSERT_TRUE(listBytes.has_value());
  const auto listBack = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(*listBytes);
  ASSERT_NE(listBack, nullptr);
  EXPECT_EQ(listBack->PathFrom, list.PathFrom);
  EXPECT_EQ(listBack->PathTo, list.PathTo);
  // Both paths were checked above; this compares the three collections field by field. The
  // six-array constructor makes each collection of the original, so only the one read back needs a
  // null check.
  for (auto [x, y] : {std::pair{list.Create, listBack->Create}, std::pair{list.Delete, listBack->Delete},
                      std::pair{list.Modify, listBack->Modify}}) {
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(x->Folders, y->Folders);
    EXPECT_EQ(x->Files, y->Files);
    EXPECT_EQ(x->Extensions, y->Extensions);
  }
}

TEST(BinarySerializerTest, ConversionsFailToNull) {
  EXPECT_EQ(BinarySerializer::ConvertFromBytes<HybridManifest>(Bytes{}), nullptr);
  // A 0 opens the header record, but only two of the four bytes of the root id follow, so the
  // input ends inside the header.
  EXPECT_EQ(BinarySerializer::ConvertFromBytes<HybridManifest>(Bytes{0, 1, 2}), nullptr);
  // A list without any collections is still a valid record. The same bytes are then asked for as a
  // manifest, so that refusal can come only from the type and not from damage.
  const auto listBytes =
      BinarySerializer::ConvertToBytes(ChangeList::ChangeList("a", "b", nullptr, nullptr, nullptr));
  ASSERT_TRUE(listBytes.has_value());
  EXPECT_NE(BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(*listBytes), nullptr);
  EXPECT_EQ(BinarySerializer::ConvertFromBytes<HybridManifest>(*listBytes), nullptr);
  // A null record gives no bytes at all, rather than a stream that stores a null.
  EXPECT_FALSE(BinarySerializer::ConvertToBytes(std::shared_ptr<HybridManifest>()).has_value());
}

// Saving answers 0 or -1 and loading answers null on failure, so callers must test the result; no
// case here expects an exception.
TEST(BinarySerializerTest, SaveAndLoadFiles) {
  testsupport::TempFolder dir;
  const std::string path = (dir.Path() / "manifest.bin").string();
  // An existing, longer file is truncated.
  { std::ofstream(path, std::ios::binary) << std::string(5000, 'x'); }
  ASSERT_EQ(BinarySerializer::SaveToBinary(SampleManifest(), path), 0);
  // Made from a second, separately built sample: equal bytes show that the output depends on the
  // values and not on object addresses.
  const auto expected = BinarySerializer::ConvertToBytes(SampleManifest());
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(changelist_test::ReadBytes(path), *expected);
  const auto back = BinarySerializer::LoadFromBinary<HybridManifest>(path);
  ASSERT_NE(back, nullptr);
  ExpectSameManifest(SampleManifest(), *back);
  EXPECT_EQ(BinarySerializer::LoadFromBinary<ChangeList::ChangeList>(path), nullptr);

  // Saving does not create missing parent folders, and the failed attempt must leave none behind.
  const fs::path missingDir = dir.Path() / "no_such_dir";
  EXPECT_EQ(BinarySerializer::SaveToBinary(SampleManifest(), (missingDir / "m.bin").string()), -1);
  EXPECT_FALSE(fs::exists(missingDir));
  // A null record must be refused before the file is created, otherwise an empty null.bin would
  // remain.
  EXPECT_EQ(
      BinarySerializer::SaveToBinary(std::shared_ptr<HybridManifest>(), (dir.Path() / "null.bin").string()),
      -1);
  EXPECT_FALSE(fs::exists(dir.Path() / "null.bin"));
  EXPECT_EQ(BinarySerializer::LoadFromBinary<HybridManifest>((dir.Path() / "missing.bin").string()), nullptr);
  EXPECT_EQ(BinarySerializer::LoadFromBinary<HybridManifest>((dir.Path() / ".").string()),
            nullptr);  // a folder

  { std::ofstream(dir.Path() / "damaged.bin", std::ios::binary) << "\x00\x01garbage"; }
  EXPECT_EQ(BinarySerializer::LoadFromBinary<HybridManifest>((dir.Path() / "damaged.bin").string()), nullptr);

  // Loading fails on a file that can be read but not written, so it needs write access too. This
  // comes last because it takes the write permission from the file used above.
  if (::geteuid() != 0) {  // the superuser may write read-only files
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_EQ(BinarySerializer::LoadFromBinary<HybridManifest>(path), nullptr);
  }
}

TEST(BinarySerializerTest, StreamsReadFromTheirPositionAndCloseOnSuccess) {
  const auto record = BinarySerializer::ConvertToBytes(SampleManifest());
  ASSERT_TRUE(record.has_value());
  // Three bytes stand before the record, so it starts at position 3, and only a stream set there
  // can be read.
  Bytes buffer = {0xAA, 0xBB, 0xCC};
  buffer.insert(buffer.end(), record->begin(), record->end());
  buffer.push_back(0xDD);  // bytes after the record are left

  MemoryStream ms(buffer);
  ms.SetPosition(3);
  const auto m = BinarySerializer::ConvertFromStream<HybridManifest>(ms);
  ASSERT_NE(m, nullptr);
  ExpectSameManifest(SampleManifest(), *m);
  EXPECT_FALSE(ms.IsOpen());
  // The position can still be asked for after closing. It stands right behind the record, at the
  // 0xDD, so the trailing byte was not consumed.
  EXPECT_EQ(ms.Position(), 3 + record->size());

  // On failure the caller keeps the stream: it stays open and is back at the position where the
  // attempt began.
  MemoryStream atStart(buffer);  // position 0 is not a stream header
  EXPECT_EQ(BinarySerializer::ConvertFromStream<HybridManifest>(atStart), nullptr);
  EXPECT_TRUE(atStart.IsOpen());
  EXPECT_EQ(atStart.Position(), 0u);

  // The bytes are a sound manifest; the wrong requested type alone counts as failure and also
  // leaves the stream open.
  MemoryStream wrongType(*record);
  EXPECT_EQ(BinarySerializer::ConvertFromStream<ChangeList::ChangeList>(wrongType), nullptr);
  EXPECT_TRUE(wrongType.IsOpen());

  MemoryStream closed(*record);
  closed.Close();
  EXPECT_EQ(BinarySerializer::ConvertFromStream<HybridManifest>(closed), nullptr);
}

// One collection fills all three roles. The first comparisons below are between pointers, so three
// equal copies would fail them.
TEST(BinarySerializerTest, RecordsSharedThroughPointersAreWrittenOnce) {
  auto files = std::make_shared<FileCollection>(std::nullopt, std::vector<ChangeList::SharedText>{"same"},
                                                std::nullopt);
  const ChangeList::ChangeList list("a", "b", files, files, files);
  const auto bytes = BinarySerializer::ConvertToBytes(list);
  ASSERT_TRUE(bytes.has_value());
  const auto back = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(*bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Create, back->Delete);
  EXPECT_EQ(back->Delete, back->Modify);
  EXPECT_EQ(back->Create->Files, files->Files);
}

}  // namespace
