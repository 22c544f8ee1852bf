#pragma once
// The decoded form of a binary object-graph stream: every object, array and string of the stream
// as a node, with references between them as node indices (so shared objects and even cycles are
// represented without owning pointers). The reader produces it from bytes, the writer turns it
// back into bytes, and the record declarations map typed records to and from it.
//
// An ObjectGraph is a plain value: it owns all its nodes and class descriptions. It is not
// synchronised; use one graph from one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "data/changelist/SharedText.h"

namespace ChangeList {

// Primitive type codes of the binary format (fixed by the format; code 4 is unused).
enum class PrimitiveType : std::uint8_t {
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  String = 18,
};

// Member and element type codes of the binary format.
enum class BinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

// Size in bytes of a fixed-size primitive on the wire; 0 for Char (1 to 4 bytes of UTF-8),
// Decimal, Null, String and unknown codes.
std::size_t PrimitiveSize(PrimitiveType type);
bool IsValidPrimitive(std::uint8_t code);
bool IsSignedPrimitive(PrimitiveType type);
bool IsRealPrimitive(PrimitiveType type);

class Value;
// Fixed-size primitives in their little-endian wire form; `p` holds PrimitiveSize(type) bytes.
Value DecodePrimitive(PrimitiveType type, const std::uint8_t* p);
void EncodePrimitive(const Value& value, std::uint8_t* p);

// The declared type of a class member or of an array's elements.
struct MemberType {
  BinaryType binaryType = BinaryType::Object;
  PrimitiveType primitive = PrimitiveType::Int32;  // Primitive and PrimitiveArray only
  std::string className;                           // SystemClass and Class only
  std::string libraryName;                         // Class only: the full library name

  static MemberType Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
  static MemberType Of(BinaryType b) { return {b, PrimitiveType::Int32, {}, {}}; }
  static MemberType Class(std::string name, std::string library) {
    return {BinaryType::Class, PrimitiveType::Int32, std::move(name), std::move(library)};
  }
  bool operator==(const MemberType&) const = default;
};

struct MemberInfo {
  std::string name;
  MemberType type;
  bool operator==(const MemberInfo&) const = default;
};

// A class as the stream describes it: full name, the library that declares it ("" for system
// classes) and its members in order.
struct ClassInfo {
  std::string name;
  std::string libraryName;
  std::vector<MemberInfo> members;
  bool operator==(const ClassInfo&) const = default;
};

enum class ValueKind : std::uint8_t { Null, Primitive, Node };

// One member value or array element: nothing (null), a primitive held inline, or a reference to
// a node of the graph. 16 bytes, so that large arrays of small objects stay compact.
class Value {
 public:
  Value() = default;
  static Value Null() { return {}; }
  static Value Ref(std::uint32_t node) {
    Value v;
    v._kind = ValueKind::Node;
    v._node = node;
    return v;
  }
  static Value Bool(bool b) { return Bits(PrimitiveType::Boolean, b ? 1 : 0); }
  // Signed integer types (SByte, Int16, Int32, Int64, TimeSpan, DateTime).
  static Value Int(PrimitiveType type, std::int64_t v) { return Bits(type, static_cast<std::uint64_t>(v)); }
  // Unsigned integer types (Byte, UInt16, UInt32, UInt64) and Char (a Unicode code point).
  static Value UInt(PrimitiveType type, std::uint64_t v) { return Bits(type, v); }
  // Single and Double; a Single holds a value that a float represents exactly.
  static Value Real(PrimitiveType type, double v);

  ValueKind Kind() const { return _kind; }
  bool IsNull() const { return _kind == ValueKind::Null; }
  bool IsPrimitive() const { return _kind == ValueKind::Primitive; }
  bool IsNode() const { return _kind == ValueKind::Node; }
  PrimitiveType Primitive() const { return _primitive; }
  std::uint32_t NodeIndex() const { return _node; }

  bool AsBool() const { return _bits != 0; }
  std::int64_t AsInt() const { return static_cast<std::int64_t>(_bits); }
  std::uint64_t AsUInt() const { return _bits; }
  double AsReal() const;

  bool operator==(const Value&) const = default;

 private:
  static Value Bits(PrimitiveType type, std::uint64_t bits) {
    Value v;
    v._kind = ValueKind::Primitive;
    v._primitive = type;
    v._bits = bits;
    return v;
  }

  ValueKind _kind = ValueKind::Null;
  PrimitiveType _primitive = PrimitiveType::Null;
  std::uint32_t _node = 0;
  std::uint64_t _bits = 0;
};

enum class NodeKind : std::uint8_t {
  String,          // text: UTF-8 bytes as stored (never null)
  Object,          // classIndex: the class; items: member values in the class's member order
  Array,           // typeIndex into arrayTypes: element type; items: the elements
  PrimitiveArray,  // typeIndex: element type (fixed-size primitive); raw: little-endian elements
};

struct Node {
  NodeKind kind = NodeKind::Object;
  std::uint32_t typeIndex = 0;  // Object: index into classes; arrays: index into arrayTypes
  SharedText text;
  std::vector<Value> items;
  std::vector<std::uint8_t> raw;

  std::uint32_t ClassIndex() const { return typeIndex; }
};

struct ObjectGraph {
  std::vector<ClassInfo> classes;
  std::vector<MemberType> arrayTypes;
  std::vector<Node> nodes;
  std::uint32_t root = 0;

  // Builders: each returns the new node's index. Indices stay valid; references to nodes do
  // not survive the next Add (the node vector may grow).
  std::uint32_t AddString(std::string text);
  // A node sharing the buffer of `text`, which must not be null.
  std::uint32_t AddString(SharedText text);
  std::uint32_t AddObject(std::uint32_t classIndex, std::vector<Value> members = {});
  std::uint32_t AddArray(MemberType elementType, std::vector<Value> elements = {});
  std::uint32_t AddPrimitiveArray(PrimitiveType elementType, std::vector<std::uint8_t> raw);
  std::uint32_t AddClass(ClassInfo info);
  std::uint32_t AddArrayType(MemberType type);

  // Number of elements of a primitive array node.
  std::size_t PrimitiveCount(const Node& node) const;
  // Element `i` of a primitive array node.
  Value PrimitiveAt(const Node& node, std::size_t i) const;
};

}  // namespace ChangeList
