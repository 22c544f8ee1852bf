/*
 * Lays out a release as a folder ready to be served, then proves the result by reading it back
 * from disk. Writing puts down the optional statement, the manifest and the data, then the patch
 * folder with its list last. Checking decrypts the files, rebuilds the release, and applies every
 * listed patch to the stored data of its earlier release, which must give the latest data. The
 * patch list joins the two halves: the writer formats it, and the checker splits it at the same
 * separator. A mismatch is thrown as PackError.
 */
#include "CdnTree.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "PackError.h"
#include "PackNames.h"
#include "ReleaseHistory.h"
#include "data/bsdiff/BSDiffPatch.h"
#include "data/crypto/Sha256.h"
#include "data/manifest/ReleaseStatement.h"
#include "data/stream/DataErrors.h"
#include "data/stream/MemoryStream.h"
#include "data/util/MD5Helper.h"

namespace hybrid_pack {

namespace {

constexpr std::string_view kSeparator = "@-@";

// The loop runs one step past the end so that a last line without a newline is taken too. Empty
// lines are dropped, which also makes "\r\n" a single break: "a\r\nb" gives "a" and "b". The views
// point into text, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

// Keeps empty fields, so "a@-@" gives "a" and "". The result has at least one entry even for an
// empty line, so callers may read index 0 without checking.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t at = line.find(kSeparator);
    fields.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + kSeparator.size());
  }
}

// Accepts a number only if it fills the whole text: "12x", "+5", " 5", an empty text and values
// beyond 64 bits give nullopt. A minus sign passes, so callers check the range.
std::optional<std::int64_t> Decimal(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

Bytes ApplyPatch(const Bytes& oldData, const Bytes& patch) {
  OrvelHot::MemoryStream input(oldData, false);
  // The patch is copied once into a shared block, and each call of the lambda opens a new stream
  // on it, so separate readers do not move each other's position.
  const auto block = std::make_shared<const Bytes>(patch);
  OrvelHot::MemoryStream output;
  OrvelHot::BSDiffPatch::Apply(
      &input, [&block] { return std::make_unique<OrvelHot::MemoryStream>(block); }, &output);
  return output.ToArray();
}

// Lists one level, folders included. A set makes the comparison in Verify independent of the order
// in which the file system returns entries.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Takes one list line through to its effect: the fields are checked first, then the stored file
// against them, and last the patch is applied. The hash is added to seen, from which Verify learns
// which releases were covered.
void VerifyPatch(const fs::path& folder, std::string_view line, const HybridRelease& latest,
                 const StoredFormCipher& cipher, const std::map<std::string, EarlierRelease>& earlier,
                 std::set<std::string>& seen) {
  const std::string shown = "patch list line \"" + std::string(line) + "\"";
  const auto fields = SplitFields(line);
  if (fields.size() != 4) throw PackError(shown + " does not have four fields");
  const std::string oldHash(fields[0]);
  const auto it = earlier.find(oldHash);
  // The hash becomes part of a path below, so it is first required to be a key of the history.
  if (it == earlier.end()) throw PackError(shown + " names no release of the history");
  if (!seen.insert(oldHash).second) throw PackError(shown + " repeats a release");
  // An unreadable number is nullopt, which equals no length, so it is refused here as well.
  if (Decimal(fields[1]) != it->second.lengthOut) throw PackError(shown + " gives the wrong old length");
  const auto length = Decimal(fields[3]);
  if (!IsMD5Text(fields[2]) || !length || *length < 1 || *length > std::numeric_limits<std::int32_t>::max())
    throw PackError(shown + " does not give a patch MD5 and a length of at least 1");

  const fs::path patchPath = folder / kPatchFolder / oldHash;
  const Bytes stored = ReadWholeFile(patchPath);
  // The line describes the file as served, so its size and MD5 are compared before decryption.
  if (static_cast<std::int64_t>(stored.size()) != *length || MD5Helper::Bytes2MD5(stored) != fields[2])
    throw PackError("patch " + patchPath.string() + " does not match its patch list line");
  const Bytes patch = cipher.Decrypt(stored, "patch " + patchPath.string());
  const Bytes oldData = ReadWholeFile(it->second.historyFolder / ReleaseHistory::kDataFile);
  Bytes result;
  try {
    result = ApplyPatch(oldData, patch);
  } catch (const OrvelHot::DataError& e) {
    throw PackError("patch " + patchPath.string() + " cannot be applied: " + e.what());
  }
  // The result must equal the latest plain data, and encrypting it again must give the hash the
  // release is known by. This relies on the cipher giving the same bytes for the same input.
  if (result != latest.plainData || MD5Helper::Bytes2MD5(cipher.Encrypt(result)) != latest.HashOut())
    throw PackError("patch " + patchPath.string() + " does not turn release " + oldHash +
                    " into the latest data");
}

// The statement names the served files exactly (each patch of the list, in its order) and verifies.
void VerifyStatement(const fs::path& folder, const SignedBy& signedBy, const Bytes& storedManifest,
                     const Bytes& storedData, const HybridRelease& latest, std::string_view list) {
  const fs::path path = folder / OrvelHybrid::ReleaseStatement::kFileName;
  const OrvelHybrid::ReleaseStatementRead read =
      OrvelHybrid::ReleaseStatement::Read(ReadWholeFile(path), signedBy.key);
  if (!read.statement) throw PackError("the written " + path.string() + " " + read.problem);
  // Built afresh from the bytes read off the disk and compared as a whole, so a wrong id, version,
  // hash or patch order is noticed. Verify calls this after every list line has passed
  // VerifyPatch, so the patch files named here are known to exist.
  OrvelHybrid::ReleaseStatement expected;
  expected.hybridId = signedBy.hybridID;
  expected.version = latest.Version();
  expected.manifestSha256 = OrvelHot::Sha256::Text(storedManifest);
  expected.dataSha256 = OrvelHot::Sha256::Text(storedData);
  for (const auto line : SplitLines(list)) {
    const std::string oldHash(SplitFields(line)[0]);
    expected.patches.emplace_back(oldHash,
                                  OrvelHot::Sha256::Text(ReadWholeFile(folder / kPatchFolder / oldHash)));
  }
  if (*read.statement != expected)
    throw PackError("the written " + path.string() + " does not name the served files of release " +
                    std::to_string(latest.Version()));
}

}  // namespace

