/*
 * Wraps hashing, file and version-text work so that failures mostly come back as values: an empty
 * optional, a code or false. Saving differs and throws. The Base64 hash makes a context per call,
 * and the version comparison parses both texts into integer lists before it compares them position
 * by position.
 */
#include "data/util/Utils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "data/crypto/Base64.h"
#include "data/util/FileStreams.h"
#include "data/util/IntegerText.h"
#include "data/util/Logger.h"
#include "data/util/MD5Helper.h"
#include "player/FileSystem.h"

namespace OrvelHot {

namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

Digest NewMd5() {
  Digest ctx(EVP_MD_CTX_new());
  // Null stands for both failures, and a context whose init failed is freed by its handle on
  // return.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return nullptr;
  return ctx;
}

std::optional<std::vector<std::uint8_t>> FinishMd5(EVP_MD_CTX* ctx) {
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx, digest.data(), &size) != 1) return std::nullopt;
  digest.resize(size);
  return digest;
}

}  // namespace

std::optional<std::string> Utils::GetMd5(const std::string& path) {
  try {
    return MD5Helper::File2MD5(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> Utils::GetMd5AsBase64(std::span<const std::uint8_t> bytes) {
  Digest ctx = NewMd5();
  if (!ctx || EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) return std::nullopt;
  auto digest = FinishMd5(ctx.get());
  if (!digest) return std::nullopt;
  // Encodes the 16 raw digest bytes, not their hexadecimal text: five groups of three bytes give
  // 20 characters, and the last byte gives 4 more with padding.
  return Base64::Encode(*digest);
}

int Utils::CopyFile(const std::string& source, const std::string& target) {
  try {
    file_streams::Copy(source, target);
    return 1;
  } catch (const std::exception& e) {
    // The text appears only while Logger::DEBUG is true; the code is returned either way.
    Logger::Log(e.what());
    return -12;
  }
}

void Utils::SaveByteArray(std::span<const std::uint8_t> bytes, const std::string& fileName) {
  const player::FileResult saved = player::FileSystem::Current().WriteAtomically(fileName, bytes);
  if (!saved) throw std::system_error(saved.Errno(), std::generic_category(), saved.What());
}

void Utils::SaveByteArray(const std::vector<std::uint8_t>* bytes, const std::string& fileName) {
  if (bytes == nullptr) return;
  SaveByteArray(std::span<const std::uint8_t>(*bytes), fileName);
}

bool Utils::IsSame(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // The size test must come first: this form of std::equal reads as many bytes from b as a has,
  // and would run past the end of a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::optional<std::vector<int>> Utils::GetVersionSegments(std::string_view versionStr) {
  if (versionStr.empty()) return std::nullopt;
  std::vector<int> segments;
  for (;;) {
    std::size_t dot = versionStr.find('.');
    // For "1.10" the first pass takes "1" and the second "10", where no dot is found and substr
    // runs to the end. A trailing dot, as in "1.", leaves an empty last part, which gives none.
    auto number = ParseInteger<int>(versionStr.substr(0, dot));
    if (!number) return std::nullopt;
    segments.push_back(*number);
    if (dot == std::string_view::npos) return segments;
    versionStr.remove_prefix(dot + 1);
  }
}

bool Utils::IsLargerOrEqual(std::string_view versionStr1, std::string_view versionStr2) {
  auto v1 = GetVersionSegments(versionStr1);
  auto v2 = GetVersionSegments(versionStr2);
  if (!v1 || !v2) {
    // When both texts are unreadable, only the first is named in the message.
    Logger::LogException(std::invalid_argument("IsLargerOrEqual: not a version text: \"" +
                                               std::string(v1 ? versionStr2 : versionStr1) + "\""));
    return false;
  }
  std::size_t common = std::min(v1->size(), v2->size());
  // The first differing position decides: "1.10" against "1.9" gives true because 10 > 9, although
  // a text comparison would order them the other way.
  for (std::size_t i = 0; i < common; ++i) {
    if ((*v1)[i] > (*v2)[i]) return true;
    if ((*v1)[i] < (*v2)[i]) return false;
  }
  // "1.2" and "1.2.5" agree in both common positions, so the result is true in either direction;
  // as a sort order this would be inconsistent.
  return true;
}

}  // namespace OrvelHot
