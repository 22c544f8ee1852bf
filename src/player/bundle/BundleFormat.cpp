/*
 * Reads and writes the bundle layout: magic, version, asset count, then for each asset its kind,
 * name length, name, payload length and payload, with nothing after the last. Parse() walks the
 * input through a Cursor and gives up at the first broken rule, while Serialize() throws on
 * records that break the rules it checks. Both use the same kind and UTF-8 tests and a set of
 * names to refuse duplicates. Crc32() stands apart from the layout, and callers apply it to the
 * raw bytes themselves.
 */
#include "player/bundle/BundleFormat.h"

#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>

namespace player {

namespace {

// Reads little-endian fields from a span, never past its end.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}
  std::size_t Left() const { return _bytes.size() - _at; }
  // Compares with what is left rather than adding to _at, so a huge count cannot overflow the
  // test. On failure neither the position nor `out` changes.
  bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
    if (count > Left()) return false;
    out = _bytes.subspan(_at, count);
    _at += count;
    return true;
  }
  template <class T>
  bool Read(T& value) {
    std::span<const std::uint8_t> raw;
    if (!Take(sizeof(T), raw)) return false;
    std::uint64_t v = 0;
    // Assembles the value by shifts, so the result does not depend on the host's byte order: bytes
    // 02 01 read as a 16-bit field give 2 + 256 = 258.
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
    value = static_cast<T>(v);
    return true;
  }

 private:
  std::span<const std::uint8_t> _bytes;
  std::size_t _at = 0;
};

// The width written is that of the argument's type, so the casts at the calls fix the layout;
// changing one would put the fields out of step with the reads in Parse().
template <class T>
void Put(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool KnownKind(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(BundleAssetKind::TextAsset) ||
         kind == static_cast<std::uint8_t>(BundleAssetKind::Scene) ||
         kind == static_cast<std::uint8_t>(BundleAssetKind::ObjectTemplate);
}

std::optional<std::vector<BundleRecord>> Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<BundleRecord>> BundleFormat::Parse(std::span<const std::uint8_t> bytes,
                                                             std::string* why) {
  Cursor in(bytes);
  std::span<const std::uint8_t> magic;
  if (!in.Take(sizeof kMagic, magic)) return Refuse(why, "shorter than the header");
  if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) return Refuse(why, "wrong magic");
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  if (!in.Read(version) || !in.Read(count)) return Refuse(why, "shorter than the header");
  if (version != kVersion) return Refuse(why, "unknown version " + std::to_string(version));
  // Bounds the reserve below by the real input size, so a short file cannot claim billions of
  // assets. Dividing avoids the overflow that multiplying the count could cause.
  if (count > in.Left() / kMinRecordSize) return Refuse(why, "asset count larger than the file can hold");

  std::vector<BundleRecord> records;
  records.reserve(count);
  std::set<std::string> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string where = "asset " + std::to_string(i) + ": ";
    std::uint8_t kind = 0;
    std::uint16_t nameLength = 0;
    std::span<const std::uint8_t> name;
    if (!in.Read(kind) || !in.Read(nameLength)) return Refuse(why, where + "truncated");
    if (!KnownKind(kind)) return Refuse(why, where + "unknown kind " + std::to_string(kind));
    if (nameLength == 0) return Refuse(why, where + "empty name");
    if (!in.Take(nameLength, name)) return Refuse(why, where + "name past the end");
    if (!IsValidUtf8(name)) return Refuse(why, where + "name is not UTF-8");
    std::uint32_t payloadLength = 0;
    std::span<const std::uint8_t> payload;
    if (!in.Read(payloadLength)) return Refuse(why, where + "truncated");
    if (!in.Take(payloadLength, payload)) return Refuse(why, where + "payload past the end");
    BundleRecord record;
    record.kind = static_cast<BundleAssetKind>(kind);
    record.name.assign(name.begin(), name.end());
    // Names are compared as exact bytes, so two that differ only in case are both accepted.
    if (!names.insert(record.name).second) return Refuse(why, where + "repeated name " + record.name);
    // The payload is copied out of the input, so the records stay valid after the caller frees its
    // bytes.
    record.payload = std::make_shared<const std::vector<std::uint8_t>>(payload.begin(), payload.end());
    records.push_back(std::move(record));
  }
  if (in.Left() != 0) return Refuse(why, "bytes after the last asset");
  return records;
}

