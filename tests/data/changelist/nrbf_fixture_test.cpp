// The sample files written by the other side of the format: each must read to exactly the
// values listed beside it, and writing those values must give the same bytes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "StreamBytes.h"
#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ChangeList.h"
#include "data/changelist/RecordJson.h"
#include "data/manifest/HybridManifest.h"

namespace {

using ChangeList::BinarySerializer;
using ChangeList::FileCollection;
using changelist_test::Bytes;
using changelist_test::FixtureFile;
using nlohmann::json;
using OrvelHybrid::HybridManifest;
using OrvelHybrid::HybridManifestItem;
using OrvelHybrid::HybridManifestItems;

// ---- values <-> JSON in the listing's shape, through the records' own accessors ----

json Text(const std::optional<std::string>& s) {
  // An absent text becomes JSON null while "" stays an empty JSON string, so a comparison with a
  // listing can tell the two apart.
  return s ? json(*s) : json(nullptr);
}
std::optional<std::string> Text(const json& j) {
  return j.is_null() ? std::nullopt : std::optional<std::string>(j.get<std::string>());
}

json Items(const HybridManifestItems& items) {
  if (!items) return nullptr;
  // Starts from an explicit array because a default json value is null: an array with no entries
  // must come out as [] and not look like the missing array handled above.
  json out = json::array();
  for (const auto& item : *items) {
    if (!item) {
      out.push_back(nullptr);
      continue;
    }
    out.push_back({{"_start", item->Start()}, {"_length", item->Length()}});
  }
  return out;
}
HybridManifestItems Items(const json& j) {
  if (j.is_null()) return std::nullopt;
  std::vector<std::shared_ptr<HybridManifestItem>> out;
  // Each entry has to be an object holding both numbers; the json values convert implicitly to the
  // constructor's parameter types.
  for (const auto& item : j)
    out.push_back(std::make_shared<HybridManifestItem>(item["_start"], item["_length"]));
  return out;
}

// The keys must match the listing's member names exactly. Their order is free, since json objects
// compare by key and not by position.
json ManifestFields(const HybridManifest& m) {
  return {{"_lengthIn", m.LengthIn()},         {"_hashIn", Text(m.HashIn())},
          {"_lengthOut", m.LengthOut()},       {"_hashOut", Text(m.HashOut())},
          {"_version", m.Version()},           {"_metaItems", Items(m.MetaItems())},
          {"_dataItems", Items(m.DataItems())}};
}
// The json is const, so operator[] cannot insert a missing key: all seven must be present, with
// null written out where a text or an array is absent.
HybridManifest ManifestFrom(const json& f) {
  return HybridManifest(f["_lengthIn"], Text(f["_hashIn"]), f["_lengthOut"], Text(f["_hashOut"]),
                        f["_version"], Items(f["_metaItems"]), Items(f["_dataItems"]));
}

json Array(const ChangeList::TextArray& a) {
  if (!a) return nullptr;
  json out = json::array();
  for (const auto& text : *a) out.push_back(Text(text.ToOptional()));
  return out;
}
ChangeList::TextArray Array(const json& j) {
  if (j.is_null()) return std::nullopt;
  std::vector<ChangeList::SharedText> out;
  for (const auto& text : j) out.emplace_back(Text(text));
  return out;
}
json Collection(const std::shared_ptr<FileCollection>& c) {
  if (!c) return nullptr;
  return {{"Folders", Array(c->Folders)}, {"Files", Array(c->Files)}, {"Extensions", Array(c->Extensions)}};
}
// JSON null gives no collection at all, whereas an object whose three arrays are null gives a
// FileCollection without arrays. The two are different values and must both survive the
// conversion.
std::shared_ptr<FileCollection> Collection(const json& j) {
  if (j.is_null()) return nullptr;
  return std::make_shared<FileCollection>(Array(j["Folders"]), Array(j["Files"]), Array(j["Extensions"]));
}
json ChangeListFields(const ChangeList::ChangeList& c) {
  return {{"PathFrom", Text(c.PathFrom)},
          {"PathTo", Text(c.PathTo)},
          {"Create", Collection(c.Create)},
          {"Delete", Collection(c.Delete)},
          {"Modify", Collection(c.Modify)}};
}
ChangeList::ChangeList ChangeListFrom(const json& f) {
  return ChangeList::ChangeList(Text(f["PathFrom"]), Text(f["PathTo"]), Collection(f["Create"]),
                                Collection(f["Delete"]), Collection(f["Modify"]));
}

struct Fixture {
  std::string name;
  Bytes bin;
  json listing;
};

Fixture Load(const std::string& name) {
  Fixture f{name, changelist_test::ReadBytes(FixtureFile(name + ".bin")),
            json::parse(changelist_test::ReadText(FixtureFile(name + ".txt")))};
  // A non-fatal check, because gtest's ASSERT macros need a function returning void. With an empty
  // sample the failure is recorded and the caller still continues with the fixture.
  EXPECT_FALSE(f.bin.empty()) << "missing sample " << name;
  return f;
}

const char* const kManifests[] = {"manifest_basic", "manifest_empty_arrays", "manifest_null_arrays",
                                  "manifest_large"};
const char* const kChangeLists[] = {"changelist_basic", "changelist_nulls"};

TEST(NrbfFixtureTest, ManifestsReadToTheListedValues) {
  for (const char* name : kManifests) {
    const Fixture f = Load(name);
    ASSERT_EQ(f.listing["type"], "OrvelHybrid.HybridManifest") << name;
    const auto manifest = BinarySerializer::ConvertFromBytes<HybridManifest>(f.bin);
    // A refused read comes back as a null pointer, so this check has to precede the dereference.
    // Being fatal, it also leaves the test, and later samples are not tried.
    ASSERT_NE(manifest, nullptr) << name;
    EXPECT_EQ(ManifestFields(*manifest), f.listing["fields"]) << name;
  }
}

TEST(NrbfFixtureTest, ManifestsWriteToTheSameBytes) {
  for (const char* name : kManifests) {
    const Fixture f = Load(name);
    // The record is built from the listing and not from a read of the sample, so a mistake shared
    // by reader and writer cannot cancel itself out.
    const auto bytes = BinarySerializer::ConvertToBytes(ManifestFrom(f.listing["fields"]));
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_EQ(*bytes, f.bin) << name;
  }
}

TEST(NrbfFixtureTest, ChangeListsReadToTheListedValues) {
  for (const char* name : kChangeLists) {
    const Fixture f = Load(name);
    ASSERT_EQ(f.listing["type"], "ChangeList.ChangeList") << name;
    const auto list = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(f.bin);
    ASSERT_NE(list, nullptr) << name;
    EXPECT_EQ(ChangeListFields(*list), f.listing["fields"]) << name;
  }
}

TEST(NrbfFixtureTest, ChangeListsWriteToTheSameBytes) {
  for (const char* name : kChangeLists) {
    const Fixture f = Load(name);
    const auto bytes = BinarySerializer::ConvertToBytes(ChangeListFrom(f.listing["fields"]));
    ASSERT_TRUE(bytes.has_value()) << name;
    // Whole-stream equality also pins what a read would not notice, such as the object ids chosen
    // and the order in which records are written.
    EXPECT_EQ(*bytes, f.bin) << name;
  }
}

TEST(NrbfFixtureTest, NullAndEmptyStayDistinct) {
  const auto nulls = BinarySerializer::ConvertFromBytes<HybridManifest>(Load("manifest_null_arrays").bin);
  const auto empty = BinarySerializer::ConvertFromBytes<HybridManifest>(Load("manifest_empty_arrays").bin);
  ASSERT_NE(nulls, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(nulls->MetaItems().has_value());
  EXPECT_FALSE(nulls->HashIn().has_value());
  // The optional is checked first, since the next line dereferences it: here the array exists and
  // has no entries, while in the other sample it is absent.
  ASSERT_TRUE(empty->MetaItems().has_value());
  EXPECT_TRUE(empty->MetaItems()->empty());

  const auto list = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(Load("changelist_nulls").bin);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->PathFrom.has_value());
  // One record holds both states side by side, a null PathFrom and a PathTo of "", so a reader
  // that merged them would fail here.
  EXPECT_EQ(list->PathTo, std::optional<std::string>(""));
}

// The samples are valid streams, so what refuses them is the comparison of the root with the
// requested type. Refusal is a null result, not an exception.
TEST(NrbfFixtureTest, EachSampleIsRejectedAsTheOtherRecordType) {
  for (const char* name : kManifests)
    EXPECT_EQ(BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(Load(name).bin), nullptr) << name;
  for (const char* name : kChangeLists)
    EXPECT_EQ(BinarySerializer::ConvertFromBytes<HybridManifest>(Load(name).bin), nullptr) << name;
}

TEST(NrbfFixtureTest, AMissingSampleFailsByItsName) {
  try {
    FixtureFile("no_such_sample.bin");
    // Reached when FixtureFile returns normally. The handler below expects the bare file name in
    // the message, without any directory in front of it.
    ADD_FAILURE() << "no failure for a missing sample";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "fixture missing: no_such_sample.bin");
  }
}

TEST(NrbfFixtureTest, JsonRenderingMatchesTheListings) {
  for (const char* name :
       {"manifest_basic", "manifest_null_arrays", "manifest_large", "changelist_basic", "changelist_nulls"}) {
    Fixture f = Load(name);
    std::string error;
    const auto text = ChangeList::RecordJson::FromBytes(f.bin, error);
    ASSERT_TRUE(text.has_value()) << name << ": " << error;
    // The notes belong to the listing alone and would make the comparison fail. Erasing a key that
    // is absent does nothing, so listings without notes work too.
    f.listing.erase("notes");
    // Parsing the rendered text first makes the check independent of indentation and key order.
    // Unlike the read tests, it covers the whole document, including the type name.
    EXPECT_EQ(json::parse(*text), f.listing) << name;
  }
}

}  // namespace
