// How deeply a JSON text nests, read without parsing it. The JSON reader of the server builds
// and writes values recursively, so a report nesting 200,000 levels deep would overflow a
// listener thread's stack; texts from requests are measured first and refused past kMaxJsonDepth.
// Pure functions; any thread may call them.
#pragma once

#include <cstddef>
#include <string_view>

namespace hybrid_devserver {

// Far more than any report or fault setting needs ({"e_t": {...}} is two levels).
constexpr std::size_t kMaxJsonDepth = 64;

// The deepest nesting of arrays and objects in `text` (brackets inside strings do not count),
// measured up to `limit` + 1: a text that nests deeper than `limit` gives `limit` + 1. The text
// need not be valid JSON.
std::size_t JsonNestingDepth(std::string_view text, std::size_t limit = kMaxJsonDepth);

}  // namespace hybrid_devserver
