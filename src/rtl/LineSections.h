#pragma once
// The words of one converted line, gathered into left-to-right and right-to-left sections and
// joined into the line's text in time linear in the line's length.
//
// The conversion places each word in a section: a right-to-left section keeps its words in the
// order met, a left-to-right section puts each new word in front (which turns a run of Latin
// words back into reading order). A section is flushed into the line when a word of the other
// kind comes and at the end; in a left-to-right context each flushed section goes in front of
// what the line holds, otherwise after it. Words and sections are joined by single spaces.
// Putting words and sections in front of growing strings costs time quadratic in the number of
// words; here each word is kept once, and the order is worked out when the line is written.
// Words are never empty (the conversion gives an empty word as a space).
//
// Part of the converter's scratch state: main thread only, like RTL.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace RTLService {

class LineSections {
 public:
  // Starts a new line.
  void Clear();
  // Adds `word` to the right-to-left section after its words; flushes a left-to-right section
  // first.
  void AppendRight(std::u16string_view word);
  // Adds `word` to the left-to-right section in front of its words; flushes a right-to-left
  // section first.
  void AddLeft(std::u16string_view word);
  // Flushes the open section and writes the line's text to `out` (replacing its content).
  void Finish(bool isLTRContext, std::u16string& out);
  // Releases buffers that grew past `keep` code units.
  void ReleaseLarge(std::size_t keep);

 private:
  struct Word {
    std::size_t start;
    std::size_t length;
  };
  struct Section {
    std::size_t firstWord;
    std::size_t endWord;
    bool leftToRight;
  };
  void Add(std::u16string_view word, bool leftToRight);
  void Flush();

  std::u16string _chars;  // every word of the line, one after the other
  std::vector<Word> _words;
  std::vector<Section> _sections;  // flushed sections, in flush order
  std::size_t _openFirst = 0;      // the open section: _words[_openFirst, size())
  bool _openLeftToRight = false;
};

}  // namespace RTLService
