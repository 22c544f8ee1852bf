/*
 * Parses a binary object-graph stream into an ObjectGraph in two passes. Parse walks the records
 * from the header to the end record; a record that defines an object adds a node, notes its id in
 * _ids and recurses through ValueRecord for nested values. References stay raw object ids during
 * that pass, because they may point to records that come later; Resolve then swaps them for node
 * indices. The bool-returning methods share _pos and _error: false means that reading must stop,
 * and Run then reports the error and leaves the result's graph unfilled.
 */
#include "data/changelist/ObjectGraphReader.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/changelist/DecodeBudget.h"
#include "data/changelist/RecordCodes.h"

namespace ChangeList {

namespace {

using namespace record_codes;

// What the graph keeps per construct beyond the sizes of its vectors' elements: a text's string
// header, a shared text's control block, a map entry, an id entry (with its slot in Resolve).
constexpr std::size_t kTextCost = sizeof(std::string);
constexpr std::size_t kSharedCost = 16;
constexpr std::size_t kMapEntryCost = 64;
constexpr std::size_t kIdCost = 16;

// Good for one Run only: the graph is moved out at the end, and neither the position nor the id
// tables are reset.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, const ReaderLimits& limits)
      : _bytes(bytes), _limits(limits), _budget(DecodeBudget::ForInput(bytes.size())) {}

  ReadResult Run() {
    ReadResult result;
    if (Parse() && Resolve()) {
      result.graph = std::move(_graph);
      // Resolve does not move _pos, so this is the offset just after the end record.
      result.consumed = _pos;
    } else {
      result.error = _error.empty() ? "unreadable data" : _error;
    }
    return result;
  }

 private:
  // Objects reached by reference hold the referenced object id until Resolve() turns ids into
  // node indices; inline records are referenced the same way, so one pass resolves all.
  static Value IdRef(std::int32_t id) { return Value::Ref(static_cast<std::uint32_t>(id)); }

  bool Fail(const std::string& what) {
    // The first message wins, so the cause nearest to the bad bytes is kept. The offset is where
    // reading had got to, often just past the offending field; for an error from Resolve it is the
    // end of the stream.
    if (_error.empty()) _error = what + " at offset " + std::to_string(_pos);
    return false;
  }
  // Cannot wrap below zero, because _pos advances only after Need has accepted the same number of
  // bytes.
  std::size_t Remaining() const { return _bytes.size() - _pos; }
  // Compares against what is left instead of adding to _pos, so a huge `n` cannot overflow the
  // sum.
  bool Need(std::size_t n) { return n <= Remaining() || Fail("truncated data"); }
  bool Charge(std::size_t bytes) {
    return _budget.Take(bytes) || Fail(_budget.Exceeded("the decoded graph"));
  }
  bool Charge(std::size_t count, std::size_t size) {
    return _budget.Take(count, size) || Fail(_budget.Exceeded("the decoded graph"));
  }

  bool U8(std::uint8_t& v) {
    if (!Need(1)) return false;
    v = _bytes[_pos++];
    return true;
  }
  bool I32(std::int32_t& v) {
    if (!Need(4)) return false;
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
      u |= static_cast<std::uint32_t>(_bytes[_pos + static_cast<std::size_t>(i)]) << (8 * i);
    _pos += 4;
    v = static_cast<std::int32_t>(u);
    return true;
  }
  bool Count(std::int32_t& v, const char* what) {
    if (!I32(v)) return false;
    // Rejecting negatives here lets callers cast the count to std::size_t without it turning into
    // an enormous number.
    return v >= 0 || Fail(std::string("negative ") + what);
  }
  // Text with a 7-bit encoded length prefix (at most 5 bytes, at most 2^31 - 1).
  bool Text(std::string& out) {
    std::uint32_t length = 0;
    for (int i = 0;; ++i) {
      std::uint8_t b = 0;
      if (!U8(b)) return false;
      // The fifth byte supplies bits 28 to 30, so only its low three bits may be set. A set
      // continuation bit fails here too, which ends the loop after five bytes at the latest.
      if (i == 4 && b > 0x07) return Fail("bad string length prefix");
      // Seven bits per byte, lowest group first: 0xAC 0x02 gives 0x2C | (2 << 7) = 44 + 256 = 300.
      length |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) break;
    }
    // Both checks come before the copy, so a false length prefix fails before any text is
    // allocated.
    if (!Need(length) || !Charge(kTextCost + length)) return false;
    out.assign(reinterpret_cast<const char*>(_bytes.data() + _pos), length);
    _pos += length;
    return true;
  }

