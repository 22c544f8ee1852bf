#pragma once
// Renders a decoded object graph as JSON, for people reading record files (the content tool's
// `inspect`). The root record becomes {"type": class full name, "assembly": library full name,
// "fields": {member name: value, ...}}; nested records become plain objects of their fields,
// arrays become arrays, absent values null, texts strings, primitives numbers or booleans (Char
// as a one-character string). A root that is not a record is rendered as its value. Stateless;
// any thread may call it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "data/changelist/ObjectGraph.h"

namespace ChangeList {

class RecordJson {
 public:
  // Nothing, with `error` set, when the graph holds a cycle, nests more than 256 levels, or when
  // the tree and its indented text would take more than `maxBytes` (shared nodes are rendered at
  // each place they are referred to, so a small graph can ask for a huge tree).
  static std::optional<nlohmann::ordered_json> FromGraph(const ObjectGraph& graph, std::size_t maxBytes,
                                                         std::string& error);
  // Decodes `bytes` as one stream and renders it as indented JSON text, each step within the
  // DecodeBudget for the input's size.
  static std::optional<std::string> FromBytes(std::span<const std::uint8_t> bytes, std::string& error);
};

}  // namespace ChangeList