// The order is old hash, old length, patch MD5, patch length, which VerifyPatch reads as fields 0
// to 3. The last two describe the stored bytes, not the decrypted patch.
std::string CdnTree::PatchListLine(const ServedPatch& patch) {
  std::string line = patch.oldHashOut;
  line += kSeparator;
  line += std::to_string(patch.oldLengthOut);
  line += kSeparator;
  line += MD5Helper::Bytes2MD5(patch.stored);
  line += kSeparator;
  line += std::to_string(patch.stored.size());
  return line;
}

Bytes CdnTree::TesterText() {
  // Numbered lines of 64 bytes: the same text in every build, easy to tell from a cut copy.
  static const std::string kLine = " network diagnosis download probe, served beside android/ \n";
  Bytes text;
  text.reserve(kTesterBytes);
  for (std::size_t line = 0; text.size() < kTesterBytes; ++line) {
    std::string number = std::to_string(line);
    number.insert(0, 5 - std::min<std::size_t>(5, number.size()), '0');
    std::string row = number + kLine;
    // Number and text make 64 characters with the newline. Cutting to 63 removes that newline, and
    // it is put back next; a longer number loses the end of its text instead, so every row stays
    // at 64 bytes.
    row.resize(63, '.');
    row += '\n';
    text.insert(text.end(), row.begin(), row.end());
  }
  // The loop adds whole rows and may overshoot, so the text is cut to the exact size.
  text.resize(kTesterBytes);
  return text;
}

