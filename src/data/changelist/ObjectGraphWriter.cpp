/*
 * Turns a graph into bytes by draining a queue of node indexes. Run seeds the queue with the root,
 * and NodeRecord writes one full record per queued node; meanwhile ValueRecord gives each newly
 * met object or array an id, queues it and emits only a reference. Ids stay in per-node and
 * per-class tables, where 0 means none given yet. A failed check clears a shared flag, and Run
 * then returns nothing in place of the partial bytes.
 */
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

// Holds the output and the id tables of one encoding. Run moves the buffer out and leaves the ids
// used up, so a Writer serves a single call; the graph is held by reference and must outlive it.
class Writer {
 public:
  explicit Writer(const ObjectGraph& graph)
      : _graph(graph), _nodeIds(graph.nodes.size(), 0), _classIds(graph.classes.size(), 0) {}

  std::optional<std::vector<std::uint8_t>> Run() {
    if (_graph.root >= _graph.nodes.size()) return std::nullopt;
    const std::int32_t rootId = NewId();
    // The root gets its id before any record is written, so a member pointing back at it becomes a
    // reference and not a second record.
    _nodeIds[_graph.root] = rootId;
    // The header takes 17 bytes: 00, then 01 00 00 00, FF FF FF FF, 01 00 00 00 and 00 00 00 00.
    U8(kSerializedStreamHeader);
    I32(rootId);
    I32(-1);  // header id
    I32(1);   // major version
    I32(0);   // minor version
    _queue.push_back(_graph.root);
    while (_ok && !_queue.empty()) {
      const std::uint32_t node = _queue.front();
      _queue.pop_front();
      NodeRecord(node);
    }
    U8(kMessageEnd);
    if (!_ok) return std::nullopt;
    return std::move(_out);
  }

