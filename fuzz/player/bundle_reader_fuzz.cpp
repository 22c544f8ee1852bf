// The resource bundle reader on arbitrary bytes: it must refuse or decode, never crash. What it
// decodes must write back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "player/bundle/BundleContents.h"
#include "player/bundle/BundleFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto records = player::BundleFormat::Parse(bytes);
  if (records) {
    const auto again = player::BundleFormat::Serialize(*records);
    if (again.size() != size || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
  }
  auto contents = player::BundleContents::Decode(bytes);
  if (contents && !records) std::abort();
  return 0;
}
