#pragma once
// A text that may be null (null and "" differ), kept in one immutable buffer that its copies
// share instead of copying the characters. The records read from a stream keep the entries of
// their text arrays this way: a stream may refer to one text from thousands of places, and each
// place then costs a handle, not a copy. Comparisons are by text, as for std::optional<std::string>.
//
// A plain value; the buffer never changes, so copies may live on different threads.
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace ChangeList {

class SharedText {
 public:
  SharedText() = default;  // null
  SharedText(std::nullopt_t) {}
  SharedText(const char* text);  // a null pointer gives a null text
  SharedText(std::string text) : _text(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const std::optional<std::string>& text);
  // Shares `text`; a null pointer gives a null text.
  explicit SharedText(std::shared_ptr<const std::string> text) : _text(std::move(text)) {}

  bool IsNull() const { return _text == nullptr; }
  explicit operator bool() const { return _text != nullptr; }
  // The text; "" for a null text (ask IsNull where the two differ).
  const std::string& operator*() const;
  const std::string* operator->() const { return &**this; }
  // The shared buffer; null for a null text.
  const std::shared_ptr<const std::string>& Buffer() const { return _text; }
  std::optional<std::string> ToOptional() const;

  friend bool operator==(const SharedText& a, const SharedText& b);
  // "null", or the text in double quotes (for test output and logs).
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text);

 private:
  std::shared_ptr<const std::string> _text;
};

}  // namespace ChangeList
