#pragma once
// Laying UTF-8 text out in a terminal's character cells: the cells a text takes (East Asian wide
// letters take two, combining marks none, other letters one) and a word wrap to a width. A
// terminal shows the launcher's texts in any of its languages, so widths are not byte counts.
// Pure functions; any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// The cells `text` takes; bytes that are not UTF-8 count one cell each.
std::size_t Width(std::string_view text);
// `text` cut to at most `cells` cells, never inside a letter.
std::string Cut(std::string_view text, std::size_t cells);
// Lines of at most `cells` cells: broken at spaces where a line would be too long (the spaces at
// a break dropped), a word longer than a line cut where it must be. Line feeds in `text` start a
// new line; an empty text is one empty line.
std::vector<std::string> Wrap(std::string_view text, std::size_t cells);

}  // namespace terminal
