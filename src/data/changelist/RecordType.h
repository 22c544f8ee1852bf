#pragma once
// Declaring serialisable records, and mapping them to and from an ObjectGraph.
//
// A record type T declares once, in a static member function, its class full name, the full
// name of its library and its fields in order:
//
//   static const ChangeList::RecordDeclaration<Item>& Record() {
//     static const ChangeList::RecordDeclaration<Item> declaration(
//         "Ns.Item", "Lib, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
//         {ChangeList::Field<&Item::_start>("_start"), ChangeList::Field<&Item::_length>("_length")});
//     return declaration;
//   }
//
// T must be default-constructible. Field types and their form in the stream:
//   bool, std::int8_t .. std::uint64_t, float, double   primitive members
//   std::string                                       text; a null text reads as ""
//   std::optional<std::string>                        text that may be null
//   SharedText                                        text that may be null, sharing the
//                                                     stream's one copy of it
//   std::shared_ptr<R> (R a record)                   nested record by reference; null allowed
//   std::vector<E>, std::optional<std::vector<E>>     single-dimension array (null reads as
//                                                     empty resp. nullopt); E is a primitive
//                                                     above, SharedText or
//                                                     std::optional<std::string> (null entries
//                                                     stay null) or std::shared_ptr<R>
//
// Reading matches members by name: a member the record does not declare is ignored, a declared
// field missing from the stream, or present with another type, fails the read. A record of
// another class (by full name and library name; library version, culture and key are not
// compared) fails the read too. The "empty value" of a failed read is a null shared_ptr. Objects
// the stream shares come back as one shared object, texts in SharedText fields as one shared
// buffer; records shared through shared_ptr and texts sharing a buffer are written once. What a
// read makes (records, arrays, copied texts) is counted against a DecodeBudget: a graph whose
// records would take more fails the read. Declarations are immutable after construction and safe
// to use from any thread; the contexts are single-use and single-threaded.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "data/changelist/DecodeBudget.h"
#include "data/changelist/ObjectGraph.h"
#include "data/changelist/SharedText.h"

namespace ChangeList {

class RecordReadContext;
class RecordWriteContext;
template <class T>
class RecordDeclaration;

template <class T>
concept Record = requires {
  { T::Record() } -> std::same_as<const RecordDeclaration<T>&>;
};

template <class T>
struct FieldBinding {
  std::string_view name;
  MemberType (*type)();
  bool (*read)(RecordReadContext&, const Value&, T&);
  Value (*write)(RecordWriteContext&, const T&);
};

// Compares the library part that names the library, not its version, culture or key.
bool SameLibrary(std::string_view a, std::string_view b);

template <class T>
class RecordDeclaration {
 public:
  RecordDeclaration(std::string className, std::string libraryName,
                    std::initializer_list<FieldBinding<T>> fields)
      : _className(std::move(className)), _libraryName(std::move(libraryName)), _fields(fields) {}

  const std::string& ClassName() const { return _className; }
  const std::string& LibraryName() const { return _libraryName; }
  std::span<const FieldBinding<T>> Fields() const { return _fields; }

  // The class description as written. Built on first use, not in the constructor, so that a
  // record may hold fields of its own type.
  const ClassInfo& Class() const {
    std::call_once(_classOnce, [this] {
      _classInfo.name = _className;
      _classInfo.libraryName = _libraryName;
      for (const auto& field : _fields) _classInfo.members.push_back({std::string(field.name), field.type()});
    });
    return _classInfo;
  }

 private:
  std::string _className;
  std::string _libraryName;
  std::vector<FieldBinding<T>> _fields;
  mutable std::once_flag _classOnce;
  mutable ClassInfo _classInfo;
};

// Reads records out of one graph. Remembers every object it has made, so a node the graph
// shares maps to one shared object, and rejects a record that contains itself, records nested
// more than `maxDepth` levels deep, and records that would take more than `maxBytes` (counted
// with what the context itself keeps per node).
class RecordReadContext {
 public:
  RecordReadContext(const ObjectGraph& graph, std::size_t maxBytes, std::size_t maxDepth = 64);

