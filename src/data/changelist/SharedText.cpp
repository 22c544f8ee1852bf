/*
 * Keeps null as an empty pointer, so a buffer exists only for real text, even "", and the
 * functions below test the pointer first.
 */
#include "data/changelist/SharedText.h"

#include <ostream>

namespace ChangeList {

namespace {
// operator* returns a reference, so the text it gives for null must outlive the call.
const std::string kEmpty;
}  // namespace

SharedText::SharedText(const char* text) {
  if (text != nullptr) _text = std::make_shared<const std::string>(text);
}

SharedText::SharedText(const std::optional<std::string>& text) {
  if (text) _text = std::make_shared<const std::string>(*text);
}

const std::string& SharedText::operator*() const {
  return _text ? *_text : kEmpty;
}

std::optional<std::string> SharedText::ToOptional() const {
  if (!_text) return std::nullopt;
  return *_text;
}

bool operator==(const SharedText& a, const SharedText& b) {
  if (a._text == b._text) return true;
  // Two nulls were equal above, so here just one is null.
  if (!a._text || !b._text) return false;
  return *a._text == *b._text;
}

std::ostream& operator<<(std::ostream& out, const SharedText& text) {
  if (!text._text) return out << "null";
  return out << '"' << *text._text << '"';
}

}  // namespace ChangeList
