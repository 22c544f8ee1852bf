#pragma once
// Composite formatting of texts with numbered placeholders: "{0} of {1}" filled from the
// arguments in order. Used by the launcher's texts, the logger and the file helpers' failure texts.
//
// Placeholders are "{" + a decimal argument index + "}"; "{{" and "}}" stand for single braces.
// A placeholder whose index has no argument, or a lone brace, is a format error
// (std::invalid_argument). Arguments convert to text as follows:
// - texts (std::string, std::string_view, const char*; a null const char* is empty) as they are,
//   and std::optional<std::string> (none is empty);
// - bool as "True" / "False";
// - integers in decimal;
// - floating-point values in their shortest round-trip form ("5", "0.2", "29.5"); not-a-number is
//   "NaN" and infinities are "Infinity" / "-Infinity".
// Pure functions; safe on any thread.
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace OrvelHot {

// Text form of one formatting argument (see the header comment for the rules).
inline std::string ToText(std::string_view text) {
  return std::string(text);
}
inline std::string ToText(const std::string& text) {
  return text;
}
inline std::string ToText(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}
inline std::string ToText(const std::optional<std::string>& text) {
  return text.value_or(std::string());
}
inline std::string ToText(char c) {
  return std::string(1, c);
}
inline std::string ToText(bool value) {
  return value ? "True" : "False";
}

template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string ToText(T value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;  // 24 characters hold any 64-bit integer.
  return std::string(buffer, end);
}

template <std::floating_point T>
std::string ToText(T value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  // Without a format argument to_chars gives the shortest text that reads back to the same value.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return std::string();
  return std::string(buffer, end);
}

namespace format_detail {

// Appends the text of argument `index` of the pack to `out`; false when there is no such argument.
inline bool AppendArgument(std::string&, std::size_t) {
  return false;
}

template <typename First, typename... Rest>
bool AppendArgument(std::string& out, std::size_t index, const First& first, const Rest&... rest) {
  if (index == 0) {
    out += ToText(first);
    return true;
  }
  return AppendArgument(out, index - 1, rest...);
}

}  // namespace format_detail

template <typename... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  std::string out;
  out.reserve(fmt.size() + 16 * sizeof...(Args));
  std::size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c == '}') {
      if (i + 1 < fmt.size() && fmt[i + 1] == '}') {
        out += '}';
        i += 2;
        continue;
      }
      throw std::invalid_argument("Format: lone '}' in \"" + std::string(fmt) + "\"");
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    std::size_t close = fmt.find('}', i + 1);
    std::size_t index = 0;
    const char* first = fmt.data() + i + 1;
    const char* last = fmt.data() + (close == std::string_view::npos ? fmt.size() : close);
    auto [end, ec] = std::from_chars(first, last, index);
    if (close == std::string_view::npos || first == last || ec != std::errc() || end != last ||
        !format_detail::AppendArgument(out, index, args...)) {
      throw std::invalid_argument("Format: bad placeholder in \"" + std::string(fmt) + "\"");
    }
    i = close + 1;
  }
  return out;
}

}  // namespace OrvelHot
