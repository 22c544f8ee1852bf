#include "data/changelist/BinarySerializer.h"

#include <cstdio>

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
  if (bytes.empty()) return std::nullopt;
  ReadResult result = _BINARY_FORMATTER.Deserialize(bytes);
  consumed = result.consumed;
  return std::move(result.graph);
}

int BinarySerializer::WriteFile(const std::vector<std::uint8_t>& bytes, const std::string& path) {
  std::FILE* raw = std::fopen(path.c_str(), "w+b");
  if (raw == nullptr) return -1;
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size() && std::fflush(raw) == 0;
  // Closing flushes too; its failure is a failed save as well.
  const bool closed = std::fclose(raw) == 0;
  return written && closed ? 0 : -1;
}

std::optional<std::vector<std::uint8_t>> BinarySerializer::ReadFile(const std::string& path) {
  File file(std::fopen(path.c_str(), "r+b"));
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}

}  // namespace ChangeList
