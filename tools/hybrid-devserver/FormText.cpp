/*
 * Turns raw form and query text into decoded name/value pairs and makes request text fit for a log
 * line. Text is split before it is decoded, so an escaped separator such as %26 stays inside its
 * value. The parser and the masker decode names through the same function and so agree on which
 * name a piece carries.
 */
#include "FormText.h"

#include <cstdio>

namespace hybrid_devserver {

namespace {
// Gives -1 for a character that is no hex digit, which tells the decoder to keep the % as text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string DecodeComponent(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must exist: the % of "100%" is copied as it is, while %2e gives 2 * 16 + 14 =
    // 46, a dot.
    if (c == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

std::vector<FormField> ParseForm(std::string_view text) {
  std::vector<FormField> fields;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view piece = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      fields.emplace_back(DecodeComponent(piece, true), std::string());
    } else {
      fields.emplace_back(DecodeComponent(piece.substr(0, eq), true),
                          DecodeComponent(piece.substr(eq + 1), true));
    }
  }
  return fields;
}

std::string MaskSecretFields(std::string_view query, std::string_view secretName) {
  std::string out;
  out.reserve(query.size());
  bool first = true;
  std::size_t start = 0;
  // With <= a trailing & still yields one last empty piece, so that & is written back too.
  while (start <= query.size()) {
    const auto amp = query.find('&', start);
    const std::size_t end = amp == std::string_view::npos ? query.size() : amp;
    const std::string_view piece = query.substr(start, end - start);
    if (!first) out += '&';
    first = false;
    const auto eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    if (DecodeComponent(name, true) == secretName) {
      out += name;
      out += "=***";
    } else {
      out += piece;
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes would be negative, compare below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    // Escaping the backslash as well keeps a typed "\x0a" distinct from an escaped line feed.
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace hybrid_devserver
