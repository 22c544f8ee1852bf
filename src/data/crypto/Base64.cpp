#include "data/crypto/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>

namespace OrvelHot {

namespace {

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Largest input piece handed to one EVP call: a multiple of 3 (encoding) and of 4 (decoding) whose
// output still fits the int lengths of the EVP interface.
constexpr std::size_t kEncodeChunk = std::size_t{3} * (1u << 28);
constexpr std::size_t kDecodeChunk = std::size_t{4} * (1u << 28);

}  // namespace

std::string Base64::Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kEncodeChunk) {
    std::size_t n = std::min(kEncodeChunk, bytes.size() - pos);
    // EVP_EncodeBlock writes 4 characters per 3 bytes (with padding) and a terminating NUL.
    std::string piece((n + 2) / 3 * 4 + 1, '\0');
    int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(piece.data()), bytes.data() + pos,
                              static_cast<int>(n));
    out.replace(written, static_cast<std::size_t>(len), piece.data(), static_cast<std::size_t>(len));
    written += static_cast<std::size_t>(len);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> Base64::Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    if (!IsAlphabet(text[i])) return std::nullopt;
  }
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  std::size_t written = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += kDecodeChunk) {
    std::size_t n = std::min(kDecodeChunk, text.size() - pos);
    // EVP_DecodeBlock counts padding characters as zero bytes; they are removed below.
    int len = EVP_DecodeBlock(out.data() + written, reinterpret_cast<const unsigned char*>(text.data() + pos),
                              static_cast<int>(n));
    if (len < 0) return std::nullopt;
    written += static_cast<std::size_t>(len);
  }
  out.resize(written - padding);
  return out;
}

}  // namespace OrvelHot
