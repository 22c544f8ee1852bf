/*
 * Makes a release along two paths that meet in CheckRelease. Pack reads and vets the image files,
 * joins them into one block, encrypts it, records lengths, MD5 texts and item positions in a
 * manifest, then encodes that record and parses it back. FromPlain starts from an existing
 * manifest and data and derives the stored forms by encrypting again. Encryption must come before
 * the manifest is built in Pack, since the manifest describes the stored data too.
 */
#include "HybridRelease.h"

#include <limits>
#include <map>

#include "PackError.h"
#include "data/changelist/BinarySerializer.h"
#include "data/util/MD5Helper.h"
#include "player/code/CodeImageLoader.h"
#include "player/code/MetadataImage.h"

namespace hybrid_pack {

namespace {

using OrvelHybrid::HybridManifest;
using OrvelHybrid::HybridManifestItem;
using OrvelHybrid::HybridManifestItems;

// The manifest's lengths are 32-bit, and the stored form is up to 16 bytes longer than the plain.
constexpr std::size_t kMaxPlainLength = std::numeric_limits<std::int32_t>::max() - 16;

Bytes ReadImage(const ReleaseImage& image, const char* kind) {
  // The file error is rethrown with the image's kind and name in front, so the message points at
  // the entry in the release description as well as at the file.
  Bytes bytes;
  try {
    bytes = ReadWholeFile(image.file);
  } catch (const PackError& e) {
    throw PackError(std::string(kind) + " \"" + image.name + "\": " + e.what());
  }
  if (bytes.empty())
    throw PackError(std::string(kind) + " \"" + image.name + "\": " + image.file.string() + " is empty");
  return bytes;
}

// Appends the images to `data`, one item each.
std::vector<std::shared_ptr<HybridManifestItem>> Append(Bytes& data, const std::vector<Bytes>& images) {
  std::vector<std::shared_ptr<HybridManifestItem>> items;
  for (const auto& image : images) {
    // Subtracting keeps the comparison free of overflow: the data never grows past kMaxPlainLength
    // here, so the difference cannot wrap. The same bound makes the two casts below fit in 32
    // bits.
    if (image.size() > kMaxPlainLength - data.size())
      throw PackError("the release is too large: the hybrid data must stay below 2 GiB");
    // The item's start is the size before the insert, so the item must be made first. Images of
    // 100 and 50 bytes appended to empty data get start 0 with length 100, then start 100 with
    // length 50.
    items.push_back(std::make_shared<HybridManifestItem>(static_cast<std::int32_t>(data.size()),
                                                         static_cast<std::int32_t>(image.size())));
    data.insert(data.end(), image.begin(), image.end());
  }
  return items;
}

void CheckItems(const HybridManifestItems& items, const char* field, std::size_t dataLength,
                const std::string& what) {
  if (!items) throw PackError(what + ": the manifest's " + field + " is null");
  for (std::size_t i = 0; i < items->size(); ++i) {
    const auto& item = (*items)[i];
    // The sign tests come before the casts, which would turn a negative number into a huge one.
    // The sum is taken in size_t because two large 32-bit values could overflow as int32. With 100
    // bytes of data, start 90 and length 10 pass, while start 91 and length 10 fail.
    if (!item || item->Start() < 0 || item->Length() < 0 ||
        static_cast<std::size_t>(item->Start()) + static_cast<std::size_t>(item->Length()) > dataLength)
      throw PackError(what + ": item " + std::to_string(i) + " of the manifest's " + field +
                      " does not lie within the data");
  }
}

// Every invariant of a manifest and data pair, in both forms.
void CheckRelease(const HybridRelease& release, const std::string& what) {
  // The hash texts are tested for null and empty first because the comparisons below dereference
  // them. Lengths are compared before MD5s, so a truncated file is reported by its size rather
  // than as a hash mismatch.
  const HybridManifest& m = *release.manifest;
  if (!m.HashIn() || !m.HashOut() || m.HashIn()->empty() || m.HashOut()->empty())
    throw PackError(what + ": the manifest lacks _hashIn or _hashOut");
  if (static_cast<std::size_t>(m.LengthIn()) != release.plainData.size() || m.LengthIn() < 0)
    throw PackError(what + ": the data is " + std::to_string(release.plainData.size()) +
                    " bytes long, the manifest says " + std::to_string(m.LengthIn()));
  const std::string hashIn = MD5Helper::Bytes2MD5(release.plainData);
  if (hashIn != *m.HashIn())
    throw PackError(what + ": the data's MD5 " + hashIn + " differs from the manifest's _hashIn " +
                    *m.HashIn());
  if (static_cast<std::size_t>(m.LengthOut()) != release.storedData.size() || m.LengthOut() < 0)
    throw PackError(what + ": the stored data is " + std::to_string(release.storedData.size()) +
                    " bytes long, the manifest says " + std::to_string(m.LengthOut()));
  // In FromPlain the stored data has just been encrypted with the caller's cipher, so this
  // comparison also ties an old release to its key. It relies on the cipher giving the same bytes
  // for the same input.
  const std::string hashOut = MD5Helper::Bytes2MD5(release.storedData);
  if (hashOut != *m.HashOut())
    throw PackError(what + ": the stored data's MD5 " + hashOut + " differs from the manifest's _hashOut " +
                    *m.HashOut() + " (was it made with another data key?)");
  CheckItems(m.MetaItems(), "_metaItems", release.plainData.size(), what);
  CheckItems(m.DataItems(), "_dataItems", release.plainData.size(), what);
}

}  // namespace

std::shared_ptr<const HybridManifest> HybridRelease::ParseManifest(const Bytes& plainManifest,
                                                                   const std::string& what) {
  // A null result means the bytes could not be decoded. Whether the record's values make sense is
  // left to CheckRelease.
  auto manifest = ChangeList::BinarySerializer::ConvertFromBytes<HybridManifest>(plainManifest);
  if (!manifest) throw PackError(what + ": the manifest is not a readable HybridManifest record");
  return manifest;
}

HybridRelease HybridRelease::Pack(const ReleaseDescription& description, const StoredFormCipher& cipher,
                                  std::uint16_t machine) {
  std::vector<Bytes> metadata;
  // The emplace below leaves an existing entry alone and returns it, which is how the error can
  // name both the earlier image and the clashing one.
  std::map<std::string, std::string> compiledImages;  // compiled image name -> release image name
  for (const auto& image : description.metadataImages) {
    metadata.push_back(ReadImage(image, "metadata image"));
    std::string why;
    const auto parsed = player::MetadataImage::Parse(metadata.back(), &why);
    if (!parsed)
      throw PackError("metadata image \"" + image.name + "\": " + image.file.string() +
                      " is not an intact metadata image (" + why + ")");
    // The loader refuses a second image for the same compiled image, and the launcher would retry
    // it for ever.
    if (const auto [at, added] = compiledImages.emplace(parsed->imageName, image.name); !added)
      throw PackError("metadata images \"" + at->second + "\" and \"" + image.name +
                      "\" are both for the compiled image \"" + parsed->imageName + "\"");
  }
  std::vector<Bytes> code;
  for (const auto& image : description.codeImages) {
    code.push_back(ReadImage(image, "code image"));
    // An image the loader refuses would stop every player at the loading step, for ever.
    try {
      // The loader's exception is converted to PackError so that RunCommand prints it as an
      // ordinary failure instead of an unexpected one.
      player::CodeImageLoader::CheckElfHeader(code.back(), machine);
    } catch (const player::CodeImageError& e) {
      throw PackError("code image \"" + image.name + "\": " + image.file.string() +
                      " is refused by the player's loader (" + e.what() + ")");
    }
  }

  HybridRelease release;
  // Both calls append to the same block, so code items start after the metadata. With 150 bytes of
  // metadata, the first code image starts at 150. Swapping the calls would change the loading
  // order.
  auto metaItems = Append(release.plainData, metadata);
  auto dataItems = Append(release.plainData, code);
  release.storedData = cipher.Encrypt(release.plainData);
  // The casts cannot overflow: plain data is at most 2147483631 bytes, and the 16 bytes the stored
  // form may add bring it to 2147483647, the largest int32.
  auto manifest = std::make_shared<HybridManifest>(
      static_cast<std::int32_t>(release.plainData.size()), MD5Helper::Bytes2MD5(release.plainData),
      static_cast<std::int32_t>(release.storedData.size()), MD5Helper::Bytes2MD5(release.storedData),
      description.version, std::move(metaItems), std::move(dataItems));
  auto plainManifest = ChangeList::BinarySerializer::ConvertToBytes(*manifest);
  if (!plainManifest) throw PackError("the manifest record cannot be encoded");
  release.plainManifest = std::move(*plainManifest);
  release.storedManifest = cipher.Encrypt(release.plainManifest);
  // Read the record back as the launcher will, so that what is checked is what is shipped.
  release.manifest = ParseManifest(release.plainManifest, "the new release");
  CheckRelease(release, "the new release");
  // CheckRelease compares the manifest with the data but not with the description, so the version
  // and item counts are compared here. The item lists can be dereferenced because CheckItems has
  // already refused null ones.
  if (release.manifest->Version() != description.version ||
      release.manifest->MetaItems()->size() != metadata.size() ||
      release.manifest->DataItems()->size() != code.size())
    throw PackError("the new release: the manifest record does not read back as written");
  return release;
}

HybridRelease HybridRelease::FromPlain(Bytes plainManifest, Bytes plainData, const StoredFormCipher& cipher,
                                       const std::string& what) {
  HybridRelease release;
  // Parsing has to come before the move on the next line, which empties plainManifest.
  release.manifest = ParseManifest(plainManifest, what);
  release.plainManifest = std::move(plainManifest);
  release.plainData = std::move(plainData);
  release.storedData = cipher.Encrypt(release.plainData);
  release.storedManifest = cipher.Encrypt(release.plainManifest);
  CheckRelease(release, what);
  return release;
}

}  // namespace hybrid_pack
