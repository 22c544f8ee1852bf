// The shaper's tables: the four presentation forms of each letter and the lam-alef ligatures.
// Read-only data, safe from any thread.
#pragma once

namespace RTLService {

// A letter and its forms, in the order isolated, initial, medial, final.
struct LetterForms {
  char16_t key;
  char16_t isolated;
  char16_t initial;
  char16_t medial;
  char16_t final;
};

// The forms of `c`, or nullptr when `c` is not a letter of the table.
const LetterForms* FindLetterForms(char16_t c);

// The ligature of lam followed by `c`.
struct LamAlefLigature {
  char16_t isolated;
  char16_t final;
};

// The ligature for lam followed by `c`, or nullptr when lam and `c` do not combine.
const LamAlefLigature* FindLamAlefLigature(char16_t c);

}  // namespace RTLService
