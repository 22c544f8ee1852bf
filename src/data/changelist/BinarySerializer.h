#pragma once
// Turns serialisable records into bytes of the binary object-graph format and back, in files or
// in memory. The launcher reads the hybrid manifest with it; the build tooling writes change
// lists with it.
//
// T is a record type declared with RecordDeclaration (see RecordType.h). The typed reads return
// a std::shared_ptr<T>; its null value is the "empty value" of T that every failure yields: a
// missing or unreadable file, damaged or truncated data, a stream whose root is another class, a
// stream whose graph or records would take more memory than its size allows (DecodeBudget).
// No operation lets a failure escape and none logs. All members are static; the callers use them
// on the main thread, though nothing here holds mutable state.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/changelist/DecodeBudget.h"
#include "data/changelist/ObjectGraphFormatter.h"
#include "data/changelist/RecordType.h"
#include "data/stream/MemoryStream.h"

namespace ChangeList {

class BinarySerializer {
 public:
  // The one formatter that all operations share.
  inline static const ObjectGraphFormatter _BINARY_FORMATTER{};

  // Writes `data` as the whole file at `path`, replacing an existing file in one step
  // (FileSystem::WriteAtomically); 0 on success, -1 on any failure. The data is encoded before the
  // file is touched, so a record that cannot be encoded leaves no file behind.
  template <Record T>
  static int SaveToBinary(const T& data, const std::string& path) {
    try {
      const auto bytes = Encode(RecordToGraph(data));
      return bytes ? WriteFile(*bytes, path) : -1;
    } catch (...) {
      return -1;
    }
  }
  template <Record T>
  static int SaveToBinary(const std::shared_ptr<T>& data, const std::string& path) {
    return data ? SaveToBinary(*data, path) : -1;
  }

  // Reads one record from the existing file at `path`. The file is opened for reading and
  // writing, as the launcher's other file users expect, so a file we may not write fails too.
  template <Record T>
  static std::shared_ptr<T> LoadFromBinary(const std::string& path) {
    try {
      const auto bytes = ReadFile(path);
      return bytes ? ConvertFromBytes<T>(*bytes) : nullptr;
    } catch (...) {
      return nullptr;
    }
  }

  // The encoded form of `data`; nothing on failure.
  template <Record T>
  static std::optional<std::vector<std::uint8_t>> ConvertToBytes(const T& data) {
    try {
      return Encode(RecordToGraph(data));
    } catch (...) {
      return std::nullopt;
    }
  }
  template <Record T>
  static std::optional<std::vector<std::uint8_t>> ConvertToBytes(const std::shared_ptr<T>& data) {
    if (!data) return std::nullopt;
    return ConvertToBytes(*data);
  }

  // One record read from the start of `bytes`; null for empty input (the form a null byte array
  // takes here) and on any failure.
  template <Record T>
  static std::shared_ptr<T> ConvertFromBytes(std::span<const std::uint8_t> bytes) {
    try {
      std::size_t consumed = 0;
      const auto graph = Decode(bytes, consumed);
      return graph
                 ? RecordFromGraph<T>(*graph, RecordBudget(bytes.size()), _BINARY_FORMATTER.Limits().maxDepth)
                 : nullptr;
    } catch (...) {
      return nullptr;
    }
  }

  // One record read from `ms` at its position. On success the position moves past the record
  // and `ms` is closed; on failure `ms` stays open (its position unchanged) and null is returned.
  template <Record T>
  static std::shared_ptr<T> ConvertFromStream(OrvelHot::MemoryStream& ms) {
    try {
      if (!ms.IsOpen()) return nullptr;
      const auto content = ms.Data();
      const auto position = static_cast<std::size_t>(std::min<std::int64_t>(ms.Position(), ms.Length()));
      std::size_t consumed = 0;
      const auto graph = Decode(content.subspan(position), consumed);
      if (!graph) return nullptr;
      auto record = RecordFromGraph<T>(*graph, RecordBudget(content.size() - position),
                                       _BINARY_FORMATTER.Limits().maxDepth);
      if (!record) return nullptr;
      ms.SetPosition(static_cast<std::int64_t>(position + consumed));
      ms.Close();
      return record;
    } catch (...) {
      return nullptr;
    }
  }

 private:
  // What the records read from `inputSize` bytes may take.
  static std::size_t RecordBudget(std::size_t inputSize) { return DecodeBudget::ForInput(inputSize).Limit(); }
  static std::optional<std::vector<std::uint8_t>> Encode(const ObjectGraph& graph);
  static std::optional<ObjectGraph> Decode(std::span<const std::uint8_t> bytes, std::size_t& consumed);
  static int WriteFile(const std::vector<std::uint8_t>& bytes, const std::string& path);
  static std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& path);
};

}  // namespace ChangeList
