#include "data/changelist/RecordJson.h"

#include <string_view>
#include <vector>

#include "data/changelist/BinarySerializer.h"
#include "data/changelist/DecodeBudget.h"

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

// What rendering counts against its budget, in bytes: each value's slot in the tree (texts,
// arrays and objects keep a heap block behind it) and its share of the indented text that
// dumping makes: a line with its indentation, and a text with every character escaped as it
// may be (a control character takes six bytes, a byte that is not UTF-8 three).
constexpr std::size_t kValueCost = 16;
constexpr std::size_t kHeapCost = 32;
constexpr std::size_t kLineCost = 8;
constexpr std::size_t kNumberCost = 24;

std::size_t RenderedSize(std::string_view text) {
  std::size_t size = 2;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    size += b < 0x20 ? 6 : b >= 0x80 ? 3 : (c == '"' || c == '\\') ? 2 : 1;
  }
  return size;
}

class Renderer {
 public:
  Renderer(const ObjectGraph& graph, std::size_t maxBytes)
      : _graph(graph),
        _inProgress(graph.nodes.size(), false),
        _rendered(graph.nodes.size(), 0),
        _budget(maxBytes) {}

  bool Root(Json& out) {
    if (_graph.root >= _graph.nodes.size()) return Fail("the stream has no root");
    const Node& node = _graph.nodes[_graph.root];
    if (node.kind != NodeKind::Object) return NodeValue(_graph.root, out);
    if (node.ClassIndex() >= _graph.classes.size()) return Fail("bad class index");
    const ClassInfo& info = _graph.classes[node.ClassIndex()];
    out = Json::object();
    if (!Member("type") || !Text(info.name) || !Member("assembly") || !Text(info.libraryName) ||
        !Member("fields"))
      return false;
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
  bool Charge(std::size_t bytes) {
    return _budget.Take(bytes) || Fail(_budget.Exceeded("the JSON form of the record graph"));
  }
  // One value at the current depth, on a line of its own.
  bool Line(std::size_t extra = 0) { return Charge(kValueCost + kLineCost + 2 * _depth + extra); }
  bool Text(std::string_view text) { return Charge(kHeapCost + text.size() + RenderedSize(text)); }
  // An object member's key, kept in the tree and written before its value.
  bool Member(std::string_view name) { return Text(name); }

  bool Item(const Value& v, Json& out) {
    switch (v.Kind()) {
      case ValueKind::Null:
        if (!Line(kNumberCost)) return false;
        out = nullptr;
        return true;
      case ValueKind::Primitive:
        if (!Line(kNumberCost)) return false;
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

  // The rendered size of a string node, worked out once however often it is referred to.
  std::size_t RenderedText(std::uint32_t index) {
    std::size_t& size = _rendered[index];
    if (size == 0) size = RenderedSize(*_graph.nodes[index].text);
    return size;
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
        if (!Line(kHeapCost + node.text->size() + RenderedText(index))) return false;
        out = *node.text;
        return true;
      case NodeKind::PrimitiveArray: {
        const std::size_t count = _graph.PrimitiveCount(node);
        if (!Line(kHeapCost) || !_budget.Take(count, kValueCost + kLineCost + 2 * (_depth + 1) + kNumberCost))
          return Fail(_budget.Exceeded("the JSON form of the record graph"));
        out = Json::array();
        for (std::size_t i = 0; i < count; ++i) out.push_back(Primitive(_graph.PrimitiveAt(node, i)));
        return true;
      }
      case NodeKind::Object:
      case NodeKind::Array:
        break;
    }
    if (!Line(kHeapCost)) return false;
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
    } else if (node.ClassIndex() >= _graph.classes.size() ||
               _graph.classes[node.ClassIndex()].members.size() != node.items.size()) {
      ok = Fail("bad class index");
    } else {
      const ClassInfo& info = _graph.classes[node.ClassIndex()];
      out = Json::object();
      for (std::size_t i = 0; ok && i < node.items.size(); ++i) {
        Json member;
        ok = Member(info.members[i].name) && Item(node.items[i], member);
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
  std::vector<std::size_t> _rendered;
  DecodeBudget _budget;
  std::string _error;
};

}  // namespace

std::optional<nlohmann::ordered_json> RecordJson::FromGraph(const ObjectGraph& graph, std::size_t maxBytes,
                                                            std::string& error) {
  Renderer renderer(graph, maxBytes);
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
  auto json = FromGraph(*result.graph, DecodeBudget::ForJson(bytes.size()).Limit(), error);
  if (!json) return std::nullopt;
  // The text is made from the tree alone: the graph goes first.
  result.graph.reset();
  // Texts are stored bytes; render malformed UTF-8 with replacement characters.
  return json->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ChangeList
