// Encoding of the web request's form body.
#include "player/net/WebForm.h"

#include <gtest/gtest.h>

namespace {

using player::WebForm;

// Pins down the form encoding: in the table, letters, digits and * - . _ stay as they are, a space
// becomes +, and other bytes become % with two upper-case hex digits, so non-ASCII text is escaped
// per UTF-8 byte.
TEST(WebFormTest, ComponentsAreEncodedLikeAnHtmlFormSubmission) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"+&=%?#/", "%2B%26%3D%25%3F%23%2F"},
      {"~!'()", "%7E%21%27%28%29"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},                            // "été"
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "%D8%B3%D9%84%D8%A7%D9%85"},  // Arabic "salam"
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},                              // outside the BMP
      {"a\r\nb\t", "a%0D%0Ab%09"},
  };
  for (const Case& c : cases) EXPECT_EQ(WebForm::EncodeComponent(c.text), c.encoded) << c.text;
}

TEST(WebFormTest, FieldsKeepTheirOrderAndRepeats) {
  WebForm form;
  EXPECT_TRUE(form.Empty());
  EXPECT_EQ(form.Encode(), "");
  form.AddField("z", "1");
  form.AddField("a b", "x=y");
  form.AddField("z", "");
  EXPECT_FALSE(form.Empty());
  ASSERT_EQ(form.Fields().size(), 3u);
  // Fields keeps the raw text and only Encode escapes it, so an = inside a value becomes %3D and
  // cannot be mistaken for the separator.
  EXPECT_EQ(form.Fields()[1].first, "a b");
  EXPECT_EQ(form.Encode(), "z=1&a+b=x%3Dy&z=");
}

}  // namespace
