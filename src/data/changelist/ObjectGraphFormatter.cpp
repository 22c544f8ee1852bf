/*
 * Hands writing to WriteObjectGraph and reading to ReadObjectGraph, adding only the stored limits,
 * so calls share no changing state.
 */
#include "data/changelist/ObjectGraphFormatter.h"

#include "data/changelist/ObjectGraphWriter.h"

namespace ChangeList {

std::optional<std::vector<std::uint8_t>> ObjectGraphFormatter::Serialize(const ObjectGraph& graph) const {
  return WriteObjectGraph(graph);
}

ReadResult ObjectGraphFormatter::Deserialize(std::span<const std::uint8_t> bytes) const {
  return ReadObjectGraph(bytes, _limits);
}

}  // namespace ChangeList