std::vector<std::uint8_t> BundleFormat::Serialize(const std::vector<BundleRecord>& records) {
  if (records.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("too many assets");
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  Put(out, kVersion);
  Put(out, static_cast<std::uint32_t>(records.size()));
  std::set<std::string> names;
  for (const auto& record : records) {
    const auto* nameBytes = reinterpret_cast<const std::uint8_t*>(record.name.data());
    if (record.name.empty() || record.name.size() > kMaxNameBytes)
      throw std::invalid_argument("bad asset name length");
    if (!IsValidUtf8({nameBytes, record.name.size()})) throw std::invalid_argument("asset name is not UTF-8");
    if (!names.insert(record.name).second) throw std::invalid_argument("repeated asset name " + record.name);
    if (!KnownKind(static_cast<std::uint8_t>(record.kind))) throw std::invalid_argument("unknown asset kind");
    // A null payload is written as length 0 and therefore reads back as an empty, non-null one.
    const std::size_t payloadSize = record.payload ? record.payload->size() : 0;
    if (payloadSize > std::numeric_limits<std::uint32_t>::max())
      throw std::invalid_argument("payload too large");
    out.push_back(static_cast<std::uint8_t>(record.kind));
    Put(out, static_cast<std::uint16_t>(record.name.size()));
    out.insert(out.end(), nameBytes, nameBytes + record.name.size());
    Put(out, static_cast<std::uint32_t>(payloadSize));
    if (payloadSize) out.insert(out.end(), record.payload->begin(), record.payload->end());
  }
  return out;
}

std::uint32_t BundleFormat::Crc32(std::span<const std::uint8_t> bytes) {
  // Entry n is the effect of shifting the byte n out bit by bit, low bit first, which lets the
  // loop below handle a whole byte per step. A static local is initialised once even when several
  // threads arrive together.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The register starts with all bits set and is inverted at the end, so empty input gives 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) crc = table[(crc ^ b) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Decodes each sequence to its code point, because the bit patterns alone would let forbidden
// values through. For C3 A9 the lead byte leaves 3, and the next byte makes it (3 << 6) | 0x29 =
// 0xE9. Empty input is valid.
bool BundleFormat::IsValidUtf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      cp = b & 0x07u;
    } else {
      return false;
    }
    // Since i is below the size here, the subtraction cannot wrap; a sequence cut off by the end
    // is refused before its bytes are read.
    if (extra > bytes.size() - i - 1) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const std::uint8_t c = bytes[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    // kLeast is indexed by the number of continuation bytes: C0 80 decodes to 0, below the 0x80
    // that a two-byte form must reach, so it is refused.
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string BundleFormat::TemplateName(const std::string& assetName) {
  const std::string_view extension = kObjectTemplateExtension;
  // The strict comparison leaves a name that is nothing but the extension unchanged, so stripping
  // does not produce an empty name.
  if (assetName.size() > extension.size() &&
      assetName.compare(assetName.size() - extension.size(), extension.size(), extension) == 0)
    return assetName.substr(0, assetName.size() - extension.size());
  return assetName;
}

std::string BundleFormat::TemplateAssetName(const std::string& templateName) {
  // An unchanged result from TemplateName() means there was no extension to strip, so one is
  // added; a name that already carries it is not extended twice.
  return TemplateName(templateName) == templateName ? templateName + kObjectTemplateExtension : templateName;
}

}  // namespace player
