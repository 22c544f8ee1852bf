/*
 * Runs the form helpers on small tables of input and expected output, printing the input when a
 * decoding or masking case fails. The cases lean on the edges: broken escapes, empty pieces,
 * repeated names and bytes outside ASCII.
 */
#include "FormText.h"

#include <gtest/gtest.h>

namespace hybrid_devserver {
namespace {

TEST(FormTextTest, DecodeComponent) {
  struct Case {
    std::string in;
    bool plusIsSpace;
    std::string out;
  };
  // The %00 case gives its length explicitly, since a string built from the bare literal would end
  // at the NUL byte.
  const std::vector<Case> cases = {
      {"a%20b", true, "a b"},
      {"a+b", true, "a b"},
      {"a+b", false, "a+b"},
      {"%2e%2E", false, ".."},
      {"100%", true, "100%"},
      {"%zz%4", true, "%zz%4"},
      {"%C3%BC", true, "\xc3\xbc"},
      {"%00x", true, std::string("\0x", 2)},
      {"", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeComponent(c.in, c.plusIsSpace), c.out) << c.in;
}

TEST(FormTextTest, ParseFormKeepsOrderAndDecodes) {
  const std::vector<FormField> expected = {
      {"ch", "a b"}, {"e_t", R"({"n":2})"}, {"flag", ""}, {"", "v"}, {"x", "1=2"}};
  // The doubled and the trailing & add no field, "=v" has an empty name, and "x=1=2" splits at its
  // first = only.
  EXPECT_EQ(ParseForm("ch=a+b&e_t=%7B%22n%22%3A2%7D&&flag&=v&x=1=2&"), expected);
  EXPECT_TRUE(ParseForm("").empty());
}

TEST(FormTextTest, MaskSecretFieldsHidesEveryAuthKeyValue) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Names must match whole: xau_k and au_kx keep their values. An = inside a secret value is
  // masked along with the rest.
  const std::vector<Case> cases = {
      {"ch=a&v=1&au_k=SECRET&dev_id=d&uid=5", "ch=a&v=1&au_k=***&dev_id=d&uid=5"},
      {"au_k=SECRET", "au_k=***"},
      {"ch=a&au_k=", "ch=a&au_k=***"},
      {"au_k=ONE&au_k=TWO", "au_k=***&au_k=***"},
      {"au%5Fk=SECRET&x=1", "au%5Fk=***&x=1"},  // a name spelled with an escape is the same name
      {"au_k=SE=CRET&v=1", "au_k=***&v=1"},
      {"xau_k=keep&au_kx=keep", "xau_k=keep&au_kx=keep"},
      {"ch=a&&v=1", "ch=a&&v=1"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecretFields(c.in, "au_k"), c.out) << c.in;
}

TEST(FormTextTest, OneLineEscapesControlCharacters) {
  // In the expected text the b after \x0a is the input's own letter, since an escape has exactly
  // two digits.
  EXPECT_EQ(OneLine("a\nb\r\x01\\c"), "a\\x0ab\\x0d\\x01\\x5cc");
  EXPECT_EQ(OneLine("plain \xc3\xbc text"), "plain \xc3\xbc text");
}

}  // namespace
}  // namespace hybrid_devserver
