/*
 * Turns signed 64-bit integers into base-57 text with one process-wide alphabet that Configure
 * validates and then stores. The constructor parses decimal text, while ToString and ZERO go
 * through RequireAlphabet and so throw until an alphabet is set. The alphabet has no lock, so it
 * must be in place before other threads read it.
 */
#include "data/util/CustomExpression.h"

#include <algorithm>
#include <limits>

#include "data/util/IntegerText.h"

namespace {

// A function-local static is built on first use, so the string exists even when another file's
// static initialiser asks for it.
std::string& Alphabet() {
  static std::string alphabet;
  return alphabet;
}

bool IsDigitOrLatin(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

const std::string& RequireAlphabet() {
  const std::string& alphabet = Alphabet();
  if (alphabet.empty())
    throw CustomExpressionConfigError("CustomExpression: the digit alphabet is not configured");
  return alphabet;
}

}  // namespace

std::optional<std::string> CustomExpression::AlphabetProblem(std::string_view alphabet) {
  if (alphabet.size() != static_cast<std::size_t>(_BASE))
    return "the digit alphabet must have 57 characters, not " + std::to_string(alphabet.size());
  // 128 entries are enough because the check before the lookup lets through nothing but ASCII
  // characters.
  bool seen[128] = {};
  for (char c : alphabet) {
    if (!IsDigitOrLatin(c)) return std::string("the digit alphabet may hold only digits and Latin letters");
    auto index = static_cast<unsigned char>(c);
    if (seen[index]) return std::string("the digit alphabet repeats '") + c + "'";
    seen[index] = true;
  }
  return std::nullopt;
}

void CustomExpression::Configure(std::string_view alphabet) {
  if (const auto problem = AlphabetProblem(alphabet))
    throw CustomExpressionConfigError("CustomExpression: " + *problem);
  Alphabet() = std::string(alphabet);
}

const std::string& CustomExpression::_CODEMAP() {
  return Alphabet();
}

std::string CustomExpression::ZERO() {
  return std::string(1, RequireAlphabet().back());
}

CustomExpression::CustomExpression(const std::optional<std::string>& text) : _v(0) {
  if (!text) return;
  auto value = OrvelHot::ParseInteger<std::int64_t>(*text);
  if (!value) throw std::invalid_argument("CustomExpression: not a 64-bit decimal number: \"" + *text + "\"");
  _v = *value;
}

std::string CustomExpression::ToString() const {
  const std::string& alphabet = RequireAlphabet();
  // The digit loop produces nothing for 0, so zero needs its own branch.
  if (_v == 0) return ZERO();
  // Negating this value would overflow, so it must be ruled out before the magnitude is taken.
  if (_v == std::numeric_limits<std::int64_t>::min()) {
    throw std::out_of_range("CustomExpression: the most negative 64-bit value has no base-57 form");
  }
  std::uint64_t m = static_cast<std::uint64_t>(_v < 0 ? -_v : _v);
  std::string text;
  while (m > 0) {
    auto d = static_cast<int>(m % static_cast<std::uint64_t>(_BASE));
    // Digits come out lowest first: 59 gives d = 2, alphabet[54], then d = 1, alphabet[55]. The
    // reversal below puts alphabet[55] in front, and moves the appended minus sign to the start.
    text.push_back(alphabet[static_cast<std::size_t>(_IDX - d)]);
    m /= static_cast<std::uint64_t>(_BASE);
  }
  if (_v < 0) text.push_back('-');
  std::reverse(text.begin(), text.end());
  return text;
}
