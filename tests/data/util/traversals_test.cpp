/*
 * Checks the order in which Traversals::Traversal visits vectors, arrays, spans and maps, and what
 * a callback may change in the container during the walk. The tests pass lambdas that record what
 * they are given, then compare the record with the expected visits. List callbacks take the
 * element with or without its index; map callbacks take key and value, with a comparer passed
 * before the reverse flag.
 */
#include "data/util/Traversals.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/ordered_map.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Visits = std::vector<std::pair<int, std::string>>;

TEST(TraversalsTest, ListAndArrayOrders) {
  std::vector<std::string> list = {"a", "b", "c"};
  std::string array[] = {"a", "b", "c"};
  const Visits forwards = {{0, "a"}, {1, "b"}, {2, "c"}};
  // A backwards walk keeps each element's own index, so it starts with 2 and "c" rather than
  // counting up from 0.
  const Visits backwards = {{2, "c"}, {1, "b"}, {0, "a"}};
  for (bool reverse : {false, true}) {
    const Visits& expected = reverse ? backwards : forwards;
    Visits fromList, fromArray, fromSpan;
    std::vector<std::string> elementsOnly;
    Traversals::Traversal(
        list, [&](int i, const std::string& s) { fromList.emplace_back(i, s); }, reverse);
    Traversals::Traversal(
        array, [&](int i, const std::string& s) { fromArray.emplace_back(i, s); }, reverse);
    Traversals::Traversal(
        std::span<std::string>(array), [&](int i, std::string& s) { fromSpan.emplace_back(i, s); }, reverse);
    Traversals::Traversal(
        list, [&](const std::string& s) { elementsOnly.push_back(s); }, reverse);
    EXPECT_EQ(fromList, expected) << reverse;
    EXPECT_EQ(fromArray, expected) << reverse;
    EXPECT_EQ(fromSpan, expected) << reverse;
    ASSERT_EQ(elementsOnly.size(), 3u);
    EXPECT_EQ(elementsOnly.front(), reverse ? "c" : "a");
  }
  const std::vector<int> fixed = {4, 5};
  const int fixedArray[] = {4, 5};
  std::vector<int> seen;
  Traversals::Traversal(
      fixed, [&](int v) { seen.push_back(v); }, true);
  Traversals::Traversal(
      fixedArray, [&](int v) { seen.push_back(v); }, false);
  // One record covers both calls: the reversed vector adds 5, 4 and then the forward array adds 4,
  // 5.
  EXPECT_EQ(seen, (std::vector<int>{5, 4, 4, 5}));
}

TEST(TraversalsTest, ForwardsSeesElementsAddedDuringTheWalkBackwardsDoesNot) {
  for (bool reverse : {false, true}) {
    std::vector<int> list = {1, 2, 3};
    std::vector<int> seen;
    Traversals::Traversal(
        list,
        [&](int value) {
          seen.push_back(value);
          // The parameter is a copy, so it stays usable when push_back moves the storage. The
          // limit ends the growth: 1 adds 10, 2 adds 20, and 3, 10 and 20 add nothing.
          if (value < 3) list.push_back(value * 10);  // may reallocate the list under the walk
        },
        reverse);
    // Backwards starts at index 2 and counts down, so the appended 20 and 10 lie behind the walk
    // and are not seen.
    EXPECT_EQ(seen, reverse ? (std::vector<int>{3, 2, 1}) : (std::vector<int>{1, 2, 3, 10, 20}));
  }
}

TEST(TraversalsTest, BackwardsReadsTheCountOnceSoRemovalIsAnError) {
  std::vector<int> list = {1, 2, 3, 4};
  std::vector<int> seen;
  auto shrink = [&](int value) {
    seen.push_back(value);
    list.resize(1);
  };
  // The first visit is index 3, value 4. The callback then cuts the list to one element, so the
  // next index, 2, is past the end and throws.
  EXPECT_THROW(Traversals::Traversal(list, shrink, true), std::out_of_range);
  EXPECT_EQ(seen, std::vector<int>{4});
}

