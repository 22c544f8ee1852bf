// JSON rendering of decoded graphs beyond the samples: value kinds, shared nodes, and the graphs
// it must refuse to render (cycles) or cannot read.
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "StreamBytes.h"
#include "data/changelist/ObjectGraphReader.h"
#include "data/changelist/RecordJson.h"

namespace {

using ChangeList::RecordJson;
using changelist_test::StreamBytes;
using nlohmann::json;
// Enough for any graph here: these tests are about shape, not size.
constexpr std::size_t kBudget = std::size_t{64} << 20;

// One record of class "T.R" in library "L" whose members are given by `body`.
StreamBytes Record(std::initializer_list<std::string_view> members, std::initializer_list<std::uint8_t> types,
                   const std::function<void(StreamBytes&)>& body) {
  StreamBytes s;
  s.Header().Library(2, "L").Class(1, "T.R", members).Raw(types).I32(2);
  body(s);
  return s;
}

TEST(RecordJsonTest, RendersValueKinds) {
  // b: Boolean, c: Char, t: String, o: Object holding a typed Int64, s: Object holding a nested
  // record, p: Double[]; the nested record refers back to the root's text.
  const StreamBytes s =
      Record({"b", "c", "t", "o", "s", "p"}, {0, 0, 1, 2, 2, 7, 1, 3, 6}, [](StreamBytes& b) {
        b.U8(1).Raw({0xC3, 0xA9}).String(3, "text").U8(8).U8(9).I32(-5).I32(-1).Ref(4).Ref(5);
        b.Class(4, "T.Inner", {"x", "y"}).Raw({1, 2}).I32(2).Ref(3).Null();
        b.U8(15).I32(5).I32(2).U8(6).Raw({0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0});
        b.End();
      });
  std::string error;
  const auto text = RecordJson::FromBytes(s.bytes, error);
  ASSERT_TRUE(text.has_value()) << error;
  const json expected = {{"type", "T.R"},
                         {"assembly", "L"},
                         {"fields",
                          {{"b", true},
                           {"c", "é"},
                           {"t", "text"},
                           {"o", -5},
                           {"s", {{"x", "text"}, {"y", nullptr}}},
                           {"p", {0.5, 0.0}}}}};
  EXPECT_EQ(json::parse(*text), expected);
}

TEST(RecordJsonTest, RefusesCyclesAndUnreadableBytes) {
  const StreamBytes cyclic = Record({"self"}, {2}, [](StreamBytes& b) { b.Ref(1).End(); });
  const auto graph = ChangeList::ReadObjectGraph(cyclic.bytes);
  ASSERT_TRUE(graph.graph.has_value()) << graph.error;  // a valid stream...
  std::string error;
  EXPECT_FALSE(RecordJson::FromGraph(*graph.graph, kBudget, error).has_value());  // ...that cannot be a tree
  EXPECT_NE(error.find("cycle"), std::string::npos) << error;

  // A long chain of records by reference (no inline nesting, so the reader accepts it).
  StreamBytes chain;
  chain.Header().Library(2, "L").Class(1, "T.R", {"next"}).Raw({2}).I32(2).Ref(2);
  for (std::int32_t id = 2; id < 5000; ++id) chain.ClassWithId(id, 1).Ref(id + 1);
  chain.ClassWithId(5000, 1).Null().End();
  const auto deep = ChangeList::ReadObjectGraph(chain.bytes);
  ASSERT_TRUE(deep.graph.has_value()) << deep.error;
  error.clear();
  EXPECT_FALSE(RecordJson::FromGraph(*deep.graph, kBudget, error).has_value());
  EXPECT_NE(error.find("deeply"), std::string::npos) << error;

  for (const auto& bytes : {changelist_test::Bytes{}, changelist_test::Bytes{0, 1, 0}}) {
    error.clear();
    EXPECT_FALSE(RecordJson::FromBytes(bytes, error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

TEST(RecordJsonTest, SharedNodesAreRenderedWhereverReferred) {
  // An array holding the same nested record three times: a tree, not a cycle.
  const StreamBytes s = Record({"a"}, {5}, [](StreamBytes& b) {
    b.Ref(3).U8(16).I32(3).I32(3).Ref(4).Ref(4).Ref(4);
    b.Class(4, "T.I", {"v"}).Raw({0, 8}).I32(2).I32(9).End();
  });
  std::string error;
  const auto text = RecordJson::FromBytes(s.bytes, error);
  ASSERT_TRUE(text.has_value()) << error;
  const json item = {{"v", 9}};
  EXPECT_EQ(json::parse(*text)["fields"]["a"], json::array({item, item, item}));
}

}  // namespace
