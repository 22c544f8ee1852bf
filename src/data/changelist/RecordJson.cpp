#include "data/changelist/RecordJson.h"

#include <algorithm>
#include <vector>

#include "data/changelist/BinarySerializer.h"

namespace ChangeList {

namespace {

using Json = nlohmann::ordered_json;

std::string Utf8(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

class Renderer {
 public:
  explicit Renderer(const ObjectGraph& graph) : _graph(graph), _inProgress(graph.nodes.size(), false) {
    std::size_t values = graph.nodes.size();
    for (const auto& node : graph.nodes) values += node.items.size() + node.raw.size();
    _budget = std::max<std::size_t>(std::size_t{1} << 20, 4 * values);
  }

  bool Root(Json& out) {
    if (_graph.root >= _graph.nodes.size()) return Fail("the stream has no root");
    const Node& node = _graph.nodes[_graph.root];
    if (node.kind != NodeKind::Object) return NodeValue(_graph.root, out);
    if (node.ClassIndex() >= _graph.classes.size()) return Fail("bad class index");
    const ClassInfo& info = _graph.classes[node.ClassIndex()];
    out = Json::object();
    out["type"] = info.name;
    out["assembly"] = info.libraryName;
    Json fields;
    if (!NodeValue(_graph.root, fields)) return false;
    out["fields"] = std::move(fields);
    return true;
  }

  const std::string& Error() const { return _error; }

 private:
  bool Fail(std::string what) {
    if (_error.empty()) _error = std::move(what);
    return false;
  }

  bool Item(const Value& v, Json& out) {
    if (_budget == 0) return Fail("the record graph is too large to render");
    --_budget;
    switch (v.Kind()) {
      case ValueKind::Null:
        out = nullptr;
        return true;
      case ValueKind::Primitive:
        out = Primitive(v);
        return true;
      case ValueKind::Node:
        return NodeValue(v.NodeIndex(), out);
    }
    return Fail("bad value");
  }

  static Json Primitive(const Value& v) {
    const PrimitiveType type = v.Primitive();
    if (type == PrimitiveType::Boolean) return v.AsBool();
    if (type == PrimitiveType::Char) return Utf8(static_cast<std::uint32_t>(v.AsUInt()));
    if (IsRealPrimitive(type)) return v.AsReal();
    if (IsSignedPrimitive(type)) return v.AsInt();
    return v.AsUInt();
  }

  bool NodeValue(std::uint32_t index, Json& out) {
    if (index >= _graph.nodes.size()) return Fail("bad node index");
    if (_inProgress[index]) return Fail("the record graph contains a cycle");
    const Node& node = _graph.nodes[index];
    if (node.kind == NodeKind::Object || node.kind == NodeKind::Array) {
      if (_depth >= kMaxDepth) return Fail("the record graph is nested too deeply to render");
    }
    switch (node.kind) {
      case NodeKind::String:
        out = node.text;
        return true;
      case NodeKind::PrimitiveArray: {
        out = Json::array();
        const std::size_t count = _graph.PrimitiveCount(node);
        if (count > _budget) return Fail("the record graph is too large to render");
        _budget -= count;
        for (std::size_t i = 0; i < count; ++i) out.push_back(Primitive(_graph.PrimitiveAt(node, i)));
        return true;
      }
      case NodeKind::Object:
      case NodeKind::Array:
        break;
    }
    _inProgress[index] = true;
    ++_depth;
    bool ok = true;
    if (node.kind == NodeKind::Array) {
      out = Json::array();
      for (std::size_t i = 0; ok && i < node.items.size(); ++i) {
        Json element;
        ok = Item(node.items[i], element);
        out.push_back(std::move(element));
      }
    } else {
      if (node.ClassIndex() >= _graph.classes.size() ||
          _graph.classes[node.ClassIndex()].members.size() != node.items.size()) {
        _inProgress[index] = false;
        --_depth;
        return Fail("bad class index");
      }
      const ClassInfo& info = _graph.classes[node.ClassIndex()];
      out = Json::object();
      for (std::size_t i = 0; ok && i < node.items.size(); ++i) {
        Json member;
        ok = Item(node.items[i], member);
        out[info.members[i].name] = std::move(member);
      }
    }
    _inProgress[index] = false;
    --_depth;
    return ok;
  }

  // Reference chains are not bounded by the reader; rendering recurses, so bound it here.
  static constexpr std::size_t kMaxDepth = 256;

  const ObjectGraph& _graph;
  std::size_t _depth = 0;
  std::vector<bool> _inProgress;
  std::size_t _budget = 0;
  std::string _error;
};

}  // namespace

std::optional<nlohmann::ordered_json> RecordJson::FromGraph(const ObjectGraph& graph, std::string& error) {
  Renderer renderer(graph);
  Json out;
  if (!renderer.Root(out)) {
    error = renderer.Error();
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> RecordJson::FromBytes(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.empty()) {
    error = "the file is empty";
    return std::nullopt;
  }
  ReadResult result = BinarySerializer::_BINARY_FORMATTER.Deserialize(bytes);
  if (!result.graph) {
    error = result.error;
    return std::nullopt;
  }
  auto json = FromGraph(*result.graph, error);
  if (!json) return std::nullopt;
  // Texts are stored bytes; render malformed UTF-8 with replacement characters.
  return json->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ChangeList
