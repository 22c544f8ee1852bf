/*
 * Supplies the untemplated parts of the record contexts. For reading, it checks that a value names
 * a usable node and maps declared fields to member positions, caching one map per class; for
 * writing, it hands out string nodes and class indexes, reusing those already made. ReadRecord
 * relies on the checks here before it indexes a node's items.
 */
#include "data/changelist/RecordType.h"

namespace ChangeList {

namespace {

std::string_view SimpleName(std::string_view library) {
  const auto comma = library.find(',');
  std::string_view name = library.substr(0, comma);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  return name;
}

}  // namespace

bool SameLibrary(std::string_view a, std::string_view b) {
  return SimpleName(a) == SimpleName(b);
}

RecordReadContext::RecordReadContext(const ObjectGraph& graph, std::size_t maxBytes, std::size_t maxDepth)
    : _graph(graph), _maxDepth(maxDepth), _budget(maxBytes) {
  // Without room for its own tables the context reads nothing.
  if (Charge(graph.nodes.size(), sizeof(Slot)) && Charge(graph.classes.size(), sizeof(FieldMap))) {
    // If either charge fails both tables stay empty, and ReadRecord's test against the slot count
    // refuses any non-null record before a table is indexed.
    _slots.resize(graph.nodes.size());
    _maps.resize(graph.classes.size());
  }
}

bool RecordReadContext::Charge(std::size_t bytes) {
  return _budget.Take(bytes);
}

bool RecordReadContext::Charge(std::size_t count, std::size_t size) {
  return _budget.Take(count, size);
}

const Node* RecordReadContext::NodeOf(const Value& v, NodeKind kind) const {
  if (!v.IsNode() || v.NodeIndex() >= _graph.nodes.size()) return nullptr;
  const Node& node = _graph.nodes[v.NodeIndex()];
  return node.kind == kind ? &node : nullptr;
}

const Node* RecordReadContext::ObjectNode(const Value& v) const {
  const Node* node = NodeOf(v, NodeKind::Object);
  if (node == nullptr || node->ClassIndex() >= _graph.classes.size()) return nullptr;
  // Equal counts make every position that MemberMap returns valid in the node's items.
  if (node->items.size() != _graph.classes[node->ClassIndex()].members.size()) return nullptr;
  return node;
}

RecordReadContext::Slot& RecordReadContext::SlotOf(std::uint32_t node) {
  return _slots[node];
}

const std::vector<std::uint32_t>* RecordReadContext::MemberMap(std::uint32_t classIndex,
                                                               const void* declaration,
                                                               const ClassInfo& declared) {
  FieldMap& map = _maps[classIndex];
  // Declarations are compared by address, and a failed match is cached as well, so repeated
  // objects of a wrong class cost no new search.
  if (map.declaration != declaration) {
    // A class is read as one record type in practice; remap only if another type asks.
    map.declaration = declaration;
    map.members.clear();
    const ClassInfo& actual = _graph.classes[classIndex];
    map.ok = actual.name == declared.name && SameLibrary(actual.libraryName, declared.libraryName);
    // Declared a, b against stream members b, x, a gives positions 2, 0; the undeclared x is
    // passed over.
    for (std::size_t f = 0; map.ok && f < declared.members.size(); ++f) {
      std::size_t m = 0;
      while (m < actual.members.size() && actual.members[m].name != declared.members[f].name) ++m;
      if (m == actual.members.size()) map.ok = false;
      map.members.push_back(static_cast<std::uint32_t>(m));
    }
  }
  return map.ok ? &map.members : nullptr;
}

std::uint32_t RecordWriteContext::TextNode(const SharedText& text) {
  // Keyed by buffer address, not content: equal texts in separate buffers get separate nodes here.
  auto [it, added] = _texts.try_emplace(text.Buffer().get(), 0);
  if (added) it->second = _graph.AddString(text);
  return it->second;
}

std::uint32_t RecordWriteContext::ClassIndex(const void* declaration, const ClassInfo& info) {
  // The declaration's address identifies the class, so one declaration adds its class description
  // to the graph once.
  auto it = _classes.find(declaration);
  if (it != _classes.end()) return it->second;
  const std::uint32_t index = _graph.AddClass(info);
  _classes.emplace(declaration, index);
  return index;
}

}  // namespace ChangeList
