/*
 * Writes and reads the signed text of a release. Sign appends a signature line to the text that
 * SignedText builds. Read goes the other way: it splits the bytes at the signature line, verifies
 * what comes before, and only then hands that part to ParseSigned. A refusal is returned as a
 * problem text with no statement, so a partly filled statement never reaches the caller.
 * SignedText and ParseSigned must agree on line order, names and single spaces, so a change to one
 * needs the matching change to the other.
 */
#include "data/manifest/ReleaseStatement.h"

#include <algorithm>
#include <set>

#include "data/crypto/HexText.h"
#include "data/crypto/Sha256.h"
#include "data/util/HybridDefines.h"
#include "data/util/IntegerText.h"

namespace OrvelHybrid {

namespace {

constexpr std::string_view kHeader = "HYBRID-RELEASE-STATEMENT 1";
constexpr std::string_view kSignatureTag = "signature ";
constexpr std::size_t kMD5TextSize = 32;

ReleaseStatementRead Refused(std::string problem) {
  return {std::nullopt, std::move(problem)};
}

// The value after "`name` " of `line`, or none when the line is not of that name.
std::optional<std::string_view> Field(std::string_view line, std::string_view name) {
  // The size test comes first so that line[name.size()] is in range. For the name "id", the line
  // "id" is refused, while "id " passes with an empty value that the caller must judge.
  if (line.size() <= name.size() || line.compare(0, name.size(), name) != 0 || line[name.size()] != ' ')
    return std::nullopt;
  return line.substr(name.size() + 1);
}

// A release version as the content tool numbers them: 1 to 2147483647, plain decimal digits.
std::optional<std::int32_t> Version(std::string_view text) {
  // Refusing a leading zero leaves each number one spelling: "7" passes, "07" does not.
  if (text.starts_with('0')) return std::nullopt;
  const auto value = OrvelHot::ParseDigits<std::uint32_t>(text);
  // The upper bound is the largest int32 value, so the cast below cannot change the number.
  if (!value || *value < 1 || *value > 2147483647u) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

bool IsMD5Text(std::string_view text) {
  return text.size() == kMD5TextSize && OrvelHot::HexText::IsUpperHex(text);
}

// Splits into views of `text`, without the line feeds: "a\nb\n" gives "a" and "b". A text that is
// not empty must end with a line feed; otherwise `end` is npos, end + 1 wraps to 0, nothing is
// removed and the loop never ends. Read keeps this rule by cutting just after a line feed.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);  // the signed text ends with a line feed
  }
  return lines;
}

// The fields of a signed text whose signature has been checked.
ReleaseStatementRead ParseSigned(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // The count is tested first, which makes lines[0] to lines[4] valid below; an empty signed text
  // gives no lines and stops here.
  if (lines.size() < 5 || lines[0] != kHeader)
    return Refused("does not begin with \"" + std::string(kHeader) + "\"");
  ReleaseStatement statement;
  const auto id = Field(lines[1], "id");
  if (!id || !HybridDefines::IsValidHybridID(*id)) return Refused("line 2 is not \"id\" and a hybrid ID");
  statement.hybridId = std::string(*id);
  const auto version = Field(lines[2], "version");
  const auto number = version ? Version(*version) : std::nullopt;
  if (!number) return Refused("line 3 is not \"version\" and a release number");
  statement.version = *number;
  const auto m = Field(lines[3], "m");
  if (!m || !OrvelHot::Sha256::IsText(*m)) return Refused("line 4 is not \"m\" and a SHA-256 text");
  statement.manifestSha256 = std::string(*m);
  const auto h = Field(lines[4], "h");
  if (!h || !OrvelHot::Sha256::IsText(*h)) return Refused("line 5 is not \"h\" and a SHA-256 text");
  statement.dataSha256 = std::string(*h);
  // Keyed by the old hash alone, so two patch lines for one old hash are refused even when their
  // SHA-256 texts differ. That keeps the lookup in PatchSha256 unambiguous.
  std::set<std::string_view> seen;
  for (std::size_t i = 5; i < lines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1);
    const auto patch = Field(lines[i], "patch");
    const std::size_t space = patch ? patch->find(' ') : std::string_view::npos;
    // npos covers both a line of another name and a patch line with no second space. It must be
    // ruled out before the substr calls, which also keeps `patch` from being used when it holds
    // nothing.
    if (space == std::string_view::npos || !IsMD5Text(patch->substr(0, space)) ||
        !OrvelHot::Sha256::IsText(patch->substr(space + 1)))
      return Refused(where + " is not \"patch\", an old _hashOut and a SHA-256 text");
    if (!seen.insert(patch->substr(0, space)).second) return Refused(where + " repeats a patch");
    statement.patches.emplace_back(std::string(patch->substr(0, space)),
                                   std::string(patch->substr(space + 1)));
  }
  return {std::move(statement), std::string()};
}

}  // namespace