  bool Parse() {
    std::uint8_t type = 0;
    if (!U8(type)) return false;
    if (type != kSerializedStreamHeader) return Fail("missing stream header");
    std::int32_t headerId = 0, major = 0, minor = 0;
    // The root is known here only by id; its record comes later, so Resolve looks it up. The
    // header id is read just to move past it.
    if (!I32(_rootId) || !I32(headerId) || !I32(major) || !I32(minor)) return false;
    if (major != 1 || minor != 0) return Fail("unsupported format version");
    for (;;) {
      if (!U8(type)) return false;
      // The only successful way out of the loop. Data that ends without this record fails in U8 as
      // truncated.
      if (type == kMessageEnd) return true;
      if (type == kBinaryLibrary) {
        if (!Library()) return false;
        continue;
      }
      // A top-level record needs no holder: its node is in the graph and its id in _ids, which is
      // how other records find it.
      Value ignored;
      if (!ObjectRecord(type, ignored)) return false;
    }
  }

  bool Library() {
    std::int32_t id = 0;
    std::string name;
    if (!I32(id) || !Text(name) || !Charge(kMapEntryCost)) return false;
    if (!_libraries.emplace(id, std::move(name)).second) return Fail("library id defined twice");
    return true;
  }

  // Counts a new node (with `extra` bytes of its own) against the budget.
  bool ChargeNode(std::size_t extra = 0) { return Charge(sizeof(Node) + kIdCost + extra); }
  // Does not look for duplicates; Resolve finds them once all ids are known. The constant true
  // lets calls sit at the end of an && chain.
  bool Define(std::int32_t id, std::uint32_t node) {
    _ids.emplace_back(id, node);
    return true;
  }

  // A record that defines an object, array or string; `out` refers to it.
  bool ObjectRecord(std::uint8_t type, Value& out) {
    // Nested records recurse through ClassRecord or Elements and ValueRecord back to here, so this
    // limit bounds the use of the call stack. With maxDepth 1, only top-level records are
    // accepted.
    if (_depth >= _limits.maxDepth) return Fail("records nested too deeply");
    ++_depth;
    bool ok = false;
    switch (type) {
      case kClassWithId:
      case kSystemClassWithMembers:
      case kClassWithMembers:
      case kSystemClassWithMembersAndTypes:
      case kClassWithMembersAndTypes:
        ok = ClassRecord(type, out);
        break;
      case kBinaryObjectString: {
        std::int32_t id = 0;
        std::string text;
        ok =
            I32(id) && Text(text) && ChargeNode(kSharedCost) && Define(id, _graph.AddString(std::move(text)));
        out = IdRef(id);
        break;
      }
      case kBinaryArray:
        ok = BinaryArray(out);
        break;
      case kArraySinglePrimitive:
      case kArraySingleObject:
      case kArraySingleString:
        ok = SingleArray(type, out);
        break;
      default:
        ok = Fail("unexpected record type " + std::to_string(type));
        break;
    }
    // Reached on failure as well, since the cases set `ok` instead of returning, so _depth stays
    // balanced.
    --_depth;
    return ok;
  }

