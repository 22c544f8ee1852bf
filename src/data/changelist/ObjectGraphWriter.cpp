#include "data/changelist/ObjectGraphWriter.h"

#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/changelist/RecordCodes.h"

namespace ChangeList {

namespace {

using namespace record_codes;

class Writer {
 public:
  explicit Writer(const ObjectGraph& graph)
      : graph_(graph), nodeIds_(graph.nodes.size(), 0), classIds_(graph.classes.size(), 0) {}

  std::optional<std::vector<std::uint8_t>> Run() {
    if (graph_.root >= graph_.nodes.size()) return std::nullopt;
    const std::int32_t rootId = NewId();
    nodeIds_[graph_.root] = rootId;
    U8(kSerializedStreamHeader);
    I32(rootId);
    I32(-1);  // header id
    I32(1);   // major version
    I32(0);   // minor version
    queue_.push_back(graph_.root);
    while (ok_ && !queue_.empty()) {
      const std::uint32_t node = queue_.front();
      queue_.pop_front();
      NodeRecord(node);
    }
    U8(kMessageEnd);
    if (!ok_) return std::nullopt;
    return std::move(out_);
  }

 private:
  std::int32_t NewId() { return nextId_++; }
  void U8(std::uint8_t v) { out_.push_back(v); }
  void I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void Text(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      ok_ = false;
      return;
    }
    auto length = static_cast<std::uint32_t>(text.size());
    do {
      std::uint8_t b = length & 0x7F;
      length >>= 7;
      if (length != 0) b |= 0x80;
      U8(b);
    } while (length != 0);
    out_.insert(out_.end(), text.begin(), text.end());
  }

  void Primitive(const Value& v) {
    if (v.primitive() == PrimitiveType::Char) {
      Utf8(static_cast<std::uint32_t>(v.AsUInt()));
      return;
    }
    const std::size_t size = PrimitiveSize(v.primitive());
    if (size == 0) {
      ok_ = false;
      return;
    }
    const std::size_t at = out_.size();
    out_.resize(at + size);
    EncodePrimitive(v, out_.data() + at);
  }

