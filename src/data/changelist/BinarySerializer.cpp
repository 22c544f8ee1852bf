/*
 * Carries object graphs to bytes and back through the shared formatter, and bytes to and from
 * disk, beneath the header's templates, which convert the records and catch what is thrown here.
 */
#include "data/changelist/BinarySerializer.h"

#include <cstdio>

#include "player/FileSystem.h"

namespace ChangeList {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<std::vector<std::uint8_t>> BinarySerializer::Encode(const ObjectGraph& graph) {
  return _BINARY_FORMATTER.Serialize(graph);
}

std::optional<ObjectGraph> BinarySerializer::Decode(std::span<const std::uint8_t> bytes,
                                                    std::size_t& consumed) {
  // Returns before `consumed` is written, so a caller must test the result before using the count.
  if (bytes.empty()) return std::nullopt;
  ReadResult result = _BINARY_FORMATTER.Deserialize(bytes);
  consumed = result.consumed;
  return std::move(result.graph);
}

int BinarySerializer::WriteFile(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  return player::FileSystem::Current().WriteAtomically(path, bytes) ? 0 : -1;
}

std::optional<std::vector<std::uint8_t>> BinarySerializer::ReadFile(const std::string& path) {
  File file(std::fopen(path.c_str(), "r+b"));
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + n);
    // A short read means end of file or an error, which ferror tells apart below. A file of
    // exactly 64 KiB needs a second read, of 0 bytes, to end the loop.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

}  // namespace ChangeList
