// The line conversion: each line is shaped (which also reverses it), cut into words at single
// spaces, and the words are reordered so that left-to-right runs read in their own order while
// right-to-left words stay in visual order.
//
// Words are gathered in two kinds of section (LineSections): a right-to-left section collects
// consecutive right-to-left words in the order met, a left-to-right section consecutive
// left-to-right words with each new word in front (which puts a run of Latin words back into
// reading order). A section is flushed into the line's result when a word of the other kind
// comes, and at the end of the line.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "rtl/LineSections.h"
#include "rtl/RTL.h"
#include "rtl/Utf8.h"

namespace RTLService {
namespace {

constexpr char16_t kAllah = 0xFDF2;
constexpr std::u16string_view kSpaceWord = u" ";
constexpr std::u16string_view kAllahWord{&kAllah, 1};
// Scratch buffers that grew past this many code units are released after the call, so that one
// long text does not keep its memory for the rest of the session.
constexpr std::size_t kKeptCapacity = 1 << 14;

// Buffers reused from line to line and call to call; the converter is single-threaded.
struct Scratch {
  std::u16string shaped;
  std::vector<std::u16string_view> words;  // views into `shaped` or the constant words above
  std::u16string thisWord;
  std::u16string finalWord;
  LineSections sections;
  std::u16string result;

