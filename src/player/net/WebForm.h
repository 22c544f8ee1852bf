#pragma once
// A form for a web POST: an ordered list of named text fields (UTF-8), sent the way a browser
// submits an HTML form, as application/x-www-form-urlencoded. Plain value type; any thread.
//
// Encoding of each name and value, byte by byte: ASCII letters, digits and "*-._" stay as they
// are, a space becomes "+", every other byte (including each byte of a multi-byte UTF-8
// character) becomes "%" and two upper-case hexadecimal digits. Fields are joined as name=value
// with "&", in the order they were added; repeated names are kept. Line breaks are sent as given.
#include <string>
#include <utility>
#include <vector>

namespace player {

class WebForm {
 public:
  using Field = std::pair<std::string, std::string>;

  void AddField(std::string name, std::string value);
  const std::vector<Field>& Fields() const { return _fields; }
  bool Empty() const { return _fields.empty(); }

  // The request body: the fields in order, encoded as above.
  std::string Encode() const;
  // One name or value encoded as above.
  static std::string EncodeComponent(const std::string& text);

  static constexpr const char* kContentType = "application/x-www-form-urlencoded";

 private:
  std::vector<Field> _fields;
};

}  // namespace player
