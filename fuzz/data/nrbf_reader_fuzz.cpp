// Feeds arbitrary bytes to the binary object-graph reader, the typed record reads built on it,
// the JSON rendering, and (for accepted streams) the writer, whose output must read again. A
// change list that was read and written again reads back to the same values, null entries and
// null arrays included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ChangeList.h"
#include "data/changelist/DecodeBudget.h"
#include "data/changelist/ObjectGraphReader.h"
#include "data/changelist/ObjectGraphWriter.h"
#include "data/changelist/RecordJson.h"
#include "data/manifest/HybridManifest.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameCollection(const std::shared_ptr<ChangeList::FileCollection>& a,
                    const std::shared_ptr<ChangeList::FileCollection>& b) {
  if (!a || !b) return !a && !b;
  return a->Folders == b->Folders && a->Files == b->Files && a->Extensions == b->Extensions;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ChangeList::BinarySerializer;
  const std::span<const std::uint8_t> bytes(data, size);
  (void)BinarySerializer::ConvertFromBytes<OrvelHybrid::HybridManifest>(bytes);
  if (const auto list = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(bytes)) {
    const auto again = BinarySerializer::ConvertToBytes(*list);
    Check(again.has_value());
    // The rewritten stream may be smaller than the input (unreachable records dropped, texts and
    // runs of nulls written once), so its own budget may refuse what the input's allowed.
    if (const auto back = BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(*again)) {
      Check(back->PathFrom == list->PathFrom && back->PathTo == list->PathTo);
      Check(SameCollection(back->Create, list->Create) && SameCollection(back->Delete, list->Delete) &&
            SameCollection(back->Modify, list->Modify));
    }
  }

  const auto result = ChangeList::ReadObjectGraph(bytes);
  if (!result.graph) return 0;
  std::string error;
  (void)ChangeList::RecordJson::FromGraph(*result.graph, ChangeList::DecodeBudget::ForJson(size).Limit(),
                                          error);
  // A graph that was read must be writable and read back; only the budget may refuse it, since
  // the rewritten stream can be much smaller than the input.
  if (const auto again = ChangeList::WriteObjectGraph(*result.graph)) {
    const auto back = ChangeList::ReadObjectGraph(*again);
    Check(back.graph.has_value() || back.error.find("would take more than") != std::string::npos);
  }
  return 0;
}
