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
  explicit Renderer(const ObjectGraph& graph) : graph_(graph), inProgress_(graph.nodes.size(), false) {
    std::size_t values = graph.nodes.size();
    for (const auto& node : graph.nodes) values += node.items.size() + node.raw.size();
    budget_ = std::max<std::size_t>(std::size_t{1} << 20, 4 * values);
  }

  bool Root(Json& out) {
    if (graph_.root >= graph_.nodes.size()) return Fail("the stream has no root");
    const Node& node = graph_.nodes[graph_.root];
    if (node.kind != NodeKind::Object) return NodeValue(graph_.root, out);
    if (node.classIndex() >= graph_.classes.size()) return Fail("bad class index");
    const ClassInfo& info = graph_.classes[node.classIndex()];
    out = Json::object();
    out["type"] = info.name;
    out["assembly"] = info.libraryName;
    Json fields;
    if (!NodeValue(graph_.root, fields)) return false;
    out["fields"] = std::move(fields);
    return true;
  }

  const std::string& Error() const { return error_; }

 private:
  bool Fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return false;
  }

  bool Item(const Value& v, Json& out) {
    if (budget_ == 0) return Fail("the record graph is too large to render");
    --budget_;
    switch (v.kind()) {
      case Value::Kind::Null:
        out = nullptr;
        return true;
      case Value::Kind::Primitive:
        out = Primitive(v);
        return true;
      case Value::Kind::Node:
        return NodeValue(v.node(), out);
    }
    return Fail("bad value");
  }

  static Json Primitive(const Value& v) {
    const PrimitiveType type = v.primitive();
    if (type == PrimitiveType::Boolean) return v.AsBool();
    if (type == PrimitiveType::Char) return Utf8(static_cast<std::uint32_t>(v.AsUInt()));
    if (IsRealPrimitive(type)) return v.AsReal();
    if (IsSignedPrimitive(type)) return v.AsInt();
    return v.AsUInt();
  }

  bool NodeValue(std::uint32_t index, Json& out) {
    if (index >= graph_.nodes.size()) return Fail("bad node index");
    if (inProgress_[index]) return Fail("the record graph contains a cycle");
    const Node& node = graph_.nodes[index];
    if (node.kind == NodeKind::Object || node.kind == NodeKind::Array) {
      if (depth_ >= kMaxDepth) return Fail("the record graph is nested too deeply to render");
    }
    switch (node.kind) {
      case NodeKind::String:
        out = node.text;
        return true;
      case NodeKind::PrimitiveArray: {
        out = Json::array();
        const std::size_t count = graph_.PrimitiveCount(node);
        if (count > budget_) return Fail("the record graph is too large to render");
        budget_ -= count;
        for (std::size_t i = 0; i < count; ++i) out.push_back(Primitive(graph_.PrimitiveAt(node, i)));
        return true;
      }
      case NodeKind::Object:
      case NodeKind::Array:
        break;
    }
    inProgress_[index] = true;
    ++depth_;
    bool ok = true;
    if (node.kind == NodeKind::Array) {
      out = Json::array();
      for (std::size_t i = 0; ok && i < node.items.size(); ++i) {
        Json element;
        ok = Item(node.items[i], element);
        out.push_back(std::move(element));
      }
    } else {
      if (node.classIndex() >= graph_.classes.size() ||
          graph_.classes[node.classIndex()].members.size() != node.items.size()) {
        inProgress_[index] = false;
        --depth_;
        return Fail("bad class index");
      }
      const ClassInfo& info = graph_.classes[node.classIndex()];
      out = Json::object();
      for (std::size_t i = 0; ok && i < node.items.size(); ++i) {
        Json member;
        ok = Item(node.items[i], member);
        out[info.members[i].name] = std::move(member);
      }
    }
    inProgress_[index] = false;
    --depth_;
    return ok;
  }

  // Reference chains are not bounded by the reader; rendering recurses, so bound it here.
  static constexpr std::size_t kMaxDepth = 256;

  const ObjectGraph& graph_;
  std::size_t depth_ = 0;
  std::vector<bool> inProgress_;
  std::size_t budget_ = 0;
  std::string error_;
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