  // A member value or array element given as a record. `nullRun` receives the length of a run
  // of nulls (arrays only), else 0.
  bool ValueRecord(Value& out, bool inArray, std::uint32_t& nullRun) {
    nullRun = 0;
    std::uint8_t type = 0;
    // Library records may stand in front of a value. They are taken in without using up the member
    // or element being read.
    for (;;) {
      if (!U8(type)) return false;
      if (type != kBinaryLibrary) break;
      if (!Library()) return false;
    }
    switch (type) {
      case kMemberReference: {
        std::int32_t id = 0;
        if (!I32(id)) return false;
        // The id may belong to a record not read yet, or to an enclosing object, which is how
        // cycles arise; whether it exists is checked in Resolve.
        out = IdRef(id);
        return true;
      }
      case kObjectNull:
        out = Value::Null();
        return true;
      case kMemberPrimitiveTyped: {
        std::uint8_t code = 0;
        if (!U8(code)) return false;
        if (!IsValidPrimitive(code)) return Fail("bad primitive type");
        // Null and String pass the validity test but have no fixed size, so Primitive rejects
        // them.
        return Primitive(static_cast<PrimitiveType>(code), out);
      }
      case kObjectNullMultiple256:
      case kObjectNullMultiple: {
        // A class member is exactly one value, so a run covering several slots has no meaning
        // there.
        if (!inArray) return Fail("null run outside an array");
        std::int32_t count = 0;
        if (type == kObjectNullMultiple256) {
          std::uint8_t c = 0;
          if (!U8(c)) return false;
          count = c;
        } else if (!I32(count)) {
          return false;
        }
        // Zero must be refused: Elements takes a nullRun of 0 to mean a single ordinary value and
        // would append one.
        if (count <= 0) return Fail("bad null run length");
        nullRun = static_cast<std::uint32_t>(count);
        out = Value::Null();
        return true;
      }
      default:
        return ObjectRecord(type, out);
    }
  }

  bool Primitive(PrimitiveType type, Value& out) {
    const std::size_t size = PrimitiveSize(type);
    if (size > 0) {
      if (!Need(size)) return false;
      out = DecodePrimitive(type, _bytes.data() + _pos);
      _pos += size;
      return true;
    }
    // Char is the one variable-length type that is decoded; Decimal, Null and String end in the
    // failure below.
    if (type == PrimitiveType::Char) return Char(out);
    return Fail("unsupported primitive type " + std::to_string(static_cast<int>(type)));
  }

  // One code point in UTF-8.
  bool Char(Value& out) {
    std::uint8_t lead = 0;
    if (!U8(lead)) return false;
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    // The lead byte tells how many continuation bytes follow and holds the top bits of the code
    // point. For E2 82 AC, `extra` is 2 and cp starts as 2, becomes (2 << 6) | 2 = 130, then (130
    // << 6) | 0x2C = 8364, which is U+20AC.
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07u;
    } else {
      return Fail("bad UTF-8 character");
    }
    if (!Need(extra)) return false;
    for (std::size_t i = 0; i < extra; ++i) {
      const std::uint8_t b = _bytes[_pos++];
      if ((b & 0xC0) != 0x80) return Fail("bad UTF-8 character");
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // A four-byte form has room for 21 bits, up to 0x1FFFFF, which is beyond the last Unicode code
    // point.
    if (cp > 0x10FFFF) return Fail("bad UTF-8 character");
    out = Value::UInt(PrimitiveType::Char, cp);
    return true;
  }

