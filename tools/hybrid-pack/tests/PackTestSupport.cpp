/*
 * Gives the pack tests their inputs and a way to compare outputs: scratch folders, random keys
 * with a matching configuration file, seeded data, and images with an ELF header. Seeded bytes and
 * scattered changes repeat from run to run, while keys are new each time. Test keys encrypt with
 * AesCbc directly, so stored files can be checked without going through the tool's own cipher
 * class.
 */
#include "PackTestSupport.h"

#include <elf.h>
#include <openssl/rand.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "data/crypto/AesCbc.h"
#include "data/crypto/Base64.h"
#include "data/util/MD5Helper.h"
#include "player/code/CodeImageLoader.h"

namespace hybrid_pack::testing {

// Overwrites the start of `bytes` with a 64-bit little-endian shared-object header and one PT_LOAD
// program header. These take 64 + 56 = 120 bytes: a 200-byte input keeps its last 80, and a
// shorter one is padded with zeros to 120. A machine of 0 stands for the one running the test.
Bytes AsCodeImage(Bytes bytes, std::uint16_t machine) {
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = machine != 0 ? machine : player::CodeImageLoader::ThisMachine();
  header.e_version = EV_CURRENT;
  header.e_phoff = sizeof header;
  header.e_ehsize = sizeof header;
  header.e_phentsize = sizeof(Elf64_Phdr);
  header.e_phnum = 1;
  Elf64_Phdr program{};
  program.p_type = PT_LOAD;
  if (bytes.size() < sizeof header + sizeof program) bytes.resize(sizeof header + sizeof program);
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, &program, sizeof program);
  return bytes;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "hybrid-pack-test-XXXXXX").string();
  // mkdtemp replaces the X characters in the string's own buffer, so `pattern` holds the real
  // folder name only after this call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  _path = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all does not throw on a file system error, which in a destructor
  // would end the test program.
  std::error_code ec;
  fs::remove_all(_path, ec);
}

TestKeys TestKeys::Random() {
  TestKeys keys;
  keys.key.resize(OrvelHot::AesCbc::KEY_SIZE);
  keys.iv.resize(OrvelHot::AesCbc::IV_SIZE);
  if (RAND_bytes(keys.key.data(), static_cast<int>(keys.key.size())) != 1 ||
      RAND_bytes(keys.iv.data(), static_cast<int>(keys.iv.size())) != 1)
    throw std::runtime_error("no random bytes");
  keys.keyBase64 = OrvelHot::Base64::Encode(keys.key);
  keys.ivBase64 = OrvelHot::Base64::Encode(keys.iv);
  return keys;
}

void TestKeys::WriteConfig(const fs::path& path) const {
  WriteJson(
      path,
      {{"ssoBaseUrls", {"https://127.0.0.1:9443/api2/"}}, {"dataKey", keyBase64}, {"dataIV", ivBase64}});
}

Bytes TestKeys::Encrypt(const Bytes& plain) const {
  return OrvelHot::AesCbc(key, iv).Encrypt(plain);
}

Bytes TestKeys::Decrypt(const Bytes& stored) const {
  return OrvelHot::AesCbc(key, iv).Decrypt(stored);
}

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

Bytes ScatterChanges(Bytes base, double fraction, unsigned seed) {
  std::mt19937 rng(seed);
  const auto changes = static_cast<std::size_t>(static_cast<double>(base.size()) * fraction);
  for (std::size_t i = 0; i < changes; ++i) {
    // An empty base gives zero changes, so this remainder is never taken with a size of 0. A
    // position may be drawn twice, so `changes` is an upper limit on the bytes that differ.
    auto& b = base[rng() % base.size()];
    // Adds 1 to 255 modulo 256, so a draw never leaves its byte as it was: 250 with a remainder of
    // 10 becomes 261 - 256 = 5.
    b = static_cast<std::uint8_t>(b + 1 + rng() % 255);
  }
  return base;
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteJson(const fs::path& path, const nlohmann::json& json) {
  const std::string text = json.dump();
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

std::string Md5(const Bytes& bytes) {
  return MD5Helper::Bytes2MD5(bytes);
}

// Maps each path relative to `root` to its content and time, so two snapshots also reveal a file
// rewritten with the same bytes.
std::map<std::string, TreeEntry> Snapshot(const fs::path& root) {
  std::map<std::string, TreeEntry> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    TreeEntry e;
    e.folder = entry.is_directory();
    // Folders are recorded without a time, because creating or renaming an entry inside one
    // changes it even when the final files are the same.
    if (!e.folder) {
      e.bytes = ReadBytes(entry.path());
      e.modified = entry.last_write_time();
    }
    tree[entry.path().lexically_relative(root).string()] = std::move(e);
  }
  return tree;
}

}  // namespace hybrid_pack::testing
