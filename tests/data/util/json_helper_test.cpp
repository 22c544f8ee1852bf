/*
 * Covers reading JSON arrays into typed vectors and writing them back. GetJsonArray lets reader
 * errors reach the caller, while GetJsonArrays turns bad input into an empty result. Item stands
 * for a user record and shows defaults, field order and the round trip through ToJsonArray.
 */
#include "data/util/JsonHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace records {

// Field order differs from name order, so the writer's order is visible.
struct Item {
  std::string name = "unnamed";
  int count = 1;
  bool enabled = true;
};
// The order listed here is the order written: name, count, enabled. Sorted by name it would be
// count, enabled, name, so the writer test can tell the two apart.
ORVEL_JSON_RECORD(Item, name, count, enabled)

bool operator==(const Item& a, const Item& b) {
  // The comparison lives in the namespace of Item so that argument-dependent lookup finds it when
  // vectors of Item are compared.
  return a.name == b.name && a.count == b.count && a.enabled == b.enabled;
}

}  // namespace records

namespace {

using OrvelHot::JsonHelper;
using records::Item;

TEST(JsonHelperTest, GetJsonArrayReadsValuesAndRecords) {
  EXPECT_EQ(JsonHelper::GetJsonArray<int>("[1, 2, 3]"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(JsonHelper::GetJsonArray<std::string>("[\"a\",\"b\"]"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(JsonHelper::GetJsonArray<int>("[]"), std::vector<int>{});
  // Absent members keep their defaults; unknown members are ignored.
  auto items = JsonHelper::GetJsonArray<Item>(
      R"([{"name":"x","count":5,"enabled":false},{"count":7,"extra":[1]},{}])");
  EXPECT_EQ(items, (std::vector<Item>{{"x", 5, false}, {"unnamed", 7, true}, {"unnamed", 1, true}}));
}

TEST(JsonHelperTest, GetJsonArrayLetsReaderFailuresThrough) {
  // The inputs fail for different reasons: a cut-off array, an object instead of an array, an
  // element of the wrong type, no text at all, and text after a complete array.
  for (const char* bad : {"[1, 2", "{\"a\":1}", "[\"text\"]", "", "[1]]"}) {
    EXPECT_THROW(JsonHelper::GetJsonArray<int>(bad), nlohmann::json::exception) << bad;
  }
}

// A number its field cannot hold is refused, never cast (that cast would be undefined).
TEST(JsonHelperTest, NumbersAreReadOnlyWhenTheirFieldCanHoldThem) {
  struct Case {
    const char* json;
    std::optional<std::vector<int>> ints;  // none: refused
  };
  // The range applies to the value without its fraction, so 2147483647.9 fits as 2147483647 while
  // 2147483648 does not. 1e400 is too large even for a double.
  const Case cases[] = {
      {"[2147483647, -2147483648, 0]", std::vector<int>{2147483647, -2147483648, 0}},
      {"[3.7, -3.7, 2147483647.9]", std::vector<int>{3, -3, 2147483647}},  // the fraction goes
      {"[2147483648]", std::nullopt},
      {"[-2147483649]", std::nullopt},
      {"[1e300]", std::nullopt},
      {"[-1e300]", std::nullopt},
      {"[1e400]", std::nullopt},
      {"[18446744073709551615]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    if (c.ints) {
      EXPECT_EQ(JsonHelper::GetJsonArray<int>(c.json), *c.ints);
    } else {
      EXPECT_THROW(JsonHelper::GetJsonArray<int>(c.json), nlohmann::json::out_of_range);
    }
  }
  EXPECT_THROW(JsonHelper::GetJsonArray<unsigned>("[-1]"), nlohmann::json::out_of_range);
  EXPECT_THROW(JsonHelper::GetJsonArray<float>("[1e300]"), nlohmann::json::out_of_range);
  // The same number that float refuses is fine here, so the limit comes from the target type and
  // not from the reader.
  EXPECT_EQ(JsonHelper::GetJsonArray<double>("[1e300]"), std::vector<double>{1e300});
  EXPECT_THROW(JsonHelper::GetJsonArray<Item>(R"([{"count":1e300}])"), nlohmann::json::out_of_range);
  // 4294967296 is 2 to the power of 32, which a plain cast to a 32-bit int would turn into 0. One
  // bad inner element refuses the whole result, although [1] was readable.
  EXPECT_THROW(JsonHelper::GetJsonArray<std::vector<int>>("[[1],[4294967296]]"),
               nlohmann::json::out_of_range);
  EXPECT_THROW(JsonHelper::GetJsonArray<Item>("[7]"), nlohmann::json::type_error);
}

TEST(JsonHelperTest, GetJsonArrays) {
  using Arrays = std::vector<std::vector<int>>;
  struct Case {
    const char* json;
    Arrays result;
  };
  // An empty result has several meanings here: bad input, an outer array with no inner one, or
  // elements that are not arrays. An empty inner array is kept, so "[ [1, 2] , [3] , [] ]" gives
  // three entries.
  const Case cases[] = {
      {"[[1,2],[3]]", {{1, 2}, {3}}},
      {"[ [1, 2] , [3] , [] ]", {{1, 2}, {3}, {}}},
      {"[[7]]", {{7}}},
      {"[[1,2],[3", {}},        // no closing bracket
      {"[[1,2],[\"x\"]]", {}},  // a reader error in the second array drops the first too
      {"[]", {}},               // no inner array
      {"[1,2]", {}},
      {"", {}},
      {"[", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonHelper::GetJsonArrays<int>(c.json), c.result) << c.json;

  EXPECT_EQ(JsonHelper::GetJsonArrays<std::string>(R"([["TryAgain","ContactOfficial"],["ok"]])"),
            (std::vector<std::vector<std::string>>{{"TryAgain", "ContactOfficial"}, {"ok"}}));
}

TEST(JsonHelperTest, ToJsonArrayWritesCompactElementsInFieldOrder) {
  EXPECT_EQ(JsonHelper::ToJsonArray(std::vector<int>{}), "[]");
  EXPECT_EQ(JsonHelper::ToJsonArray(std::vector<int>{1, -2, 3}), "[1,-2,3]");
  // The quote inside the text has to be escaped, so a"b is written with a backslash before its
  // quote.
  EXPECT_EQ(JsonHelper::ToJsonArray(std::vector<std::string>{"a\"b"}), "[\"a\\\"b\"]");
  std::vector<Item> items = {{"x", 5, false}, {"y", 0, true}};
  std::string json = JsonHelper::ToJsonArray(items);
  EXPECT_EQ(json, R"([{"name":"x","count":5,"enabled":false},{"name":"y","count":0,"enabled":true}])");
  // Reading the written text back must give equal records, which ties the writer to the reader.
  EXPECT_EQ(JsonHelper::GetJsonArray<Item>(json), items);
}

}  // namespace
