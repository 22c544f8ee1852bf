#pragma once
// Turns object graphs into the binary object-graph format and back. One instance is shared by
// the binary serializer; it holds only the reader's limits, so const use from any thread is safe.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/changelist/ObjectGraph.h"
#include "data/changelist/ObjectGraphReader.h"

namespace ChangeList {

class ObjectGraphFormatter {
 public:
  explicit ObjectGraphFormatter(ReaderLimits limits = {}) : _limits(limits) {}

  // The stream for `graph`, or nothing when the graph is inconsistent.
  std::optional<std::vector<std::uint8_t>> Serialize(const ObjectGraph& graph) const;
  // Reads one stream from the start of `bytes`; trailing bytes after its end record are left.
  ReadResult Deserialize(std::span<const std::uint8_t> bytes) const;

  const ReaderLimits& Limits() const { return _limits; }

 private:
  ReaderLimits _limits;
};

}  // namespace ChangeList
