#pragma once
// Fixtures for the hybrid-pack tests: a scratch folder, a build configuration with a fresh random
// data key and vector, image files, and snapshots of whole trees for "nothing changed" checks.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hybrid_pack::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& Path() const { return _path; }
  fs::path operator/(const std::string& name) const { return _path / name; }

 private:
  fs::path _path;
};

// A data key and vector drawn at random for one test, and the build configuration holding them.
struct TestKeys {
  Bytes key;
  Bytes iv;
  std::string keyBase64;
  std::string ivBase64;
  static TestKeys Random();
  // Writes {"dataKey": ..., "dataIV": ..., "ssoBaseUrls": [...]} to `path`.
  void WriteConfig(const fs::path& path) const;
  Bytes Encrypt(const Bytes& plain) const;
  Bytes Decrypt(const Bytes& stored) const;
};

Bytes RandomBytes(std::size_t n, unsigned seed);
// `bytes` (at least 120 of them, or grown to that) with the first ones replaced by the ELF header
// and one program header of a shared object for `machine` (default: this machine), so that the
// player's loader takes it by its header as the content tool checks it.
Bytes AsCodeImage(Bytes bytes, std::uint16_t machine = 0);
// `base` with about `fraction` of its bytes changed at scattered places.
Bytes ScatterChanges(Bytes base, double fraction, unsigned seed);
void WriteBytes(const fs::path& path, const Bytes& bytes);
Bytes ReadBytes(const fs::path& path);
void WriteJson(const fs::path& path, const nlohmann::json& json);
std::string Md5(const Bytes& bytes);

// Every file below `root` with its bytes and modification time; folders as empty entries.
struct TreeEntry {
  bool folder = false;
  Bytes bytes;
  fs::file_time_type modified;
  bool operator==(const TreeEntry&) const = default;
};
std::map<std::string, TreeEntry> Snapshot(const fs::path& root);

}  // namespace hybrid_pack::testing
