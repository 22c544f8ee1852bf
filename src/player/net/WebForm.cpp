/*
 * Builds a form body by encoding names and values separately before joining them, so an "&" inside
 * a value becomes %26 and cannot split the field.
 */
#include "player/net/WebForm.h"

namespace player {

void WebForm::AddField(std::string name, std::string value) {
  _fields.emplace_back(std::move(name), std::move(value));
}

std::string WebForm::Encode() const {
  std::string body;
  for (const auto& [name, value] : _fields) {
    // Even an empty name and value leave "=", so two such fields give "=&=".
    if (!body.empty()) body += '&';
    body += EncodeComponent(name);
    body += '=';
    body += EncodeComponent(value);
  }
  return body;
}

std::string WebForm::EncodeComponent(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, so bytes from 0x80 up index kHex within 0 to 15: 0xC3 gives %C3.
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
                      byte == '_';
    if (keep) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace player