TEST(TraversalsTest, NullCallbackReturnsAtOnce) {
  std::vector<int> list = {1, 2};
  int array[] = {1, 2};
  std::map<int, int> dict = {{1, 1}};
  // Calling an empty std::function would throw std::bad_function_call.
  EXPECT_NO_THROW(Traversals::Traversal(list, std::function<void(int)>(), false));
  EXPECT_NO_THROW(Traversals::Traversal(list, std::function<void(int, int)>(), true));
  EXPECT_NO_THROW(Traversals::Traversal(array, std::function<void(int)>(), false));
  void (*none)(int) = nullptr;
  EXPECT_NO_THROW(Traversals::Traversal(list, none, false));
  EXPECT_NO_THROW(Traversals::Traversal(dict, std::function<void(const int&, int&)>(), nullptr, false));
}

// Returns the keys in the order they were visited. An empty cmp leaves the order to the map;
// reverse turns round whichever order applies.
template <typename Map>
std::vector<std::string> KeysVisited(Map& dict,
                                     const std::function<int(const std::string&, const std::string&)>& cmp,
                                     bool reverse) {
  std::vector<std::string> keys;
  Traversals::Traversal(
      dict, [&](const std::string& key, int&) { keys.push_back(key); }, cmp, reverse);
  return keys;
}

TEST(TraversalsTest, DictionaryOrderComesFromTheComparerOrTheMap) {
  using Keys = std::vector<std::string>;
  // Insertion order differs from key order and from length order.
  nlohmann::ordered_map<std::string, int> inserted;
  for (const char* key : {"pear", "fig", "banana", "kiwi"}) inserted[key] = 0;
  std::map<std::string, int> sorted(inserted.begin(), inserted.end());
  // A three-way comparer: "fig" against "kiwi" gives -1 by length, while "kiwi" and "pear" tie at
  // four letters and are ordered by name.
  auto byLengthThenName = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  };

  EXPECT_EQ(KeysVisited(inserted, nullptr, false), (Keys{"pear", "fig", "banana", "kiwi"}));
  EXPECT_EQ(KeysVisited(inserted, nullptr, true), (Keys{"kiwi", "banana", "fig", "pear"}));
  EXPECT_EQ(KeysVisited(sorted, nullptr, false), (Keys{"banana", "fig", "kiwi", "pear"}));
  EXPECT_EQ(KeysVisited(inserted, byLengthThenName, false), (Keys{"fig", "kiwi", "pear", "banana"}));
  EXPECT_EQ(KeysVisited(sorted, byLengthThenName, true), (Keys{"banana", "pear", "kiwi", "fig"}));

  std::unordered_map<std::string, int> hashed(inserted.begin(), inserted.end());
  Keys own;
  // The order of an unordered_map is unspecified, so the expectation is read from the same
  // unchanged object instead of being written out.
  for (const auto& entry : hashed) own.push_back(entry.first);
  EXPECT_EQ(KeysVisited(hashed, nullptr, false), own);
}

TEST(TraversalsTest, DictionaryValuesAreReadWhenTheirTurnComes) {
  std::map<std::string, int> dict = {{"a", 1}, {"b", 2}, {"c", 3}};
  std::vector<std::pair<std::string, int>> seen;
  Traversals::Traversal(
      dict,
      [&](const std::string& key, int value) {
        seen.emplace_back(key, value);
        if (key == "a") dict["c"] = 30;
      },
      nullptr, false);
  // The 30 written during the visit to "a" is seen, so values must not be copied before the walk
  // starts.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}, {"c", 30}}));

  // A key removed before its turn is an error when the turn comes.
  std::vector<std::string> visited;
  auto removeLast = [&](const std::string& key, int) {
    visited.push_back(key);
    dict.erase("c");
  };
  // The visit to "a" erases "c", and the second erase during "b" does nothing. The turn of "c"
  // still comes, and its lookup throws.
  EXPECT_THROW(Traversals::Traversal(dict, removeLast, nullptr, false), std::out_of_range);
  EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
