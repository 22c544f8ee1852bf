#pragma once
// Encodes an ObjectGraph as one binary object-graph stream.
//
// Layout: the header, then the root's record, then every object and array the root reaches, each
// once, in the order in which they were first referred to (breadth first). Object ids are handed
// out in the order records and references are written, starting with 1 for the root; a library
// record precedes the first class record that needs it; the first object of a class carries the
// class description and later ones refer to it; texts are written in place the first time and
// referred to afterwards (equal texts are written once); runs of nulls in arrays are collapsed.
// Stateless; any thread may call it.
#include <cstdint>
#include <optional>
#include <vector>

#include "data/changelist/ObjectGraph.h"

namespace ChangeList {

// The encoded stream, or nothing when the graph is inconsistent (a member value that does not
// fit its declared type, an index out of range, a text too long for the format).
std::optional<std::vector<std::uint8_t>> WriteObjectGraph(const ObjectGraph& graph);

}  // namespace ChangeList