  const ObjectGraph& Graph() const { return _graph; }
  // Counts what a read makes; false once the budget is spent (the read then fails).
  bool Charge(std::size_t bytes);
  bool Charge(std::size_t count, std::size_t size);
  // The object node `v` refers to, or nullptr.
  const Node* ObjectNode(const Value& v) const;
  const Node* NodeOf(const Value& v, NodeKind kind) const;

  template <Record T>
  bool ReadRecord(const Value& v, std::shared_ptr<T>& out) {
    out.reset();
    if (v.IsNull()) return true;
    const Node* node = ObjectNode(v);
    if (node == nullptr || v.NodeIndex() >= _slots.size()) return false;
    const RecordDeclaration<T>& declaration = T::Record();
    Slot& slot = SlotOf(v.NodeIndex());
    if (slot.object) {
      if (slot.declaration != &declaration) return false;
      out = std::static_pointer_cast<T>(slot.object);
      return true;
    }
    if (slot.inProgress || _depth >= _maxDepth) return false;
    const std::vector<std::uint32_t>* members =
        MemberMap(node->ClassIndex(), &declaration, declaration.Class());
    // The object and the control block that make_shared puts beside it.
    if (members == nullptr || !Charge(sizeof(T) + 16)) return false;
    auto object = std::make_shared<T>();
    slot.inProgress = true;
    ++_depth;
    bool ok = true;
    const auto fields = declaration.Fields();
    for (std::size_t i = 0; ok && i < fields.size(); ++i)
      ok = fields[i].read(*this, node->items[(*members)[i]], *object);
    --_depth;
    Slot& done = SlotOf(v.NodeIndex());
    done.inProgress = false;
    if (!ok) return false;
    done.declaration = &declaration;
    done.object = object;
    out = std::move(object);
    return true;
  }

 private:
  struct Slot {
    const void* declaration = nullptr;
    std::shared_ptr<void> object;
    bool inProgress = false;
  };
  struct FieldMap {
    const void* declaration = nullptr;
    bool ok = false;
    std::vector<std::uint32_t> members;
  };
  Slot& SlotOf(std::uint32_t node);
  // For each declared field, the index of the member of that name in class `classIndex`; nullptr
  // when the class is another one or lacks a field.
  const std::vector<std::uint32_t>* MemberMap(std::uint32_t classIndex, const void* declaration,
                                              const ClassInfo& declared);

  const ObjectGraph& _graph;
  std::size_t _maxDepth;
  std::size_t _depth = 0;
  DecodeBudget _budget;
  std::vector<Slot> _slots;
  std::vector<FieldMap> _maps;
};

// Builds a graph from records. The first record written becomes the root.
class RecordWriteContext {
 public:
  ObjectGraph& Graph() { return _graph; }
  ObjectGraph TakeGraph() { return std::move(_graph); }
  // The string node of a non-null text: one per buffer, however many fields share it.
  std::uint32_t TextNode(const SharedText& text);

  template <Record T>
  Value WriteRecord(const std::shared_ptr<T>& record) {
    if (!record) return Value::Null();
    return WriteRecord(*record);
  }

  template <Record T>
  Value WriteRecord(const T& record) {
    if (auto it = _objects.find(&record); it != _objects.end()) return Value::Ref(it->second);
    const RecordDeclaration<T>& declaration = T::Record();
    const std::uint32_t node = _graph.AddObject(ClassIndex(&declaration, declaration.Class()));
    _objects.emplace(&record, node);
    std::vector<Value> members;
    members.reserve(declaration.Fields().size());
    for (const auto& field : declaration.Fields()) members.push_back(field.write(*this, record));
    _graph.nodes[node].items = std::move(members);
    return Value::Ref(node);
  }

