#include "JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace hybrid_devserver {
namespace {

TEST(JsonNestingTest, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const Case cases[] = {
      {"", 0},
      {"17", 0},
      {"{}", 1},
      {R"({"a":[1,{"b":[]}],"c":{}})", 4},
      {R"(["]]]{{{[[["])", 1},    // brackets inside a string
      {R"(["a\"[[[", [] ])", 2},  // an escaped quote does not end the string
      {R"(["a\\", [[ ]] ])", 3},  // an escaped backslash does
      {"]]]}}[[", 2},             // unbalanced text: closers at the top are ignored
      {std::string(10, '[') + std::string(10, ']') + "[]", 10},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonNestingDepth(c.text, 100), c.depth) << c.text;
  // Past the limit the count stops at limit + 1, however deep the text goes.
  EXPECT_EQ(JsonNestingDepth(std::string(200000, '{'), 64), 65u);
  EXPECT_EQ(JsonNestingDepth(std::string(64, '['), 64), 64u);
}

}  // namespace
}  // namespace hybrid_devserver
