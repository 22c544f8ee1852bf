/*
 * Stores a line's words back to back and notes section bounds as word indices, so that ordering is
 * left to Finish, which walks sections and words forwards or backwards.
 */
#include "rtl/LineSections.h"

namespace RTLService {

void LineSections::Clear() {
  _chars.clear();
  _words.clear();
  _sections.clear();
  _openFirst = 0;
}

void LineSections::AppendRight(std::u16string_view word) {
  Add(word, false);
}

void LineSections::AddLeft(std::u16string_view word) {
  Add(word, true);
}

void LineSections::Add(std::u16string_view word, bool leftToRight) {
  // Only one section is open at a time: a word of the other kind flushes it.
  if (_openFirst < _words.size() && _openLeftToRight != leftToRight) Flush();
  _openLeftToRight = leftToRight;
  // An offset rather than a view, because appending may move the buffer.
  _words.push_back({_chars.size(), word.size()});
  _chars += word;
}

void LineSections::Flush() {
  // Nothing is open, so no empty section is recorded.
  if (_openFirst == _words.size()) return;
  _sections.push_back({_openFirst, _words.size(), _openLeftToRight});
  _openFirst = _words.size();
}

void LineSections::Finish(bool isLTRContext, std::u16string& out) {
  Flush();
  out.clear();
  out.reserve(_chars.size() + _words.size());
  bool first = true;
  const auto write = [&](const Word& w) {
    if (!first) out.push_back(u' ');
    first = false;
    out.append(_chars, w.start, w.length);
  };
  const auto writeSection = [&](const Section& s) {
    if (s.leftToRight) {
      for (std::size_t i = s.endWord; i-- > s.firstWord;) write(_words[i]);
    } else {
      for (std::size_t i = s.firstWord; i < s.endWord; ++i) write(_words[i]);
    }
  };
  // With r added right, then a and b added left, the sections are [0,1) and [1,3). A right-to-left
  // context gives "r b a", a left-to-right one "b a r".
  if (isLTRContext) {
    for (std::size_t i = _sections.size(); i-- > 0;) writeSection(_sections[i]);
  } else {
    for (const Section& s : _sections) writeSection(s);
  }
}

void LineSections::ReleaseLarge(std::size_t keep) {
  // Swapping frees the memory, which clear() would not. The words may be lost and _openFirst is
  // kept, so Clear must come before the next line.
  if (_chars.capacity() > keep) std::u16string().swap(_chars);
  if (_words.capacity() > keep) std::vector<Word>().swap(_words);
  if (_sections.capacity() > keep) std::vector<Section>().swap(_sections);
}

}  // namespace RTLService
