// The shaping pass: every letter of a line takes the presentation form that its neighbours call
// for, lam followed by alef becomes one ligature and digits take the requested script.
//
// The pass walks the line's characters in reverse order so that its output is already in visual
// order. In the reversed list the logical predecessor of position k is at k+1 and its logical
// successor at k-1; "prev" and "next" below always mean the logical neighbours.
#include <algorithm>
#include <string>

#include "rtl/LetterTable.h"
#include "rtl/RTL.h"

namespace RTLService {
namespace {

constexpr char16_t kLam = 0x0644;
constexpr char16_t kHamza = 0x0621;
constexpr char16_t kHamzaIsolated = 0xFE80;
constexpr std::size_t kKeptCapacity = 1 << 14;

// The reversed line, reused from line to line.
std::u16string& ShapeList() {
  static std::u16string list;
  return list;
}

bool IsBlank(char16_t c) {
  return c == 0 || c == u' ';
}

// Whether `c` joins to the letter after it; `before` is the character in front of `c`, which
// decides for a mark that sits on a joining letter.
bool JoinsForward(char16_t c, char16_t before) {
  if (IsBlank(c)) return false;
  if (!RTL::IsNonJoining(c)) return true;
  return RTL::IsMark(c) && !IsBlank(before) && !RTL::IsNonJoining(before);
}

}  // namespace

RTL::Position RTL::lastPosition = RTL::Position::None;
RTL::Position RTL::priorPosition = RTL::Position::None;

std::u16string RTL::ShapeLine(std::u16string_view line) {
  std::u16string out;
  ShapeLineInto(line, out);
  return out;
}

void RTL::ShapeLineInto(std::u16string_view line, std::u16string& out) {
  lastPosition = Position::None;
  priorPosition = Position::None;
  std::u16string& list = ShapeList();
  // resize + reverse_copy rather than assign(rbegin, rend), which builds a temporary string.
  list.resize(line.size());
  std::reverse_copy(line.begin(), line.end(), list.begin());
  out.reserve(out.size() + list.size());
  // ShapeChar moves k on by one more when it has shaped a lam-alef pair.
  for (std::size_t k = 0; k < list.size(); ++k) out.push_back(ShapeChar(list, k));
  // One very long line does not keep its buffer for the rest of the session.
  if (list.capacity() > kKeptCapacity) std::u16string().swap(list);
}

char16_t RTL::ShapeChar(std::u16string& list, std::size_t& k) {
  const char16_t c = list[k];
  if (c == u' ') {
    lastPosition = Position::None;
    priorPosition = Position::None;
    return c;
  }
  if (const LetterForms* forms = FindLetterForms(c)) return ChooseForm(list, k, *forms);
  if (c == kHamza) return kHamzaIsolated;
  if (IsLTRNumber(c)) {
    const char16_t d = static_cast<char16_t>(c - u'0');
    switch (numberFormat) {
      case NumberFormat::Arabic:
        return static_cast<char16_t>(0x0660 + d);
      case NumberFormat::Farsi:
        // Persian writes 4, 5 and 6 differently; the other digits share the Arabic-Indic shapes.
        return static_cast<char16_t>((d >= 4 && d <= 6 ? 0x06F0 : 0x0660) + d);
      case NumberFormat::English:
      case NumberFormat::Context:
        return c;
    }
    return c;
  }
  if (IsRTLNumber(c)) {
    if (numberFormat != NumberFormat::English) return c;
    return static_cast<char16_t>(u'0' + (c - (c >= 0x06F0 ? 0x06F0 : 0x0660)));
  }
  return c;
}

char16_t RTL::ChooseForm(std::u16string& list, std::size_t& k, const LetterForms& forms) {
  const auto at = [&list](std::size_t i) -> char16_t { return i < list.size() ? list[i] : char16_t{0}; };
  const char16_t c = list[k];
  const char16_t prev = at(k + 1);
  const char16_t prev2 = prev != 0 ? at(k + 2) : char16_t{0};
  const char16_t prev3 = prev != 0 && prev2 != 0 ? at(k + 3) : char16_t{0};
  const char16_t next = k >= 1 ? list[k - 1] : char16_t{0};
  const char16_t next2 = next != 0 && k >= 2 ? list[k - 2] : char16_t{0};

  const auto joined = [](Position p) { return p == Position::End || p == Position::Middle; };
  // P: prev joins to c. P2: prev2 joins to prev. N: next was shaped to join to c.
  const bool P = JoinsForward(prev, prev2);
  const bool P2 = JoinsForward(prev2, prev3);
  const bool N =
      !IsBlank(next) && (joined(lastPosition) || (!IsBlank(next2) && IsMark(next) && joined(priorPosition)));

  if (prev == kLam) {
    if (const LamAlefLigature* ligature = FindLamAlefLigature(c)) {
      const char16_t shaped = P2 ? ligature->final : ligature->isolated;
      // The lam (at k+1, inside the list since prev is not U+0000) is replaced too and skipped.
      list[k] = shaped;
      list[k + 1] = shaped;
      Record(Position::End);
      ++k;
      return shaped;
    }
  }
  if (!IsBlank(next) && (IsBlank(prev) || (N && !P))) {
    Record(Position::Begin);
    return forms.initial;
  }
  if (!IsNonJoining(c) && N && P) {
    Record(Position::Middle);
    return forms.medial;
  }
  if (!P) return forms.isolated;
  Record(Position::End);
  return forms.final;
}

void RTL::Record(Position name) {
  priorPosition = lastPosition;
  lastPosition = name;
}

}  // namespace RTLService