  void ReleaseLarge() {
    for (std::u16string* s : {&shaped, &thisWord, &finalWord, &result})
      if (s->capacity() > kKeptCapacity) std::u16string().swap(*s);
    if (words.capacity() > kKeptCapacity) std::vector<std::u16string_view>().swap(words);
    sections.ReleaseLarge(kKeptCapacity);
  }
};

Scratch& Buffers() {
  static Scratch scratch;
  return scratch;
}

// The shaped, visually ordered forms of (alef,) lam, lam, heh or teh marbuta.
bool IsAllahWord(std::u16string_view w) {
  if (w.size() != 3 && w.size() != 4) return false;
  if ((w[0] != 0xFEEA && w[0] != 0xFE94) || w[1] != 0xFEE0 || w[2] != 0xFEDF) return false;
  if (w.size() == 3) return true;
  switch (w[3]) {
    case 0x0627:
    case 0xFE8D:
    case 0x0623:
    case 0xFE83:
    case 0x0672:
      return true;
    default:
      return false;
  }
}

bool IsOperator(char16_t c) {
  return RTL::IsPunctuation(c) &&
         std::u16string_view(u"+-*/^%*=\\\u00F7\u00D7").find(c) != std::u16string_view::npos;
}

// resize + reverse_copy rather than assign(rbegin, rend), which builds a temporary string.
void AssignReversed(std::u16string_view word, std::u16string& out) {
  out.resize(word.size());
  std::reverse_copy(word.begin(), word.end(), out.begin());
}

}  // namespace

RTL::NumberFormat RTL::numberFormat = RTL::NumberFormat::Context;
bool RTL::isLTRContext = false;

std::u16string RTL::Convert(std::optional<std::u16string_view> originalText, NumberFormat numberFormatArg,
                            bool isLTRContextArg) {
  numberFormat = numberFormatArg;
  isLTRContext = isLTRContextArg;
  if (!originalText) return {};
  const std::u16string_view text = *originalText;
  try {
    std::u16string out;
    out.reserve(text.size() + text.size() / 8 + 1);
    std::size_t start = 0;
    for (;;) {
      const std::size_t newline = text.find(u'\n', start);
      std::size_t end = newline == std::u16string_view::npos ? text.size() : newline;
      if (newline != std::u16string_view::npos && end > start && text[end - 1] == u'\r') --end;
      if (start > 0) out.push_back(u'\n');
      ConvertLine(text.substr(start, end - start), out);
      if (newline == std::u16string_view::npos) break;
      start = newline + 1;
    }
    Buffers().ReleaseLarge();
    return out;
  } catch (const std::exception&) {
    Buffers().ReleaseLarge();
    return {};
  }
}

std::string RTL::ConvertUtf8(std::string_view originalText, NumberFormat numberFormatArg,
                             bool isLTRContextArg) {
  const std::optional<std::u16string> utf16 = Utf8ToUtf16(originalText);
  if (!utf16) {
    Convert(std::nullopt, numberFormatArg, isLTRContextArg);  // a failed call keeps its settings too
    return {};
  }
  return Utf16ToUtf8(Convert(std::u16string_view(*utf16), numberFormatArg, isLTRContextArg));
}

void RTL::ConvertLine(std::u16string_view textLine, std::u16string& out) {
  if (textLine.empty()) {
    lastPosition = Position::None;
    priorPosition = Position::None;
    return;
  }
  Scratch& b = Buffers();
  b.shaped.clear();
  ShapeLineInto(textLine, b.shaped);

  // The word list is in visual order: its first word is the last word of the line.
  std::vector<std::u16string_view>& words = b.words;
  words.clear();
  const std::u16string_view shaped = b.shaped;
  for (std::size_t start = 0;;) {
    const std::size_t space = shaped.find(u' ', start);
    std::u16string_view word =
        shaped.substr(start, space == std::u16string_view::npos ? space : space - start);
    words.push_back(IsAllahWord(word) ? kAllahWord : word);
    if (space == std::u16string_view::npos) break;
    start = space + 1;
  }

  b.sections.Clear();

  // The word that decides `nextWordStartsWithRTL` for the word at i: the nearest word at or before
  // i-1 in the list that starts with a right-to-left character or with no punctuation; words that
  // start with punctuation are looked past. npos when there is none.
  constexpr std::size_t kNone = std::u16string_view::npos;
  std::size_t decider = kNone;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // An empty word (from two spaces in a row, or a space at either end) stands as a space.
    if (words[i].empty()) words[i] = kSpaceWord;
    std::u16string_view word = words[i];

    bool nextWordStartsWithRTL = false;
    bool checkLeadingPunctuation = false;
    if (i > 0) {
      nextWordStartsWithRTL = decider != kNone && IsRTL(words[decider][0]);
      checkLeadingPunctuation =
          IsNumber(words[i - 1][0]) || (nextWordStartsWithRTL && IsNumber(words[decider][0]));
    }
    if (IsRTL(word[0]) || !IsPunctuation(word[0])) decider = i;

    // A leading punctuation character may move to the end of this word; the list keeps the word
    // as shaped, so the words after it see its original first character.
    if (checkLeadingPunctuation && word.size() >= 2 && IsPunctuation(word[0])) {
      const WordClass rest = ClassifyWord(word.substr(1));
      if ((rest.isAllLTR && !isLTRContext && nextWordStartsWithRTL) ||
          (rest.isAllRTL && !nextWordStartsWithRTL && isLTRContext)) {
        b.thisWord.assign(word.substr(1));
        b.thisWord.push_back(word[0]);
        word = b.thisWord;
      }
    }

    const WordClass wc = ClassifyWord(word);
    std::u16string& finalWord = b.finalWord;
    finalWord.clear();
    if (wc.isRTLMath || wc.isEngMath || wc.isRTLNumber || wc.isAllLTR) {
      AssignReversed(word, finalWord);
    } else if (wc.isAllRTL && nextWordStartsWithRTL) {
      ReorderWord(word, true, finalWord);
    } else if (TryFormula(word)) {
      AssignReversed(word, finalWord);
    } else {
      ReorderWord(word, nextWordStartsWithRTL, finalWord);
    }

    if (wc.hasRTLChar || wc.hasRTLNum || (wc.isAllPunctuation && nextWordStartsWithRTL && !isLTRContext)) {
      b.sections.AppendRight(finalWord);
    } else {
      b.sections.AddLeft(finalWord);
    }
  }
  b.sections.Finish(isLTRContext, b.result);

  // Joining may leave a space at the end that the line itself does not have.
  if (!b.result.empty() && b.result.back() == u' ' && textLine.back() != u' ') b.result.pop_back();
  out += b.result;
}