std::optional<std::string> ReleaseStatement::PatchSha256(std::string_view oldHashOut) const {
  for (const auto& [hash, sha] : patches)
    if (hash == oldHashOut) return sha;
  return std::nullopt;
}

// Patches keep their vector order. The signature covers these exact bytes, so the same patches in
// another order need a new signature.
std::string ReleaseStatement::SignedText() const {
  std::string text = std::string(kHeader) + "\n";
  text += "id " + hybridId + "\n";
  text += "version " + std::to_string(version) + "\n";
  text += "m " + manifestSha256 + "\n";
  text += "h " + dataSha256 + "\n";
  for (const auto& [hash, sha] : patches) text += "patch " + hash + " " + sha + "\n";
  return text;
}

std::string ReleaseStatement::Sign(const OrvelHot::Ed25519PrivateKey& key) const {
  const std::string text = SignedText();
  const auto signature = key.Sign(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return text + std::string(kSignatureTag) + OrvelHot::HexText::Encode(signature) + "\n";
}

ReleaseStatementRead ReleaseStatement::Read(std::span<const std::uint8_t> bytes,
                                            const OrvelHot::Ed25519::PublicKey& key) {
  if (bytes.size() > kMaxBytes) return Refused("is longer than " + std::to_string(kMaxBytes) + " bytes");
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The signature line is the first line that begins with its tag; what is signed is all before.
  std::size_t at = text.compare(0, kSignatureTag.size(), kSignatureTag) == 0 ? 0 : std::string_view::npos;
  if (at != 0) {
    // The tag counts only at the start of a line. The step past the line feed keeps that byte in
    // the signed part: in "x\nsignature " the search gives 1 and `at` becomes 2.
    at = text.find("\n" + std::string(kSignatureTag));
    if (at != std::string_view::npos) ++at;
  }
  if (at == std::string_view::npos) return Refused("has no signature line");
  const std::string_view signedText = text.substr(0, at);
  const std::string_view line = text.substr(at + kSignatureTag.size());
  const std::size_t end = line.find('\n');
  const std::string_view hex = line.substr(0, end);
  const std::size_t digits = 2 * OrvelHot::Ed25519::SIGNATURE_SIZE;
  // Wrong characters and excess digits are refused before a short text is, so a file cut off
  // inside its signature is reported as truncated, not as malformed.
  if (!OrvelHot::HexText::IsUpperHex(hex) || hex.size() > digits)
    return Refused("has a signature line that is not " + std::to_string(digits) + " hexadecimal digits");
  if (hex.size() < digits || end == std::string_view::npos) return Refused("has a truncated signature");
  if (end + 1 != line.size()) return Refused("has extra bytes after the signature");
  // Decode cannot return none here: the checks above leave upper-case digits only, in an even
  // number that gives exactly SIGNATURE_SIZE bytes, so the copy fits.
  const auto raw = OrvelHot::HexText::Decode(hex);
  OrvelHot::Ed25519::Signature signature{};
  std::copy(raw->begin(), raw->end(), signature.begin());
  if (!OrvelHot::Ed25519::Verify(
          key, std::span(reinterpret_cast<const std::uint8_t*>(signedText.data()), signedText.size()),
          signature))
    return Refused("is not signed by the release key");
  return ParseSigned(signedText);
}

}  // namespace OrvelHybrid
