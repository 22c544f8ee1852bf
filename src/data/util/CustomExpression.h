#pragma once
// A signed 64-bit number written as a short text in a base-57 notation of the system's own. The
// digit alphabet is configuration: Configure() must be called (at start-up, before any other
// thread uses the type) with the 57 distinct digits and Latin letters of the build; texts made
// with one alphabet are only meaningful with the same alphabet. Digit 0 is the alphabet's last
// character, digit 56 its first.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "player/ProjectError.h"

// The alphabet is missing or not 57 distinct digits and Latin letters.
class CustomExpressionConfigError : public player::ErrorOf<std::logic_error> {
 public:
  explicit CustomExpressionConfigError(const std::string& message)
      : ErrorOf(player::ErrorKind::Configuration, message) {}
};

struct CustomExpression {
  static constexpr std::int64_t _BASE = 57;
  static constexpr int _IDX = static_cast<int>(_BASE) - 1;

  // Throws CustomExpressionConfigError unless `alphabet` has exactly 57 distinct characters, each
  // an ASCII digit or Latin letter. On failure the previous alphabet stays.
  static void Configure(std::string_view alphabet);
  // Why Configure would refuse `alphabet`; none when it would take it.
  static std::optional<std::string> AlphabetProblem(std::string_view alphabet);
  // The configured alphabet; empty before Configure.
  static const std::string& _CODEMAP();
  // The one-character text of the alphabet's last character (the digit 0). Throws
  // CustomExpressionConfigError before Configure.
  static std::string ZERO();

  CustomExpression(std::int64_t v) : _v(v) {}  // NOLINT(google-explicit-constructor): a conversion.
  // A decimal signed 64-bit text (white space around it and a sign allowed); none gives 0; an
  // unparsable text throws std::invalid_argument.
  CustomExpression(const std::optional<std::string>& text);  // NOLINT(google-explicit-constructor)

  // The base-57 text: ZERO for 0, otherwise the digits without leading zeros, "-" in front of a
  // negative value. Throws CustomExpressionConfigError before Configure and std::out_of_range for
  // the most negative 64-bit value, whose magnitude has no 63-bit form.
  std::string ToString() const;

  std::int64_t _v;
};
