/*
 * Finds shaping data for one UTF-16 code unit: letter forms by binary search in a table built in
 * at compile time, lam-alef ligatures through a switch. Both lookups return pointers to static
 * data that callers must not free.
 */
#include "rtl/LetterTable.h"

#include <algorithm>
#include <iterator>

namespace RTLService {
namespace {

constexpr LetterForms kLetterTable[] = {
#include "rtl/LetterTable.inc"
};

constexpr bool SortedByKey() {
  // Equal neighbours fail too, so a key cannot have two rows.
  for (std::size_t i = 1; i < std::size(kLetterTable); ++i)
    if (kLetterTable[i - 1].key >= kLetterTable[i].key) return false;
  return true;
}
static_assert(SortedByKey(), "the letter table is searched by key and must stay sorted");

constexpr LamAlefLigature kMaddaAbove{0xFEF5, 0xFEF6};
constexpr LamAlefLigature kHamzaAbove{0xFEF7, 0xFEF8};
constexpr LamAlefLigature kHamzaBelow{0xFEF9, 0xFEFA};
constexpr LamAlefLigature kPlain{0xFEFB, 0xFEFC};

}  // namespace

const LetterForms* FindLetterForms(char16_t c) {
  const auto* it = std::lower_bound(std::begin(kLetterTable), std::end(kLetterTable), c,
                                    [](const LetterForms& row, char16_t key) { return row.key < key; });
  // The search stops at the first key not below c, which may be a larger key or the end, so the
  // end is tested before the row is read.
  return it != std::end(kLetterTable) && it->key == c ? it : nullptr;
}

const LamAlefLigature* FindLamAlefLigature(char16_t c) {
  switch (c) {
    case 0x0622:
    case 0xFE81:
      return &kMaddaAbove;
    case 0x0623:
    case 0x0672:
    case 0xFE83:
      return &kHamzaAbove;
    case 0x0625:
    case 0x0673:
    case 0xFE87:
      return &kHamzaBelow;
    case 0x0627:
    case 0xFE8D:
      return &kPlain;
    default:
      return nullptr;
  }
}

}  // namespace RTLService