 private:
  std::int32_t NewId() { return _nextId++; }
  void U8(std::uint8_t v) { _out.push_back(v); }
  void I32(std::int32_t v) {
    // Shifting the unsigned form gives the low byte first on any host: 300 becomes 2C 01 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) _out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void Text(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      _ok = false;
      return;
    }
    auto length = static_cast<std::uint32_t>(text.size());
    // The length goes out seven bits at a time, low bits first, with the top bit set while more
    // follow: 300 gives AC 02. Testing at the end makes an empty text still write its single 00.
    do {
      std::uint8_t b = length & 0x7F;
      length >>= 7;
      if (length != 0) b |= 0x80;
      U8(b);
    } while (length != 0);
    _out.insert(_out.end(), text.begin(), text.end());
  }

  void Primitive(const Value& v) {
    // A Char takes one to four bytes as UTF-8, so it must branch off before the fixed-size path.
    if (v.Primitive() == PrimitiveType::Char) {
      Utf8(static_cast<std::uint32_t>(v.AsUInt()));
      return;
    }
    const std::size_t size = PrimitiveSize(v.Primitive());
    if (size == 0) {
      _ok = false;
      return;
    }
    const std::size_t at = _out.size();
    _out.resize(at + size);
    EncodePrimitive(v, _out.data() + at);
  }

  // Picks the shortest UTF-8 form for the code point; 0x20AC falls in the three-byte range and
  // gives E2 82 AC. Values above 0x10FFFF fail the whole write.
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
      _ok = false;
    }
  }

  // The library's id, writing its record first if this is its first use.
  std::int32_t Library(const std::string& name) {
    auto it = _libraryIds.find(name);
    if (it != _libraryIds.end()) return it->second;
    // The record goes straight to the output, so callers must ask for a library between records,
    // before the first byte of the record that needs it.
    const std::int32_t id = NewId();
    _libraryIds.emplace(name, id);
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
        // The lookup throws for an unknown name, so LibrariesOf must have run for this type before
        // the enclosing record was begun.
        I32(_libraryIds.at(type.libraryName));
        break;
      default:
        break;
    }
  }
  void LibrariesOf(const MemberType& type) {
    if (type.binaryType == BinaryType::Class) Library(type.libraryName);
  }

  void NodeRecord(std::uint32_t index) {
    const Node& node = _graph.nodes[index];
    const std::int32_t id = _nodeIds[index];
    switch (node.kind) {
      // Reached only when the root itself is a string, since ValueRecord writes other strings in
      // place and never queues them.
      case NodeKind::String:
        U8(kBinaryObjectString);
        I32(id);
        Text(*node.text);
        break;
      case NodeKind::Object:
        ObjectRecord(node, id);
        break;
      case NodeKind::Array:
        ArrayRecord(node, id);
        break;
      case NodeKind::PrimitiveArray: {
        if (node.typeIndex >= _graph.arrayTypes.size()) {
          _ok = false;
          return;
        }
        const PrimitiveType type = _graph.arrayTypes[node.typeIndex].primitive;
        const std::size_t size = PrimitiveSize(type);
        // The zero test comes first because it guards the remainder. With four-byte elements, 12
        // raw bytes pass and give a count of 3, while 10 are refused.
        if (size == 0 || node.raw.size() % size != 0) {
          _ok = false;
          return;
        }
        U8(kArraySinglePrimitive);
        I32(id);
        I32(static_cast<std::int32_t>(node.raw.size() / size));
        U8(static_cast<std::uint8_t>(type));
        _out.insert(_out.end(), node.raw.begin(), node.raw.end());
        break;
      }
    }
  }

  void ObjectRecord(const Node& node, std::int32_t id) {
    if (node.typeIndex >= _graph.classes.size()) {
      _ok = false;
      return;
    }
    const ClassInfo& info = _graph.classes[node.typeIndex];
    if (node.items.size() != info.members.size()) {
      _ok = false;
      return;
    }
    // Id of the first object written with this class, or 0 if there is none yet. Being a
    // reference, the assignment below updates the table for later objects.
    std::int32_t& metadataId = _classIds[node.typeIndex];
    if (metadataId != 0) {
      U8(kClassWithId);
      I32(id);
      I32(metadataId);
    } else {
      const bool system = info.libraryName.empty();
      std::int32_t library = 0;
      if (!system) library = Library(info.libraryName);
      // Member types may name other libraries, whose records have to be complete before this class
      // record starts.
      for (const auto& member : info.members) LibrariesOf(member.type);
      U8(system ? kSystemClassWithMembersAndTypes : kClassWithMembersAndTypes);
      I32(id);
      Text(info.name);
      I32(static_cast<std::int32_t>(info.members.size()));
      // Names, type codes and extra type details form three separate runs, not one group per
      // member, so the loops cannot be merged.
      for (const auto& member : info.members) Text(member.name);
      for (const auto& member : info.members) TypeCodes(member.type);
      for (const auto& member : info.members) TypeInfo(member.type);
      if (!system) I32(library);
      metadataId = id;
    }
    for (std::size_t i = 0; _ok && i < info.members.size(); ++i) {
      const MemberType& type = info.members[i].type;
      const Value& v = node.items[i];
      // The class description already gives a primitive member's type, so only its bare bytes
      // follow, and a value of another type would shift everything after it. Other members are
      // written as records of their own.
      if (type.binaryType == BinaryType::Primitive) {
        if (!v.IsPrimitive() || v.Primitive() != type.primitive) {
          _ok = false;
          return;
        }
        Primitive(v);
      } else {
        ValueRecord(v);
      }
    }
  }

  void ArrayRecord(const Node& node, std::int32_t id) {
    if (node.typeIndex >= _graph.arrayTypes.size()) {
      _ok = false;
      return;
    }
    const MemberType& element = _graph.arrayTypes[node.typeIndex];
    const auto length = static_cast<std::int32_t>(node.items.size());
    // String and object elements have compact array records; the remaining kinds need the general
    // record, which spells out shape, rank and element type.
    if (element.binaryType == BinaryType::String || element.binaryType == BinaryType::Object) {
      U8(element.binaryType == BinaryType::String ? kArraySingleString : kArraySingleObject);
      I32(id);
      I32(length);
    } else if (element.binaryType == BinaryType::Primitive) {
      _ok = false;  // primitive elements live in PrimitiveArray nodes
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
    for (std::size_t i = 0; _ok && i < node.items.size();) {
      if (!node.items[i].IsNull()) {
        ValueRecord(node.items[i]);
        ++i;
        continue;
      }
      // Counts neighbouring nulls and picks the smallest record for them: one null is a lone code,
      // 2 to 255 add a one-byte count, and 256 or more add a four-byte count. Thus 3 nulls take
      // two bytes and 300 take five.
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
      U8(static_cast<std::uint8_t>(v.Primitive()));
      Primitive(v);
      return;
    }
    const std::uint32_t index = v.NodeIndex();
    if (index >= _graph.nodes.size()) {
      _ok = false;
      return;
    }
    // A nonzero id means the node is already written or waiting in the queue, so a reference is
    // enough. This is also what makes cyclic graphs terminate.
    if (_nodeIds[index] != 0) {
      Reference(_nodeIds[index]);
      return;
    }
    const Node& node = _graph.nodes[index];
    if (node.kind == NodeKind::String) {
      // Nodes with equal text share the id of the first one written, and the id is stored for this
      // node too so that its next use skips the lookup.
      auto [it, inserted] = _stringIds.try_emplace(std::string_view(*node.text), 0);
      if (!inserted) {
        _nodeIds[index] = it->second;
        Reference(it->second);
        return;
      }
      it->second = _nodeIds[index] = NewId();
      U8(kBinaryObjectString);
      I32(it->second);
      Text(*node.text);
      return;
    }
    // Numbering the node as it is queued, not when its record is written, keeps it from being
    // queued twice; the reference may therefore precede the record.
    _nodeIds[index] = NewId();
    _queue.push_back(index);
    Reference(_nodeIds[index]);
  }

  void Reference(std::int32_t id) {
    U8(kMemberReference);
    I32(id);
  }

  const ObjectGraph& _graph;
  std::vector<std::uint8_t> _out;
  std::vector<std::int32_t> _nodeIds;
  std::vector<std::int32_t> _classIds;
  std::unordered_map<std::string, std::int32_t> _libraryIds;
  // The keys are views of text owned by the graph's nodes, so that text must stay unchanged while
  // writing.
  std::unordered_map<std::string_view, std::int32_t> _stringIds;
  std::deque<std::uint32_t> _queue;
  std::int32_t _nextId = 1;
  // Once false it is never set back, so later output does not matter after a failure.
  bool _ok = true;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> WriteObjectGraph(const ObjectGraph& graph) {
  return Writer(graph).Run();
}

}  // namespace ChangeList
