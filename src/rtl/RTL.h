// RTL: shaping and visual reordering of Arabic and Persian text for labels whose renderer draws
// characters one by one from left to right and knows nothing of joining or direction.
//
// Texts are UTF-16 code units (std::u16string); every character class is decided per code unit.
// `Convert` turns logical-order text, which may mix right-to-left words with Latin words, digits
// and punctuation, into visual order: letters take the presentation form their neighbours call for,
// lam followed by alef becomes one ligature, digits take the requested script, runs of
// left-to-right text keep their reading order, brackets are mirrored and the name of God becomes
// its ligature. The conversion is word-level reordering, not the full bidirectional algorithm.
//
// Threads: all state is static (the settings of the running conversion, the joining memory of
// the shaper and reused scratch buffers), so the class is for the main thread only; it is not
// safe to call from two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace RTLService {

struct LetterForms;

class RTL {
 public:
  // Script of the digits in the output. `Context` keeps digits as written.
  enum class NumberFormat : std::uint8_t { Arabic = 0, Farsi = 1, English = 2, Context = 3 };

  RTL() = delete;

  // Converts `originalText` line by line ("\r\n" and "\n" both end a line; the lines are joined
  // with "\n"). `isLTRContext` true means the text sits in a left-to-right sentence; false means
  // a right-to-left paragraph. A null text (std::nullopt) or any failure gives "". The two
  // settings stay stored after the call.
  static std::u16string Convert(std::optional<std::u16string_view> originalText, NumberFormat numberFormat,
                                bool isLTRContext);

  // The same for callers that hold UTF-8: decodes, converts and encodes again. Text that is not
  // valid UTF-8 is a failure and gives "".
  static std::string ConvertUtf8(std::string_view originalText, NumberFormat numberFormat, bool isLTRContext);

  // Character classes, all by UTF-16 code unit.
  static bool IsRTL(char16_t c);
  static bool IsLTR(char16_t c) { return !IsRTL(c); }
  static bool IsLTRNumber(char16_t c) { return c >= u'0' && c <= u'9'; }
  static bool IsRTLNumber(char16_t c) { return (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9); }
  static bool IsNumber(char16_t c) { return IsLTRNumber(c) || IsRTLNumber(c); }
  // The 56 punctuation characters that the conversion treats as neutral (the space is not one).
  static bool IsPunctuation(char16_t c);
  // Diacritics, which sit between letters without breaking their joining.
  static bool IsMark(char16_t c);
  // Characters that never join to the following letter.
  static bool IsNonJoining(char16_t c);

  // The shaping pass over one line, with the number format of the last `Convert`: returns the
  // line shaped and in visual order (the last character first). `Convert` is built on it; it is
  // public so that shaping can be used and checked on its own.
  static std::u16string ShapeLine(std::u16string_view line);

  // The settings stored by the last `Convert` (`Context` and false before the first call).
  static NumberFormat CurrentNumberFormat() { return numberFormat; }
  static bool CurrentIsLTRContext() { return isLTRContext; }

 private:
  // Joining position given to a shaped letter; None stands for "no position".
  enum class Position : std::uint8_t { None, Begin, Middle, End };

  // Counts of a word's characters and the flags derived from them.
  struct WordClass {
    bool hasRTLChar = false;
    bool hasRTLNum = false;
    bool hasLTRChar = false;
    bool hasLTRNum = false;
    bool hasPunctuation = false;
    bool isRTLMath = false;
    bool isEngMath = false;
    bool isAllLTR = false;
    bool isAllRTL = false;
    bool isAllPunctuation = false;
    bool isRTLNumber = false;
  };

  static void ShapeLineInto(std::u16string_view line, std::u16string& out);
  static char16_t ShapeChar(std::u16string& list, std::size_t& k);
  static char16_t ChooseForm(std::u16string& list, std::size_t& k, const LetterForms& forms);
  static void Record(Position name);

  static void ConvertLine(std::u16string_view textLine, std::u16string& out);
  static WordClass ClassifyWord(std::u16string_view thisWord);
  static void ReorderWord(std::u16string_view word, bool nextWordStartsWithRTL, std::u16string& out);
  static char16_t MirrorChar(char16_t c);
  static bool TryFormula(std::u16string_view thisWord);

  static NumberFormat numberFormat;
  static bool isLTRContext;
  static Position lastPosition;
  static Position priorPosition;
};

}  // namespace RTLService
