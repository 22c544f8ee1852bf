#pragma once
// Walks lists, arrays and dictionaries forwards or backwards with a callback that gets the element
// (or the index and the element, or the key and the value). Stateless; safe wherever the
// collection and the callback are.
//
// - std::vector (a list): forwards reads the size before every step, so elements added by the
//   callback are visited too; backwards reads the size once and goes from size - 1 down to 0, and
//   an element removed meanwhile throws std::out_of_range when its index comes up.
// - C arrays and std::span (fixed length): 0 to length - 1, or the reverse.
// - Dictionaries: any map type with key_type, begin()/end() and at() (std::map, std::unordered_map,
//   nlohmann::ordered_map for insertion order, ...). The keys are copied first, in the map's own
//   iteration order, or sorted with the comparer when one is given (an unstable sort); then each
//   key goes with its value as it is in the map at that moment. A key removed before its turn
//   throws std::out_of_range.
// The callback gets a copy of each element, so a callback that grows the list cannot leave it
// holding a dangling reference. A null callback (empty std::function, null function pointer)
// returns at once without touching the collection.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

#include "data/util/SafeDispose.h"

class Traversals {
 public:
  template <typename T, typename Act>
  requires std::invocable<Act&, T&> || std::invocable<Act&, int, T&>
  static void Traversal(const std::vector<T>& list, Act act, bool reverse) {
    if (OrvelHot::safe_dispose_detail::IsNone(act)) return;
    if (reverse) {
      for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i)
        Call(act, i, T(list.at(static_cast<std::size_t>(i))));
    } else {
      for (int i = 0; static_cast<std::size_t>(i) < list.size(); ++i)
        Call(act, i, T(list[static_cast<std::size_t>(i)]));
    }
  }

  template <typename T, std::size_t Extent, typename Act>
  requires std::invocable<Act&, T&> || std::invocable<Act&, int, T&>
  static void Traversal(std::span<T, Extent> array, Act act, bool reverse) {
    if (OrvelHot::safe_dispose_detail::IsNone(act)) return;
    int length = static_cast<int>(array.size());
    for (int step = 0; step < length; ++step) {
      int i = reverse ? length - 1 - step : step;
      Call(act, i, std::remove_const_t<T>(array[static_cast<std::size_t>(i)]));
    }
  }

  template <typename T, std::size_t N, typename Act>
  requires std::invocable<Act&, T&> || std::invocable<Act&, int, T&>
  static void Traversal(T (&array)[N], Act act, bool reverse) {
    Traversal(std::span<T, N>(array), std::move(act), reverse);
  }

  // `keyComparer` returns a negative number, 0 or a positive number as the first key sorts before,
  // with or after the second; empty for the map's own order.
  template <typename Map, typename Act>
  requires std::invocable<Act&, const typename Map::key_type&, typename Map::mapped_type&>
  static void Traversal(
      Map& dict, Act act,
      const std::function<int(const typename Map::key_type&, const typename Map::key_type&)>& keyComparer,
      bool reverse) {
    using Key = typename Map::key_type;
    if (OrvelHot::safe_dispose_detail::IsNone(act)) return;
    std::vector<Key> keys;
    keys.reserve(dict.size());
    for (const auto& entry : dict) keys.push_back(entry.first);
    if (keyComparer) {
      std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return keyComparer(a, b) < 0; });
    }
    int count = static_cast<int>(keys.size());
    for (int step = 0; step < count; ++step) {
      const Key& key = keys[static_cast<std::size_t>(reverse ? count - 1 - step : step)];
      typename Map::mapped_type value = dict.at(key);
      act(key, value);
    }
  }

 private:
  template <typename Act, typename T>
  static void Call(Act& act, int index, T element) {
    if constexpr (std::invocable<Act&, int, T&>) {
      act(index, element);
    } else {
      act(element);
    }
  }
};