std::string CdnTree::PatchListText(const std::vector<ServedPatch>& patches) {
  std::string text;
  for (const auto& patch : patches) text += PatchListLine(patch) + "\n";
  return text;
}

void CdnTree::Write(const fs::path& folder, const HybridRelease& latest,
                    const std::vector<ServedPatch>& patches, const std::optional<std::string>& statement) {
  if (statement)
    WriteWholeFile(folder / OrvelHybrid::ReleaseStatement::kFileName,
                   std::span(reinterpret_cast<const std::uint8_t*>(statement->data()), statement->size()));
  WriteWholeFile(folder / kRemoteManifest, latest.storedManifest);
  WriteWholeFile(folder / kRemoteData, latest.storedData);
  const fs::path patchFolder = folder / kPatchFolder;
  std::error_code ec;
  // create_directory returns false without an error if the folder already exists, so writing into
  // a folder that already has a patch folder is refused.
  if (!fs::create_directory(patchFolder, ec) || ec)
    throw PackError("cannot create folder " + patchFolder.string() + ": " + ec.message());
  for (const auto& patch : patches) WriteWholeFile(patchFolder / patch.oldHashOut, patch.stored);
  // With no patches the text is empty, but the list file is still written, because Verify reads it
  // in every case.
  const std::string list = PatchListText(patches);
  WriteWholeFile(patchFolder / kPatchList,
                 std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()));
}

void CdnTree::Verify(const fs::path& folder, const HybridRelease& latest, const StoredFormCipher& cipher,
                     const std::map<std::string, EarlierRelease>& earlier,
                     const std::optional<SignedBy>& signedBy) {
  try {
    const fs::path m = folder / kRemoteManifest;
    const fs::path h = folder / kRemoteData;
    const Bytes storedManifest = ReadWholeFile(m);
    const Bytes storedData = ReadWholeFile(h);
    const HybridRelease served = HybridRelease::FromPlain(
        cipher.Decrypt(storedManifest, "manifest " + m.string()),
        cipher.Decrypt(storedData, "data " + h.string()), cipher, "the written tree");
    // Encrypting the decrypted files again must give the bytes on disk, and the content must be
    // the latest release, not just some readable one.
    if (served.storedData != storedData || served.storedManifest != storedManifest ||
        served.plainManifest != latest.plainManifest || served.HashOut() != latest.HashOut())
      throw PackError("the written " + m.string() + " and " + h.string() + " are not the latest release");

    const fs::path listPath = folder / kPatchFolder / kPatchList;
    const Bytes listBytes = ReadWholeFile(listPath);
    const std::string_view list(reinterpret_cast<const char*>(listBytes.data()), listBytes.size());
    std::set<std::string> seen;
    for (const auto line : SplitLines(list)) VerifyPatch(folder, line, latest, cipher, earlier, seen);
    // The hashes in seen are distinct and all come from earlier, so equal sizes mean that no
    // earlier release was left out.
    if (seen.size() != earlier.size()) throw PackError("the patch list misses an earlier release");

    // The names must match exactly in both folders, so a stray file fails as surely as a missing
    // one. The statement is expected just when signedBy is given; without it, a statement file
    // counts as unexpected.
    std::set<std::string> top = {kRemoteManifest, kRemoteData, kPatchFolder};
    if (signedBy) {
      VerifyStatement(folder, *signedBy, storedManifest, storedData, latest, list);
      top.insert(OrvelHybrid::ReleaseStatement::kFileName);
    }
    std::set<std::string> expected = {kPatchList};
    expected.insert(seen.begin(), seen.end());
    if (Names(folder) != top || Names(folder / kPatchFolder) != expected)
      throw PackError("the written tree " + folder.string() + " holds unexpected files");
  } catch (const fs::filesystem_error& e) {
    throw PackError("cannot check the written tree " + folder.string() + ": " + e.code().message());
  }
}

}  // namespace hybrid_pack
