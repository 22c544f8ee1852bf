#pragma once
// Decodes one binary object-graph stream (header, records, end record) into an ObjectGraph.
//
// The input is outside data: every length and count is checked against the bytes that remain
// before anything is allocated from it, references must name objects the stream defines exactly
// once, inline nesting is bounded, and what the graph takes is counted against a DecodeBudget,
// so that any input is rejected or accepted quickly and with memory bounded by a small multiple
// of its size. Stateless; any thread may call it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/changelist/ObjectGraph.h"

namespace ChangeList {

struct ReaderLimits {
  // Records nested inline inside other records (value-type members, inline array elements).
  std::size_t maxDepth = 64;
};

struct ReadResult {
  std::optional<ObjectGraph> graph;  // empty when the stream could not be read
  std::string error;                 // why not, with the byte offset; empty on success
  std::size_t consumed = 0;          // bytes up to and including the end record
};

ReadResult ReadObjectGraph(std::span<const std::uint8_t> bytes, const ReaderLimits& limits = {});

}  // namespace ChangeList