  // Additional type information for one member or element type.
  bool TypeInfo(BinaryType binaryType, MemberType& type) {
    type = MemberType::Of(binaryType);
    switch (binaryType) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray: {
        std::uint8_t code = 0;
        if (!U8(code)) return false;
        // Null and String cannot be declared as primitive types. Decimal gets through here and
        // fails only when a value of it is read.
        if (!IsValidPrimitive(code) || code == static_cast<std::uint8_t>(PrimitiveType::Null) ||
            code == static_cast<std::uint8_t>(PrimitiveType::String))
          return Fail("bad primitive type");
        type.primitive = static_cast<PrimitiveType>(code);
        return true;
      }
      case BinaryType::SystemClass:
        return Text(type.className);
      case BinaryType::Class: {
        std::int32_t library = 0;
        if (!Text(type.className) || !I32(library)) return false;
        // Libraries of member types are named by id; a stream that leaves one undefined still
        // reads, the member's library is then unknown.
        if (auto it = _libraries.find(library); it != _libraries.end()) type.libraryName = it->second;
        return true;
      }
      default:
        return true;
    }
  }

  bool BinaryTypeCode(BinaryType& out) {
    std::uint8_t code = 0;
    if (!U8(code)) return false;
    // Codes 0 to 7 are exactly the BinaryType enumerators, so the cast below always yields a named
    // one.
    if (code > 7) return Fail("bad member type");
    out = static_cast<BinaryType>(code);
    return true;
  }

  // Reads an object together with its class. A kClassWithId record points back to a class
  // described earlier; the other types carry the description themselves and register it under the
  // object's own id. The member values follow in the class's order.
  bool ClassRecord(std::uint8_t type, Value& out) {
    std::int32_t id = 0;
    if (!I32(id)) return false;
    std::uint32_t classIndex = 0;
    if (type == kClassWithId) {
      std::int32_t metadataId = 0;
      if (!I32(metadataId)) return false;
      auto it = _classById.find(metadataId);
      if (it == _classById.end()) return Fail("class record refers to an undefined class");
      classIndex = it->second;
    } else {
      ClassInfo info;
      std::int32_t count = 0;
      if (!Text(info.name) || !Count(count, "member count")) return false;
      // Each member name takes at least its one-byte length prefix, so a larger count cannot be
      // met by the data. Without this test the resize below could be driven by a bare number.
      if (static_cast<std::size_t>(count) > Remaining()) return Fail("member count exceeds the data");
      if (!Charge(sizeof(ClassInfo) + kMapEntryCost) ||
          !Charge(static_cast<std::size_t>(count), sizeof(MemberInfo)))
        return false;
      info.members.resize(static_cast<std::size_t>(count));
      for (auto& member : info.members)
        if (!Text(member.name)) return false;
      // The untyped forms leave each member at the default type, Object, so their values are all
      // read as full records.
      const bool typed = type == kSystemClassWithMembersAndTypes || type == kClassWithMembersAndTypes;
      if (typed) {
        // The stream lists the type codes of all members first and their additional information
        // afterwards, hence two loops.
        std::vector<BinaryType> codes(info.members.size());
        for (auto& code : codes)
          if (!BinaryTypeCode(code)) return false;
        for (std::size_t i = 0; i < codes.size(); ++i)
          if (!TypeInfo(codes[i], info.members[i].type)) return false;
      }
      if (type == kClassWithMembers || type == kClassWithMembersAndTypes) {
        std::int32_t library = 0;
        if (!I32(library)) return false;
        auto it = _libraries.find(library);
        // Stricter than for member types: the class's own library must already have been defined
        // at this point.
        if (it == _libraries.end()) return Fail("class names an undefined library");
        info.libraryName = it->second;
      }
      classIndex = _graph.AddClass(std::move(info));
      // Registered before the member values are read, so a nested object can already name this
      // class by id, as in a linked list where only the first element describes it.
      if (!_classById.emplace(id, classIndex).second) return Fail("class id defined twice");
    }
    const std::size_t count = _graph.classes[classIndex].members.size();
    // A member value takes at least one byte, since null runs are refused, so this bounds the
    // reservation. It matters most for kClassWithId, where a few bytes can call up a class with
    // many members.
    if (count > Remaining()) return Fail("truncated data");
    if (!Charge(count, sizeof(Value)) || !ChargeNode()) return false;
    const std::uint32_t node = _graph.AddObject(classIndex);
    Define(id, node);
    out = IdRef(id);

    // Values gather in a local vector because nested records append to _graph.nodes and may move
    // it; a reference into the node would dangle. The index `node` stays valid.
    std::vector<Value> members;
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Copy what is needed: nested records may add classes and move the class table.
      const MemberType& t = _graph.classes[classIndex].members[i].type;
      // `t` is fetched anew for each member and must not be used after ValueRecord, which may have
      // moved the class table.
      Value v;
      if (t.binaryType == BinaryType::Primitive) {
        if (!Primitive(t.primitive, v)) return false;
      } else {
        std::uint32_t nullRun = 0;
        if (!ValueRecord(v, false, nullRun)) return false;
      }
      members.push_back(v);
    }
    _graph.nodes[node].items = std::move(members);
    return true;
  }

  bool BinaryArray(Value& out) {
    std::int32_t id = 0, rank = 0, length = 0;
    std::uint8_t shape = 0;
    if (!I32(id) || !U8(shape)) return false;
    if (shape > kArrayRectangularOffset) return Fail("bad array shape");
    if (!I32(rank)) return false;
    if (rank != 1) return Fail("unsupported array rank");
    if (!Count(length, "array length")) return false;
    if (shape >= 3) {  // the offset shapes carry a lower bound per dimension
      std::int32_t lowerBound = 0;
      // The bound is read to keep the position right and then dropped; elements are counted from
      // zero. One is enough because the rank is 1.
      if (!I32(lowerBound)) return false;
    }
    BinaryType elementCode{};
    MemberType element;
    if (!BinaryTypeCode(elementCode) || !TypeInfo(elementCode, element)) return false;
    out = IdRef(id);
    // Primitive elements are packed back to back without record types, so they cannot go through
    // Elements.
    if (element.binaryType == BinaryType::Primitive) return PrimitiveElements(id, element.primitive, length);
    return Elements(id, std::move(element), length);
  }

  bool SingleArray(std::uint8_t type, Value& out) {
    std::int32_t id = 0, length = 0;
    if (!I32(id) || !Count(length, "array length")) return false;
    out = IdRef(id);
    if (type == kArraySinglePrimitive) {
      std::uint8_t code = 0;
      if (!U8(code)) return false;
      if (!IsValidPrimitive(code)) return Fail("bad primitive type");
      return PrimitiveElements(id, static_cast<PrimitiveType>(code), length);
    }
    // These two record types imply their element type, so unlike BinaryArray there is no type code
    // to read.
    return Elements(id, MemberType::Of(type == kArraySingleString ? BinaryType::String : BinaryType::Object),
                    length);
  }

  bool PrimitiveElements(std::int32_t id, PrimitiveType type, std::int32_t length) {
    const std::size_t size = PrimitiveSize(type);
    // Catches Char as well: it can be a class member, but its varying length rules out addressing
    // elements by index.
    if (size == 0) return Fail("unsupported primitive array type");
    const std::size_t total = static_cast<std::size_t>(length) * size;  // < 2^35, no overflow
    if (!Need(total) || !ChargeNode(total)) return false;
    // The bytes are copied in wire form and decoded only on access, by ObjectGraph::PrimitiveAt. A
    // length of 0 still yields a node with no bytes.
    std::vector<std::uint8_t> raw(_bytes.begin() + static_cast<std::ptrdiff_t>(_pos),
                                  _bytes.begin() + static_cast<std::ptrdiff_t>(_pos + total));
    _pos += total;
    return Define(id, _graph.AddPrimitiveArray(type, std::move(raw)));
  }

  bool Elements(std::int32_t id, MemberType element, std::int32_t length) {
    if (!ChargeNode()) return false;
    // Created before its elements, so an array has a lower node index than the records nested in
    // it. Only the index is kept, as nested records may move the node vector.
    const std::uint32_t node = _graph.AddArray(std::move(element));
    Define(id, node);
    const auto count = static_cast<std::size_t>(length);
    std::vector<Value> items;
    // Every element but a null run takes at least one byte; room beyond that is counted when a
    // run of nulls needs it.
    std::size_t counted = std::min(count, Remaining());
    if (!Charge(counted, sizeof(Value))) return false;
    items.reserve(counted);
    while (items.size() < count) {
      Value v;
      std::uint32_t nullRun = 0;
      if (!ValueRecord(v, true, nullRun)) return false;
      if (nullRun == 0) {
        items.push_back(v);
        continue;
      }
      // Written as a subtraction so that it cannot overflow; items.size() is below `count` inside
      // the loop.
      if (nullRun > count - items.size()) return Fail("null run exceeds the array");
      const std::size_t size = items.size() + nullRun;
      if (size > counted) {
        // Charges only the part not yet counted. With length 1000 and 20 bytes left, 20 values are
        // counted at first; a run of 1000 nulls then charges 980 more before the resize.
        if (!_budget.Take(size - counted, sizeof(Value)))
          return Fail("null runs exceed the data: " + _budget.Exceeded("the decoded graph"));
        counted = size;
      }
      items.resize(size);
    }
    _graph.nodes[node].items = std::move(items);
    return true;
  }

  bool Resolve() {
    // Streams number their objects densely from 1; then a direct table resolves ids. Sparse or
    // negative ids fall back to a sorted list.
    std::int64_t minId = 0, maxId = 0;
    for (const auto& [id, node] : _ids)
      minId = std::min<std::int64_t>(minId, id), maxId = std::max<std::int64_t>(maxId, id);
    std::vector<std::uint32_t> table;
    constexpr std::uint32_t kUndefined = UINT32_MAX;
    // Keeps the table in proportion to the number of objects: with 3 ids, a largest id of 1030
    // still gets a table, while 5000 goes to the sorted list. With no ids at all the table has one
    // undefined slot, and the root lookup fails.
    const bool dense = minId >= 0 && static_cast<std::uint64_t>(maxId) <= 2 * _ids.size() + 1024;
    if (dense) {
      table.assign(static_cast<std::size_t>(maxId) + 1, kUndefined);
      for (const auto& [id, node] : _ids) {
        auto& slot = table[static_cast<std::size_t>(id)];
        if (slot != kUndefined) return Fail("object id defined twice");
        slot = node;
      }
    } else {
      std::sort(_ids.begin(), _ids.end());
      for (std::size_t i = 1; i < _ids.size(); ++i)
        if (_ids[i].first == _ids[i - 1].first) return Fail("object id defined twice");
    }
    const auto lookup = [&](std::int32_t id, std::uint32_t& node) {
      if (dense) {
        if (id < 0 || static_cast<std::size_t>(id) >= table.size() ||
            table[static_cast<std::size_t>(id)] == kUndefined)
          return false;
        node = table[static_cast<std::size_t>(id)];
        return true;
      }
      // Pairs sort by id and then by node, and 0 is the lowest node index, so the search lands on
      // the entry for `id` if there is one.
      auto it = std::lower_bound(_ids.begin(), _ids.end(), std::make_pair(id, std::uint32_t{0}));
      if (it == _ids.end() || it->first != id) return false;
      node = it->second;
      return true;
    };
    for (auto& n : _graph.nodes) {
      for (auto& item : n.items) {
        if (!item.IsNode()) continue;
        std::uint32_t node = 0;
        // The cast undoes the one in IdRef, so negative ids survive the trip: -1 is held as
        // 4294967295 and comes back as -1.
        if (!lookup(static_cast<std::int32_t>(item.NodeIndex()), node))
          return Fail("reference to an undefined object id " +
                      std::to_string(static_cast<std::int32_t>(item.NodeIndex())));
        item = Value::Ref(node);
      }
    }
    if (!lookup(_rootId, _graph.root)) return Fail("root object is not defined");
    return true;
  }

  std::span<const std::uint8_t> _bytes;
  // Held by reference, so the caller's limits must outlive the Reader.
  const ReaderLimits& _limits;
  std::size_t _pos = 0;
  std::size_t _depth = 0;
  DecodeBudget _budget;
  std::int32_t _rootId = 0;
  ObjectGraph _graph;
  // Object id and node index, in reading order until Resolve sorts them for sparse ids.
  std::vector<std::pair<std::int32_t, std::uint32_t>> _ids;
  // From the id of the object that carried the description to an index into _graph.classes.
  std::unordered_map<std::int32_t, std::uint32_t> _classById;
  std::unordered_map<std::int32_t, std::string> _libraries;
  std::string _error;
};

}  // namespace

ReadResult ReadObjectGraph(std::span<const std::uint8_t> bytes, const ReaderLimits& limits) {
  return Reader(bytes, limits).Run();
}

}  // namespace ChangeList
