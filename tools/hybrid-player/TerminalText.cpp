/*
 * Measures, cuts and wraps UTF-8 text by terminal cells. Everything rests on NextLetter, which
 * decodes one letter from the front of a text and tells its bytes and cells; Width adds these up,
 * Cut stops before the letter that would overflow, and Wrap uses both to fill lines word by word.
 * Malformed bytes are stepped over one at a time, so the loops move on for any input.
 */
#include "TerminalText.h"

#include <cstdint>
#include <utility>

namespace terminal {

namespace {

// The defaults describe a byte that is not valid UTF-8: one byte, one cell. NextLetter returns
// them for a bad lead byte, a bad continuation byte or a letter cut off at the end.
struct Letter {
  std::size_t bytes = 1;  // its UTF-8 bytes
  std::size_t cells = 1;
};

bool In(char32_t c, char32_t from, char32_t to) {
  return c >= from && c <= to;
}

// Combining marks (Latin, Arabic, Thai, Devanagari-style vowel signs) and zero-width controls.
bool IsZeroWidth(char32_t c) {
  return In(c, 0x0300, 0x036F) || In(c, 0x0483, 0x0489) || In(c, 0x0591, 0x05BD) || In(c, 0x0610, 0x061A) ||
         In(c, 0x064B, 0x065F) || c == 0x0670 || In(c, 0x06D6, 0x06DC) || In(c, 0x06DF, 0x06E4) ||
         In(c, 0x06E7, 0x06E8) || In(c, 0x06EA, 0x06ED) || c == 0x0E31 || In(c, 0x0E34, 0x0E3A) ||
         In(c, 0x0E47, 0x0E4E) || In(c, 0x200B, 0x200F) || In(c, 0x202A, 0x202E) || In(c, 0x2060, 0x2064) ||
         In(c, 0xFE00, 0xFE0F) || c == 0xFEFF || In(c, 0x1AB0, 0x1AFF) || In(c, 0x20D0, 0x20FF);
}

// East Asian wide and full-width letters: Hangul, CJK, kana, full-width forms.
bool IsWide(char32_t c) {
  return In(c, 0x1100, 0x115F) || In(c, 0x2E80, 0x303E) || In(c, 0x3041, 0x33FF) || In(c, 0x3400, 0x4DBF) ||
         In(c, 0x4E00, 0x9FFF) || In(c, 0xA000, 0xA4CF) || In(c, 0xAC00, 0xD7A3) || In(c, 0xF900, 0xFAFF) ||
         In(c, 0xFE30, 0xFE4F) || In(c, 0xFF00, 0xFF60) || In(c, 0xFFE0, 0xFFE6) || In(c, 0x1F300, 0x1F64F) ||
         In(c, 0x1F900, 0x1F9FF) || In(c, 0x20000, 0x2FFFD) || In(c, 0x30000, 0x3FFFD);
}

// `text` must not be empty, as its first byte is read unchecked.
Letter NextLetter(std::string_view text) {
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length == 0 || length > text.size()) return {};
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For E4 B8 AD this gives 4, then 0x138, then 0x4E2D, a wide letter.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return {};
    c = (c << 6) | (next & 0x3F);
  }
  return {length, IsZeroWidth(c) ? 0u : IsWide(c) ? 2u : 1u};
}

}  // namespace

std::size_t Width(std::string_view text) {
  std::size_t cells = 0;
  while (!text.empty()) {
    const Letter letter = NextLetter(text);
    cells += letter.cells;
    text.remove_prefix(letter.bytes);
  }
  return cells;
}

std::string Cut(std::string_view text, std::size_t cells) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const Letter letter = NextLetter(text.substr(at));
    // A combining mark adds no cells, so marks after the last letter that fits are still taken
    // with it.
    if (used + letter.cells > cells) break;
    used += letter.cells;
    at += letter.bytes;
  }
  return std::string(text.substr(0, at));
}

std::vector<std::string> Wrap(std::string_view text, std::size_t cells) {
  std::vector<std::string> lines;
  if (cells == 0) cells = 1;
  for (;;) {
    const std::size_t feed = text.find('\n');
    std::string_view paragraph = text.substr(0, feed);
    std::string line;
    std::size_t lineCells = 0;
    while (!paragraph.empty()) {
      const std::size_t space = paragraph.find(' ');
      std::string_view word = paragraph.substr(0, space);
      paragraph = space == std::string_view::npos ? std::string_view() : paragraph.substr(space + 1);
      std::size_t wordCells = Width(word);
      // The 1 is the space that would join the word to the line.
      if (!line.empty() && lineCells + 1 + wordCells > cells) {
        lines.push_back(std::exchange(line, std::string()));
        lineCells = 0;
      }
      while (wordCells > cells) {  // a word wider than a line: cut where it must be
        // The line is empty here, as a word this wide has forced the break above. With 4 cells,
        // "ab cdefgh" becomes "ab", "cdef" and "gh".
        const std::string piece = Cut(word, cells - lineCells);
        // Without this exit the loop would not end, since an empty piece shortens nothing. The
        // rest of the word then goes on the line uncut: a two-cell letter at width 1 gives a line
        // of two cells.
        if (piece.empty() && lineCells == 0) break;  // a letter wider than the line
        line += piece;
        lines.push_back(std::exchange(line, std::string()));
        lineCells = 0;
        word.remove_prefix(piece.size());
        wordCells = Width(word);
      }
      // Two spaces in a row yield an empty word, so they stay inside a line but vanish at its
      // start.
      if (!line.empty()) {
        line += ' ';
        ++lineCells;
      }
      line += word;
      lineCells += wordCells;
    }
    lines.push_back(std::move(line));
    if (feed == std::string_view::npos) return lines;
    // A text that ends in a line feed goes round once more and yields a last empty line.
    text.remove_prefix(feed + 1);
  }
}

}  // namespace terminal