RTL::WordClass RTL::ClassifyWord(std::u16string_view thisWord) {
  std::size_t punctuation = 0, ltrDigits = 0, rtlDigits = 0, ltrChars = 0, rtlChars = 0;
  for (const char16_t c : thisWord) {
    if (IsPunctuation(c)) {
      ++punctuation;
    } else if (IsLTRNumber(c)) {
      ++ltrDigits;
    } else if (IsRTLNumber(c)) {
      ++rtlDigits;
    } else if (IsLTR(c)) {
      ++ltrChars;
    } else {
      ++rtlChars;
    }
  }
  const bool letters = ltrChars > 0 || rtlChars > 0;
  const bool digits = ltrDigits > 0 || rtlDigits > 0;
  WordClass wc;
  wc.hasRTLChar = rtlChars > 0;
  wc.hasRTLNum = rtlDigits > 0;
  wc.hasLTRChar = ltrChars > 0;
  wc.hasLTRNum = ltrDigits > 0;
  wc.hasPunctuation = punctuation > 0;
  wc.isRTLMath = wc.hasPunctuation && !letters && !wc.hasLTRNum;
  wc.isEngMath = wc.hasPunctuation && !letters && !wc.hasRTLNum;
  wc.isAllLTR = wc.hasLTRChar && !wc.hasRTLChar && !digits;
  wc.isAllRTL = wc.hasRTLChar && !wc.hasLTRChar && !digits;
  wc.isAllPunctuation = punctuation == thisWord.size();
  wc.isRTLNumber = wc.hasRTLNum && !letters && !wc.hasLTRNum && !wc.hasPunctuation;
  return wc;
}

// Splits the visually ordered word into runs of punctuation, left-to-right and right-to-left
// characters. Right-to-left runs and punctuation keep their visual order; each character of a
// left-to-right run goes in front of its run, which turns the run back into reading order. The
// runs are written to `out` as they are met and a left-to-right run is reversed in place when it
// ends, which gives the same text as collecting the runs and joining them.
void RTL::ReorderWord(std::u16string_view word, bool nextWordStartsWithRTL, std::u16string& out) {
  enum class Kind { None, Punctuation, LTR, RTL };
  Kind kind = Kind::None;
  std::size_t ltrStart = 0;
  const auto endLTRRun = [&] {
    if (kind == Kind::LTR) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(ltrStart), out.end());
  };
  for (char16_t c : word) {
    if (IsPunctuation(c)) {
      if (!nextWordStartsWithRTL) c = MirrorChar(c);
      endLTRRun();
      kind = Kind::Punctuation;
    } else if (IsLTR(c) || (IsRTLNumber(c) && kind == Kind::LTR)) {
      if (kind != Kind::LTR) ltrStart = out.size();
      kind = Kind::LTR;
    } else {
      endLTRRun();
      kind = Kind::RTL;
    }
    out.push_back(c);
  }
  endLTRRun();
}

char16_t RTL::MirrorChar(char16_t c) {
  // Mirror pairs side by side: a character at an even index pairs with the one after it.
  constexpr std::u16string_view kPairs = u"()<>[]{}\u00AB\u00BB";
  const std::size_t i = kPairs.find(c);
  return i == std::u16string_view::npos ? c : kPairs[i ^ 1];
}

// An arithmetic expression: at least one operator that is neither the first nor the last
// character, and no right-to-left letter in any operand before an operator.
bool RTL::TryFormula(std::u16string_view thisWord) {
  bool hasOperator = false;
  std::size_t operandStart = 0;
  for (std::size_t i = 1; i + 1 < thisWord.size(); ++i) {
    if (!IsOperator(thisWord[i])) continue;
    for (std::size_t j = operandStart; j < i; ++j)
      if (!IsLTR(thisWord[j]) && !IsRTLNumber(thisWord[j])) return false;
    hasOperator = true;
    operandStart = i + 1;
  }
  return hasOperator;
}

}  // namespace RTLService
