#pragma once
// The resource bundle file: the byte layout, its reader and its writer.
//
// Layout (all integers little-endian, no padding):
//
//   offset  size  field
//   0       4     magic "ORVB" (0x4F 0x52 0x56 0x42)
//   4       4     version, uint32: 1
//   8       4     asset count N, uint32
//   12      ...   N asset records, back to back:
//                   1  kind, uint8: 1 text asset (bytes), 2 scene, 3 object template
//                   2  name length L, uint16, 1 or more
//                   L  name, UTF-8, unique within the bundle
//                   4  payload length P, uint32
//                   P  payload: the bytes of a text asset; the JSON description of a scene or
//                      an object template (see player/scene/SceneDescription.h)
//   the file ends right after the last record.
//
// There is no checksum in the file; an opener may compare a CRC-32 of the whole bundle that it
// was given separately (ResourceBundle::LoadFromFileAsync). A bundle comes from the package or
// from the network, so the reader trusts none of it: every length is checked against the bytes
// that remain, the count against the smallest possible record (8 bytes), names must be valid
// UTF-8 and unique, kinds known and nothing may follow the last record. Any failure means "not a
// bundle". The same layout is written down in docs/bundle-format.md.
//
// Pure functions; safe on any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace player {

enum class BundleAssetKind : std::uint8_t { TextAsset = 1, Scene = 2, ObjectTemplate = 3 };

struct BundleRecord {
  BundleAssetKind kind = BundleAssetKind::TextAsset;
  std::string name;
  std::shared_ptr<const std::vector<std::uint8_t>> payload;
};

class BundleFormat {
 public:
  static constexpr std::uint8_t kMagic[4] = {'O', 'R', 'V', 'B'};
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::size_t kHeaderSize = 12;
  static constexpr std::size_t kMinRecordSize = 1 + 2 + 1 + 4;
  static constexpr std::size_t kMaxNameBytes = 0xFFFF;
  // The extension an object template's asset name carries ("MessageBox.orvtemplate"): callers ask
  // the bundle manager for the template under that name, and copies are named after the template
  // without it ("MessageBox(Clone)").
  static constexpr const char* kObjectTemplateExtension = ".orvtemplate";

  // The asset name without kObjectTemplateExtension (unchanged when it does not end in it).
  static std::string TemplateName(const std::string& assetName);
  // The asset name with kObjectTemplateExtension (unchanged when it ends in it already).
  static std::string TemplateAssetName(const std::string& templateName);

  // The records in file order, or none (with the reason in `why` when given).
  static std::optional<std::vector<BundleRecord>> Parse(std::span<const std::uint8_t> bytes,
                                                        std::string* why = nullptr);
  // The file bytes of these records. Throws std::invalid_argument for a record that the layout
  // cannot hold or the reader would refuse (empty, too long, not UTF-8 or repeated name, unknown
  // kind, payload over 4 GiB).
  static std::vector<std::uint8_t> Serialize(const std::vector<BundleRecord>& records);

  // CRC-32 (the reflected 0xEDB88320 polynomial, initial and final value 0xFFFFFFFF).
  static std::uint32_t Crc32(std::span<const std::uint8_t> bytes);
  static bool IsValidUtf8(std::span<const std::uint8_t> bytes);
};

}  // namespace player