  void Utf8(std::uint32_t cp) {
    if (cp < 0x80) {
      U8(static_cast<std::uint8_t>(cp));
    } else if (cp < 0x800) {
      U8(static_cast<std::uint8_t>(0xC0 | (cp >> 6)));
      U8(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      U8(static_cast<std::uint8_t>(0xE0 | (cp >> 12)));
      U8(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
      U8(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
      U8(static_cast<std::uint8_t>(0xF0 | (cp >> 18)));
      U8(static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
      U8(static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
      U8(static_cast<std::uint8_t>(0x80 | (cp & 0x3F)));
    } else {
      ok_ = false;
    }
  }

  // The library's id, writing its record first if this is its first use.
  std::int32_t Library(const std::string& name) {
    auto it = libraryIds_.find(name);
    if (it != libraryIds_.end()) return it->second;
    const std::int32_t id = NewId();
    libraryIds_.emplace(name, id);
    U8(kBinaryLibrary);
    I32(id);
    Text(name);
    return id;
  }

  void TypeCodes(const MemberType& type) { U8(static_cast<std::uint8_t>(type.binaryType)); }
  void TypeInfo(const MemberType& type) {
    switch (type.binaryType) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray:
        U8(static_cast<std::uint8_t>(type.primitive));
        break;
      case BinaryType::SystemClass:
        Text(type.className);
        break;
      case BinaryType::Class:
        Text(type.className);
        I32(libraryIds_.at(type.libraryName));
        break;
      default:
        break;
    }
  }
  void LibrariesOf(const MemberType& type) {
    if (type.binaryType == BinaryType::Class) Library(type.libraryName);
  }

  void NodeRecord(std::uint32_t index) {
    const Node& node = graph_.nodes[index];
    const std::int32_t id = nodeIds_[index];
    switch (node.kind) {
      case NodeKind::String:
        U8(kBinaryObjectString);
        I32(id);
        Text(node.text);
        break;
      case NodeKind::Object:
        ObjectRecord(node, id);
        break;
      case NodeKind::Array:
        ArrayRecord(node, id);
        break;
      case NodeKind::PrimitiveArray: {
        if (node.typeIndex >= graph_.arrayTypes.size()) {
          ok_ = false;
          return;
        }
        const PrimitiveType type = graph_.arrayTypes[node.typeIndex].primitive;
        const std::size_t size = PrimitiveSize(type);
        if (size == 0 || node.raw.size() % size != 0) {
          ok_ = false;
          return;
        }
        U8(kArraySinglePrimitive);
        I32(id);
        I32(static_cast<std::int32_t>(node.raw.size() / size));
        U8(static_cast<std::uint8_t>(type));
        out_.insert(out_.end(), node.raw.begin(), node.raw.end());
        break;
      }
    }
  }

  void ObjectRecord(const Node& node, std::int32_t id) {
    if (node.typeIndex >= graph_.classes.size()) {
      ok_ = false;
      return;
    }
    const ClassInfo& info = graph_.classes[node.typeIndex];
    if (node.items.size() != info.members.size()) {
      ok_ = false;
      return;
    }
    std::int32_t& metadataId = classIds_[node.typeIndex];
    if (metadataId != 0) {
      U8(kClassWithId);
      I32(id);
      I32(metadataId);
    } else {
      const bool system = info.libraryName.empty();
      std::int32_t library = 0;
      if (!system) library = Library(info.libraryName);
      for (const auto& member : info.members) LibrariesOf(member.type);
      U8(system ? kSystemClassWithMembersAndTypes : kClassWithMembersAndTypes);
      I32(id);
      Text(info.name);
      I32(static_cast<std::int32_t>(info.members.size()));
      for (const auto& member : info.members) Text(member.name);
      for (const auto& member : info.members) TypeCodes(member.type);
      for (const auto& member : info.members) TypeInfo(member.type);
      if (!system) I32(library);
      metadataId = id;
    }
    for (std::size_t i = 0; ok_ && i < info.members.size(); ++i) {
      const MemberType& type = info.members[i].type;
      const Value& v = node.items[i];
      if (type.binaryType == BinaryType::Primitive) {
        if (!v.IsPrimitive() || v.primitive() != type.primitive) {
          ok_ = false;
          return;
        }
        Primitive(v);
      } else {
        ValueRecord(v);
      }
    }
  }

  void ArrayRecord(const Node& node, std::int32_t id) {
    if (node.typeIndex >= graph_.arrayTypes.size()) {
      ok_ = false;
      return;
    }
    const MemberType& element = graph_.arrayTypes[node.typeIndex];
    const auto length = static_cast<std::int32_t>(node.items.size());
    if (element.binaryType == BinaryType::String || element.binaryType == BinaryType::Object) {
      U8(element.binaryType == BinaryType::String ? kArraySingleString : kArraySingleObject);
      I32(id);
      I32(length);
    } else if (element.binaryType == BinaryType::Primitive) {
      ok_ = false;  // primitive elements live in PrimitiveArray nodes
      return;
    } else {
      LibrariesOf(element);
      const bool jagged = element.binaryType == BinaryType::ObjectArray ||
                          element.binaryType == BinaryType::StringArray ||
                          element.binaryType == BinaryType::PrimitiveArray;
      U8(kBinaryArray);
      I32(id);
      U8(jagged ? kArrayJagged : kArraySingle);
      I32(1);  // rank
      I32(length);
      TypeCodes(element);
      TypeInfo(element);
    }
    for (std::size_t i = 0; ok_ && i < node.items.size();) {
      if (!node.items[i].IsNull()) {
        ValueRecord(node.items[i]);
        ++i;
        continue;
      }
      std::size_t run = 1;
      while (i + run < node.items.size() && node.items[i + run].IsNull()) ++run;
      if (run == 1) {
        U8(kObjectNull);
      } else if (run < 256) {
        U8(kObjectNullMultiple256);
        U8(static_cast<std::uint8_t>(run));
      } else {
        U8(kObjectNullMultiple);
        I32(static_cast<std::int32_t>(run));
      }
      i += run;
    }
  }

  // A value in a record-typed position: null, a primitive with its type, or a node reference.
  void ValueRecord(const Value& v) {
    if (v.IsNull()) {
      U8(kObjectNull);
      return;
    }
    if (v.IsPrimitive()) {
      U8(kMemberPrimitiveTyped);
      U8(static_cast<std::uint8_t>(v.primitive()));
      Primitive(v);
      return;
    }
    const std::uint32_t index = v.node();
    if (index >= graph_.nodes.size()) {
      ok_ = false;
      return;
    }
    if (nodeIds_[index] != 0) {
      Reference(nodeIds_[index]);
      return;
    }
    const Node& node = graph_.nodes[index];
    if (node.kind == NodeKind::String) {
      auto [it, inserted] = stringIds_.try_emplace(std::string_view(node.text), 0);
      if (!inserted) {
        nodeIds_[index] = it->second;
        Reference(it->second);
        return;
      }
      it->second = nodeIds_[index] = NewId();
      U8(kBinaryObjectString);
      I32(it->second);
      Text(node.text);
      return;
    }
    nodeIds_[index] = NewId();
    queue_.push_back(index);
    Reference(nodeIds_[index]);
  }

  void Reference(std::int32_t id) {
    U8(kMemberReference);
    I32(id);
  }

  const ObjectGraph& graph_;
  std::vector<std::uint8_t> out_;
  std::vector<std::int32_t> nodeIds_;
  std::vector<std::int32_t> classIds_;
  std::unordered_map<std::string, std::int32_t> libraryIds_;
  std::unordered_map<std::string_view, std::int32_t> stringIds_;
  std::deque<std::uint32_t> queue_;
  std::int32_t nextId_ = 1;
  bool ok_ = true;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> WriteObjectGraph(const ObjectGraph& graph) {
  return Writer(graph).Run();
}

}  // namespace ChangeList
