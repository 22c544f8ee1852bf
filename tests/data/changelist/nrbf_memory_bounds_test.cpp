// Hostile streams under 1 MiB whose decoded form would be huge: one long text referred to from
// thousands of places, runs of nulls, thousands of tiny records, a class of a million members,
// deep indentation and arrays referred to many times. Each must be read with shared texts or
// refused with a clear error, and all of it with the heap well below 64 MiB at its peak.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "StreamBytes.h"
#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ChangeList.h"
#include "data/changelist/RecordJson.h"
#include "data/manifest/HybridManifest.h"
#include "support/HeapPeak.h"

namespace {

using ChangeList::BinarySerializer;
using ChangeList::RecordJson;
using changelist_test::kGlobalBase;
using changelist_test::StreamBytes;
using testsupport::HeapPeak;

constexpr std::size_t kMiB = std::size_t{1} << 20;
// What reading, typing and rendering one hostile stream may take at the peak, together.
constexpr std::size_t kPeakLimit = 32 * kMiB;

// The root change list (object 1, null paths) referring to its three collections by id (0: null).
StreamBytes ListHead(std::int32_t create, std::int32_t remove, std::int32_t modify) {
  StreamBytes s;
  s.Header().Library(2, kGlobalBase);
  s.Class(1, "ChangeList.ChangeList", {"PathFrom", "PathTo", "Create", "Delete", "Modify"})
      .Raw({1, 1, 4, 4, 4});
  for (int i = 0; i < 3; ++i) s.Text("ChangeList.FileCollection").I32(2);
  s.I32(2).Null().Null();
  for (const std::int32_t id : {create, remove, modify}) id != 0 ? s.Ref(id) : s.Null();
  return s;
}

// A collection (object `id`) whose three arrays are references by id (0: null); the first
// collection of a stream carries the class record, later ones refer to it.
void Collection(StreamBytes& s, std::int32_t id, std::int32_t first, std::int32_t folders, std::int32_t files,
                std::int32_t extensions) {
  if (id == first) {
    s.Class(id, "ChangeList.FileCollection", {"Folders", "Files", "Extensions"}).Raw({6, 6, 6}).I32(2);
  } else {
    s.ClassWithId(id, first);
  }
  for (const std::int32_t ref : {folders, files, extensions}) ref != 0 ? s.Ref(ref) : s.Null();
}

// A change list whose created files are `count` references to one text of `textSize` bytes.
StreamBytes SharedTextList(std::size_t textSize, std::int32_t count) {
  StreamBytes s = ListHead(3, 0, 0);
  Collection(s, 3, 3, 0, 4, 0);
  s.U8(17).I32(4).I32(count).String(5, std::string(textSize, 'p'));
  for (std::int32_t i = 1; i < count; ++i) s.Ref(5);
  s.End();
  return s;
}

struct Outcome {
  std::shared_ptr<ChangeList::ChangeList> list;
  bool rendered = false;
  std::string renderError;
  std::size_t peak = 0;
};

// Reads `bytes` as a change list and renders it as JSON, measuring the heap of both.
Outcome ReadAndRender(const StreamBytes& stream) {
  Outcome outcome;
  {
    HeapPeak heap;
    outcome.list = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(stream.bytes);
    outcome.rendered = RecordJson::FromBytes(stream.bytes, outcome.renderError).has_value();
    outcome.peak = heap.PeakBytes();
  }
  return outcome;
}

TEST(NrbfMemoryBoundsTest, ATextReferredToFromManyPlacesIsSharedAndItsJsonFormRefused) {
  // 10,000 references to one 100 KB text: about 150 KB of stream, 1 GB if copied per reference.
  for (const std::int32_t count : {10000, 170000}) {
    const StreamBytes s = SharedTextList(100000, count);
    ASSERT_LT(s.bytes.size(), kMiB);
    const Outcome o = ReadAndRender(s);
    ASSERT_NE(o.list, nullptr) << count;
    const auto& files = o.list->Create->Files;
    ASSERT_TRUE(files.has_value());
    ASSERT_EQ(files->size(), static_cast<std::size_t>(count));
    EXPECT_EQ(files->front()->size(), 100000u);
    EXPECT_EQ(files->front().Buffer(), files->back().Buffer()) << "one buffer for every entry";
    EXPECT_FALSE(o.rendered);
    EXPECT_NE(o.renderError.find("would take more than"), std::string::npos) << o.renderError;
    if (HeapPeak::Available()) EXPECT_LT(o.peak, kPeakLimit) << count;
  }
}

TEST(NrbfMemoryBoundsTest, StreamsThatDecodeTooLargeAreRefused) {
  struct Case {
    const char* what;
    std::function<StreamBytes()> make;
  };
  const Case cases[] = {
      {"runs of nulls claiming 100 million entries",
       [] {
         StreamBytes s = ListHead(3, 0, 0);
         Collection(s, 3, 3, 0, 4, 0);
         s.U8(17).I32(4).I32(0x7FFFFFFF);
         for (int i = 0; i < 450000; ++i) s.U8(13).U8(255);
         return s.End();
       }},
      {"140,000 empty texts",
       [] {
         StreamBytes s = ListHead(3, 0, 0);
         Collection(s, 3, 3, 0, 4, 0);
         s.U8(17).I32(4).I32(140000);
         for (std::int32_t id = 5; id < 140005; ++id) s.String(id, "");
         return s.End();
       }},
      {"a class of a million members",
       [] {
         StreamBytes s;
         s.Header().Library(2, kGlobalBase).U8(3).I32(1).Text("ChangeList.ChangeList").I32(1000000);
         for (int i = 0; i < 1000000; ++i) s.U8(0);
         return s.I32(2).End();
       }},
      {"200,000 nulls 200 arrays deep, each an indented line",
       [] {
         StreamBytes s;
         s.Header();
         for (std::int32_t id = 1; id < 200; ++id) s.U8(16).I32(id).I32(1).Ref(id + 1);
         s.U8(16).I32(200).I32(200000);
         for (int i = 0; i < 200000; ++i) s.Null();
         return s.End();
       }},
      {"one 150,000-entry array behind all nine arrays of three collections",
       [] {
         StreamBytes s = ListHead(3, 4, 5);
         Collection(s, 3, 3, 6, 6, 6);
         Collection(s, 4, 3, 6, 6, 6);
         Collection(s, 5, 3, 6, 6, 6);
         s.U8(17).I32(6).I32(150000).String(7, "x");
         for (int i = 1; i < 150000; ++i) s.Ref(7);
         return s.End();
       }},
  };
  for (const Case& c : cases) {
    const StreamBytes s = c.make();
    ASSERT_LT(s.bytes.size(), kMiB) << c.what;
    const Outcome o = ReadAndRender(s);
    EXPECT_EQ(o.list, nullptr) << c.what;
    EXPECT_FALSE(o.rendered) << c.what;
    EXPECT_NE(o.renderError.find("would take more than"), std::string::npos)
        << c.what << ": " << o.renderError;
    if (HeapPeak::Available()) EXPECT_LT(o.peak, kPeakLimit) << c.what;
  }
}

TEST(NrbfMemoryBoundsTest, ALargeOrdinaryManifestStillReadsAndRenders) {
  // 40,000 items, close to 1 MiB: the budgets leave room for what real files hold.
  std::vector<std::shared_ptr<OrvelHybrid::HybridManifestItem>> meta, data;
  for (int i = 0; i < 20000; ++i) {
    meta.push_back(std::make_shared<OrvelHybrid::HybridManifestItem>(i * 100, 100));
    data.push_back(std::make_shared<OrvelHybrid::HybridManifestItem>(2000000 + i * 100, 100));
  }
  const OrvelHybrid::HybridManifest manifest(1000, "IN", 1016, "OUT", 3, meta, data);
  const auto bytes = BinarySerializer::ConvertToBytes(manifest);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_GT(bytes->size(), 800000u);
  ASSERT_LT(bytes->size(), kMiB);
  HeapPeak heap;
  const auto back = BinarySerializer::ConvertFromBytes<OrvelHybrid::HybridManifest>(*bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->DataItems()->size(), 20000u);
  std::string error;
  EXPECT_TRUE(RecordJson::FromBytes(*bytes, error).has_value()) << error;
  if (HeapPeak::Available()) EXPECT_LT(heap.PeakBytes(), kPeakLimit);
}

}  // namespace
