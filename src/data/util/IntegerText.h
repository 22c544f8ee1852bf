#pragma once
// Reads a decimal integer the way the system's number texts are written: optional white space
// around it, an optional leading "+" or "-", then one or more ASCII digits, and a value that fits
// the target type; and ParseDigits, the strict form of protocol fields. Pure functions; safe on
// any thread.
#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>
#include <system_error>

namespace OrvelHot {

inline bool IsTextSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <std::signed_integral T>
std::optional<T> ParseInteger(std::string_view text) {
  while (!text.empty() && IsTextSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTextSpace(text.back())) text.remove_suffix(1);
  // from_chars takes a "-" but no "+"; a "+" must be followed by a digit, not by another sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The strict form of the numbers in protocol fields (HTTP ranges, release statements): ASCII
// digits only, at least one, nothing around them, and a value that fits the target type.
template <std::unsigned_integral T>
std::optional<T> ParseDigits(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace OrvelHot
