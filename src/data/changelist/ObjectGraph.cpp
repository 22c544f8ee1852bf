/*
 * Converts fixed-size primitives between wire bytes and Value, and appends nodes, classes and
 * array types to an ObjectGraph. A Value keeps its payload as 64 bits: integers sign-extended or
 * zero-extended, reals as the pattern of a double, even for Single. The Add methods push to the
 * end of a vector and return the index, except that an array type already present is reused.
 * PrimitiveCount and PrimitiveAt go back through that type index to interpret a node's raw bytes
 * on demand.
 */
#include "data/changelist/ObjectGraph.h"

#include <bit>
#include <cstring>

namespace ChangeList {

std::size_t PrimitiveSize(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean:
    case PrimitiveType::Byte:
    case PrimitiveType::SByte:
      return 1;
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16:
      return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single:
      return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime:
      return 8;
    default:
      return 0;
  }
}

bool IsValidPrimitive(std::uint8_t code) {
  // Char, Decimal, Null and String pass although PrimitiveSize gives 0 for them, so a caller that
  // needs a fixed size must test that separately.
  return code >= 1 && code <= 18 && code != 4;
}

bool IsSignedPrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::SByte:
    case PrimitiveType::Int16:
    case PrimitiveType::Int32:
    case PrimitiveType::Int64:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime:
      return true;
    default:
      return false;
  }
}

bool IsRealPrimitive(PrimitiveType type) {
  return type == PrimitiveType::Single || type == PrimitiveType::Double;
}

Value Value::Real(PrimitiveType type, double v) {
  // Rounds to float precision first, so that a Single built from 0.1 equals the same number read
  // from the wire; equality compares the stored bits.
  if (type == PrimitiveType::Single) v = static_cast<double>(static_cast<float>(v));
  return Bits(type, std::bit_cast<std::uint64_t>(v));
}

double Value::AsReal() const {
  // Only reals hold a double's pattern. Integers are converted by value, signed ones through
  // AsInt, or -1 would come out as about 1.8e19.
  if (IsRealPrimitive(_primitive)) return std::bit_cast<double>(_bits);
  if (IsSignedPrimitive(_primitive)) return static_cast<double>(AsInt());
  return static_cast<double>(_bits);
}

Value DecodePrimitive(PrimitiveType type, const std::uint8_t* p) {
  const std::size_t size = PrimitiveSize(type);
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < size; ++i) bits |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  switch (type) {
    case PrimitiveType::Boolean:
      return Value::Bool(bits != 0);
    case PrimitiveType::Single: {
      const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
      return Value::Real(type, static_cast<double>(f));
    }
    case PrimitiveType::Double:
      return Value::Real(type, std::bit_cast<double>(bits));
    default:
      break;
  }
  if (IsSignedPrimitive(type) && size < 8) {
    // Sign-extend through the unsigned shift so no signed overflow can occur.
    const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
    // Flipping the sign bit and then subtracting it fills the upper bits. For the SByte byte 0xFF,
    // 0xFF ^ 0x80 is 0x7F, and 0x7F - 0x80 wraps to all ones, which AsInt gives as -1; 0x05
    // becomes 0x85 and then 5 again.
    bits = (bits ^ sign) - sign;
  }
  return IsSignedPrimitive(type) ? Value::Int(type, static_cast<std::int64_t>(bits))
                                 : Value::UInt(type, bits);
}

void EncodePrimitive(const Value& value, std::uint8_t* p) {
  const PrimitiveType type = value.Primitive();
  const std::size_t size = PrimitiveSize(type);
  std::uint64_t bits = value.AsUInt();
  if (type == PrimitiveType::Single) {
    // The stored pattern is that of a double, so the value is narrowed to float before its four
    // bytes are taken.
    bits = std::bit_cast<std::uint32_t>(static_cast<float>(value.AsReal()));
  } else if (type == PrimitiveType::Boolean) {
    bits = value.AsBool() ? 1 : 0;
  }
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::uint32_t ObjectGraph::AddString(std::string text) {
  return AddString(SharedText(std::move(text)));
}

std::uint32_t ObjectGraph::AddString(SharedText text) {
  Node node;
  node.kind = NodeKind::String;
  node.text = std::move(text);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

std::uint32_t ObjectGraph::AddObject(std::uint32_t classIndex, std::vector<Value> members) {
  Node node;
  node.kind = NodeKind::Object;
  node.typeIndex = classIndex;
  node.items = std::move(members);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

std::uint32_t ObjectGraph::AddArray(MemberType elementType, std::vector<Value> elements) {
  Node node;
  node.kind = NodeKind::Array;
  node.typeIndex = AddArrayType(std::move(elementType));
  node.items = std::move(elements);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

std::uint32_t ObjectGraph::AddPrimitiveArray(PrimitiveType elementType, std::vector<std::uint8_t> bytes) {
  Node node;
  node.kind = NodeKind::PrimitiveArray;
  node.typeIndex = AddArrayType(MemberType::Primitive(elementType));
  node.raw = std::move(bytes);
  nodes.push_back(std::move(node));
  return static_cast<std::uint32_t>(nodes.size() - 1);
}

std::uint32_t ObjectGraph::AddClass(ClassInfo info) {
  classes.push_back(std::move(info));
  return static_cast<std::uint32_t>(classes.size() - 1);
}

std::uint32_t ObjectGraph::AddArrayType(MemberType type) {
  // Arrays of one graph share a handful of element types; reuse an equal entry.
  for (std::size_t i = 0; i < arrayTypes.size(); ++i)
    if (arrayTypes[i] == type) return static_cast<std::uint32_t>(i);
  arrayTypes.push_back(std::move(type));
  return static_cast<std::uint32_t>(arrayTypes.size() - 1);
}

std::size_t ObjectGraph::PrimitiveCount(const Node& node) const {
  const std::size_t size = PrimitiveSize(arrayTypes[node.typeIndex].primitive);
  // A trailing partial element is not counted: 10 raw bytes of Int32 give 2. A type without a
  // fixed size gives 0 instead of a division by zero.
  return size == 0 ? 0 : node.raw.size() / size;
}

Value ObjectGraph::PrimitiveAt(const Node& node, std::size_t i) const {
  const PrimitiveType type = arrayTypes[node.typeIndex].primitive;
  // Requires `i` below PrimitiveCount(node); element 3 of an Int32 array starts at byte 12.
  return DecodePrimitive(type, node.raw.data() + i * PrimitiveSize(type));
}

}  // namespace ChangeList