 private:
  std::uint32_t ClassIndex(const void* declaration, const ClassInfo& info);

  ObjectGraph _graph;
  std::unordered_map<const void*, std::uint32_t> _objects;
  std::unordered_map<const void*, std::uint32_t> _classes;
  std::unordered_map<const std::string*, std::uint32_t> _texts;
};

// ---- field codecs -------------------------------------------------------------------------

template <class M>
struct FieldCodec;

template <class M>
struct PrimitiveOf {
  static constexpr bool kIs = false;
};
#define CHANGELIST_PRIMITIVE(Type, Code)                        \
  template <>                                                   \
  struct PrimitiveOf<Type> {                                    \
    static constexpr bool kIs = true;                           \
    static constexpr PrimitiveType kType = PrimitiveType::Code; \
  };
CHANGELIST_PRIMITIVE(bool, Boolean)
CHANGELIST_PRIMITIVE(std::uint8_t, Byte)
CHANGELIST_PRIMITIVE(std::int8_t, SByte)
CHANGELIST_PRIMITIVE(std::int16_t, Int16)
CHANGELIST_PRIMITIVE(std::uint16_t, UInt16)
CHANGELIST_PRIMITIVE(std::int32_t, Int32)
CHANGELIST_PRIMITIVE(std::uint32_t, UInt32)
CHANGELIST_PRIMITIVE(std::int64_t, Int64)
CHANGELIST_PRIMITIVE(std::uint64_t, UInt64)
CHANGELIST_PRIMITIVE(float, Single)
CHANGELIST_PRIMITIVE(double, Double)
#undef CHANGELIST_PRIMITIVE

template <class M>
Value PrimitiveValue(M v) {
  constexpr PrimitiveType type = PrimitiveOf<M>::kType;
  if constexpr (std::is_same_v<M, bool>) {
    return Value::Bool(v);
  } else if constexpr (std::is_floating_point_v<M>) {
    return Value::Real(type, static_cast<double>(v));
  } else if constexpr (std::is_signed_v<M>) {
    return Value::Int(type, v);
  } else {
    return Value::UInt(type, v);
  }
}

template <class M>
bool FromPrimitive(const Value& v, M& out) {
  if (!v.IsPrimitive() || v.Primitive() != PrimitiveOf<M>::kType) return false;
  if constexpr (std::is_same_v<M, bool>) {
    out = v.AsBool();
  } else if constexpr (std::is_floating_point_v<M>) {
    out = static_cast<M>(v.AsReal());
  } else if constexpr (std::is_signed_v<M>) {
    out = static_cast<M>(v.AsInt());
  } else {
    out = static_cast<M>(v.AsUInt());
  }
  return true;
}

template <class M>
requires PrimitiveOf<M>::kIs struct FieldCodec<M> {
  static MemberType Type() { return MemberType::Primitive(PrimitiveOf<M>::kType); }
  static bool Read(RecordReadContext&, const Value& v, M& out) { return FromPrimitive(v, out); }
  static Value Write(RecordWriteContext&, const M& v) { return PrimitiveValue(v); }
};

template <>
struct FieldCodec<std::optional<std::string>> {
  static MemberType Type() { return MemberType::Of(BinaryType::String); }
  static bool Read(RecordReadContext& c, const Value& v, std::optional<std::string>& out) {
    out.reset();
    if (v.IsNull()) return true;
    const Node* node = c.NodeOf(v, NodeKind::String);
    if (node == nullptr || !c.Charge(node->text->size())) return false;
    out = *node->text;
    return true;
  }
  static Value Write(RecordWriteContext& c, const std::optional<std::string>& v) {
    return v ? Value::Ref(c.Graph().AddString(*v)) : Value::Null();
  }
};

template <>
struct FieldCodec<std::string> {
  static MemberType Type() { return MemberType::Of(BinaryType::String); }
  static bool Read(RecordReadContext& c, const Value& v, std::string& out) {
    std::optional<std::string> text;
    if (!FieldCodec<std::optional<std::string>>::Read(c, v, text)) return false;
    out = text ? std::move(*text) : std::string();
    return true;
  }
  static Value Write(RecordWriteContext& c, const std::string& v) {
    return Value::Ref(c.Graph().AddString(v));
  }
};

template <>
struct FieldCodec<SharedText> {
  static MemberType Type() { return MemberType::Of(BinaryType::String); }
  static bool Read(RecordReadContext& c, const Value& v, SharedText& out) {
    out = SharedText();
    if (v.IsNull()) return true;
    const Node* node = c.NodeOf(v, NodeKind::String);
    if (node == nullptr) return false;
    out = node->text;
    return true;
  }
  static Value Write(RecordWriteContext& c, const SharedText& v) {
    return v.IsNull() ? Value::Null() : Value::Ref(c.TextNode(v));
  }
};

template <Record R>
struct FieldCodec<std::shared_ptr<R>> {
  static MemberType Type() { return MemberType::Class(R::Record().ClassName(), R::Record().LibraryName()); }
  static bool Read(RecordReadContext& c, const Value& v, std::shared_ptr<R>& out) {
    return c.ReadRecord(v, out);
  }
  static Value Write(RecordWriteContext& c, const std::shared_ptr<R>& v) { return c.WriteRecord(v); }
};

// Arrays. ArrayCodec<E> handles a present array; the vector and optional forms wrap it.
template <class E>
struct ArrayCodec;

template <class E>
requires PrimitiveOf<E>::kIs struct ArrayCodec<E> {
  static MemberType Type() {
    MemberType t = MemberType::Of(BinaryType::PrimitiveArray);
    t.primitive = PrimitiveOf<E>::kType;
    return t;
  }
  static bool Read(RecordReadContext& c, const Node& node, std::vector<E>& out) {
    if (node.kind != NodeKind::PrimitiveArray) return false;
    const ObjectGraph& g = c.Graph();
    if (g.arrayTypes[node.typeIndex].primitive != PrimitiveOf<E>::kType) return false;
    const std::size_t count = g.PrimitiveCount(node);
    if (!c.Charge(count, sizeof(E))) return false;
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      if (!FromPrimitive(g.PrimitiveAt(node, i), out[i])) return false;
    return true;
  }
  static Value Write(RecordWriteContext& c, const std::vector<E>& v) {
    constexpr PrimitiveType type = PrimitiveOf<E>::kType;
    const std::size_t size = PrimitiveSize(type);
    std::vector<std::uint8_t> raw(v.size() * size);
    for (std::size_t i = 0; i < v.size(); ++i) EncodePrimitive(PrimitiveValue(v[i]), raw.data() + i * size);
    return Value::Ref(c.Graph().AddPrimitiveArray(type, std::move(raw)));
  }
};

// Arrays whose elements are records in the stream: texts and nested records.
template <class E, class ElementCodec>
struct RecordArrayCodec {
  static bool Read(RecordReadContext& c, const Node& node, std::vector<E>& out) {
    if (node.kind != NodeKind::Array || !c.Charge(node.items.size(), sizeof(E))) return false;
    out.resize(node.items.size());
    for (std::size_t i = 0; i < node.items.size(); ++i)
      if (!ElementCodec::Read(c, node.items[i], out[i])) return false;
    return true;
  }
  static Value Write(RecordWriteContext& c, const std::vector<E>& v) {
    std::vector<Value> items;
    items.reserve(v.size());
    for (const auto& e : v) items.push_back(ElementCodec::Write(c, e));
    return Value::Ref(c.Graph().AddArray(ElementCodec::ElementType(), std::move(items)));
  }
};

template <class Text>
struct TextElement : FieldCodec<Text> {
  static MemberType ElementType() { return MemberType::Of(BinaryType::String); }
};

template <>
struct ArrayCodec<SharedText> : RecordArrayCodec<SharedText, TextElement<SharedText>> {
  static MemberType Type() { return MemberType::Of(BinaryType::StringArray); }
};
template <>
struct ArrayCodec<std::optional<std::string>>
    : RecordArrayCodec<std::optional<std::string>, TextElement<std::optional<std::string>>> {
  static MemberType Type() { return MemberType::Of(BinaryType::StringArray); }
};

template <Record R>
struct RecordElement : FieldCodec<std::shared_ptr<R>> {
  static MemberType ElementType() { return FieldCodec<std::shared_ptr<R>>::Type(); }
};

template <Record R>
struct ArrayCodec<std::shared_ptr<R>> : RecordArrayCodec<std::shared_ptr<R>, RecordElement<R>> {
  static MemberType Type() {
    return MemberType::Class(R::Record().ClassName() + "[]", R::Record().LibraryName());
  }
};

template <class E>
struct FieldCodec<std::optional<std::vector<E>>> {
  static MemberType Type() { return ArrayCodec<E>::Type(); }
  static bool Read(RecordReadContext& c, const Value& v, std::optional<std::vector<E>>& out) {
    out.reset();
    if (v.IsNull()) return true;
    if (!v.IsNode() || v.NodeIndex() >= c.Graph().nodes.size()) return false;
    std::vector<E> items;
    if (!ArrayCodec<E>::Read(c, c.Graph().nodes[v.NodeIndex()], items)) return false;
    out = std::move(items);
    return true;
  }
  static Value Write(RecordWriteContext& c, const std::optional<std::vector<E>>& v) {
    return v ? ArrayCodec<E>::Write(c, *v) : Value::Null();
  }
};

template <class E>
struct FieldCodec<std::vector<E>> {
  static MemberType Type() { return ArrayCodec<E>::Type(); }
  static bool Read(RecordReadContext& c, const Value& v, std::vector<E>& out) {
    std::optional<std::vector<E>> items;
    if (!FieldCodec<std::optional<std::vector<E>>>::Read(c, v, items)) return false;
    out = items ? std::move(*items) : std::vector<E>();
    return true;
  }
  static Value Write(RecordWriteContext& c, const std::vector<E>& v) { return ArrayCodec<E>::Write(c, v); }
};

// ---- declaring fields ----------------------------------------------------------------------

template <class P>
struct MemberPointer;
template <class C, class M>
struct MemberPointer<M C::*> {
  using Owner = C;
  using Type = M;
};

// The binding of field `Member` (a pointer to a data member) under `name`.
template <auto Member>
FieldBinding<typename MemberPointer<decltype(Member)>::Owner> Field(std::string_view name) {
  using Owner = typename MemberPointer<decltype(Member)>::Owner;
  using Codec = FieldCodec<typename MemberPointer<decltype(Member)>::Type>;
  return {name, &Codec::Type,
          [](RecordReadContext& c, const Value& v, Owner& o) { return Codec::Read(c, v, o.*Member); },
          [](RecordWriteContext& c, const Owner& o) { return Codec::Write(c, o.*Member); }};
}

// ---- whole graphs --------------------------------------------------------------------------

// The graph of `record` and everything it reaches; its root is the record.
template <Record T>
ObjectGraph RecordToGraph(const T& record) {
  RecordWriteContext context;
  context.WriteRecord(record);
  return context.TakeGraph();
}

// The graph's root as a T, or null when the root is not a readable T or its records would take
// more than `maxBytes`.
template <Record T>
std::shared_ptr<T> RecordFromGraph(const ObjectGraph& graph, std::size_t maxBytes,
                                   std::size_t maxDepth = 64) {
  if (graph.root >= graph.nodes.size()) return nullptr;
  RecordReadContext context(graph, maxBytes, maxDepth);
  std::shared_ptr<T> out;
  if (!context.ReadRecord(Value::Ref(graph.root), out)) return nullptr;
  return out;
}

}  // namespace ChangeList
