// Feeds arbitrary bytes to the binary object-graph reader, the typed record reads built on it,
// the JSON rendering, and (for accepted streams) the writer, whose output must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "data/changelist/BinarySerializer.h"
#include "data/changelist/ChangeList.h"
#include "data/changelist/ObjectGraphReader.h"
#include "data/changelist/ObjectGraphWriter.h"
#include "data/changelist/RecordJson.h"
#include "data/manifest/HybridManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)ChangeList::BinarySerializer::ConvertFromBytes<OrvelHybrid::HybridManifest>(bytes);
  (void)ChangeList::BinarySerializer::ConvertFromBytes<ChangeList::ChangeList>(bytes);

  const auto result = ChangeList::ReadObjectGraph(bytes);
  if (!result.graph) return 0;
  std::string error;
  (void)ChangeList::RecordJson::FromGraph(*result.graph, error);
  // A graph that was read must be writable and read back.
  if (const auto again = ChangeList::WriteObjectGraph(*result.graph)) {
    if (!ChangeList::ReadObjectGraph(*again).graph) std::abort();
  }
  return 0;
}
