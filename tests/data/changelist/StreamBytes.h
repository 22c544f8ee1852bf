#pragma once
// Test helpers: composing binary object-graph streams byte by byte (so tests can make inputs the
// record writer never produces), and locating the sample files written by the other side.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "support/SourceTree.h"

namespace changelist_test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kHybridLibrary =
    "OrvelHybrid, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr const char* kGlobalBase =
    "GlobalBase, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

class StreamBytes {
 public:
  StreamBytes& U8(std::uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  StreamBytes& I32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  StreamBytes& Raw(std::initializer_list<std::uint8_t> raw) {
    bytes.insert(bytes.end(), raw.begin(), raw.end());
    return *this;
  }
  // Text with its 7-bit length prefix.
  StreamBytes& Text(std::string_view text) {
    auto n = static_cast<std::uint32_t>(text.size());
    do {
      std::uint8_t b = n & 0x7F;
      n >>= 7;
      if (n) b |= 0x80;
      bytes.push_back(b);
    } while (n);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  StreamBytes& Header(std::int32_t root = 1) { return U8(0).I32(root).I32(-1).I32(1).I32(0); }
  StreamBytes& Library(std::int32_t id, std::string_view name) { return U8(12).I32(id).Text(name); }
  StreamBytes& String(std::int32_t id, std::string_view text) { return U8(6).I32(id).Text(text); }
  StreamBytes& Ref(std::int32_t id) { return U8(9).I32(id); }
  StreamBytes& Null() { return U8(10); }
  StreamBytes& End() { return U8(11); }
  // ClassWithMembersAndTypes with member names and the raw type bytes (codes, then extra info).
  StreamBytes& Class(std::int32_t id, std::string_view name,
                     std::initializer_list<std::string_view> members) {
    U8(5).I32(id).Text(name).I32(static_cast<std::int32_t>(members.size()));
    for (auto m : members) Text(m);
    return *this;
  }
  StreamBytes& ClassWithId(std::int32_t id, std::int32_t metadata) { return U8(1).I32(id).I32(metadata); }

  // The manifest's class record, exactly as the other side writes it (object 1, library 2).
  StreamBytes& ManifestClass() {
    Class(1, "OrvelHybrid.HybridManifest",
          {"_lengthIn", "_hashIn", "_lengthOut", "_hashOut", "_version", "_metaItems", "_dataItems"});
    Raw({0, 1, 0, 1, 0, 4, 4, 8, 8, 8});
    Text("OrvelHybrid.HybridManifestItem[]").I32(2);
    Text("OrvelHybrid.HybridManifestItem[]").I32(2);
    return I32(2);
  }
  // The item class record (object `id`) with its two Int32 values.
  StreamBytes& ItemClass(std::int32_t id, std::int32_t start, std::int32_t length) {
    Class(id, "OrvelHybrid.HybridManifestItem", {"_start", "_length"}).Raw({0, 0, 8, 8}).I32(2);
    return I32(start).I32(length);
  }
  // BinaryArray of items: single, rank 1.
  StreamBytes& ItemArray(std::int32_t id, std::int32_t length) {
    U8(7).I32(id).U8(0).I32(1).I32(length).U8(4).Text("OrvelHybrid.HybridManifestItem");
    return I32(2);
  }

  Bytes bytes;
};

// A sample file of tests/data/changelist/fixtures; throws "fixture missing: NAME" when it is not
// there.
inline std::filesystem::path FixtureFile(const std::string& name) {
  return testsupport::FixturePath("tests/data/changelist/fixtures", name);
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace changelist_test
