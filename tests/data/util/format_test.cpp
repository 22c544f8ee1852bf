/*
 * Pins down how a format string with numbered placeholders is filled in and how single values turn
 * into text. Format and ToText are tested apart, so a failure shows whether the parsing or the
 * value conversion changed.
 */
#include "data/util/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

using OrvelHot::Format;
using OrvelHot::ToText;

TEST(FormatTest, PlaceholdersTakeArgumentsByIndex) {
  EXPECT_EQ(Format("no placeholders"), "no placeholders");
  EXPECT_EQ(Format("{0}", "x"), "x");
  EXPECT_EQ(Format("{1}-{0}-{1}", "a", "b"), "b-a-b");
  // The index may have more than one digit: {10} is the eleventh argument, not {1} followed by a
  // 0.
  EXPECT_EQ(Format("{0}{1}{2}{3}{4}{5}{6}{7}{8}{9}{10}", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, "ten"),
            "0123456789ten");
  EXPECT_EQ(Format("{0} unused {0}", 1, 2), "1 unused 1");
  EXPECT_EQ(Format("{{0}} is {0}", 7), "{0} is 7");
  EXPECT_EQ(Format("", 1), "");
}

TEST(FormatTest, MalformedFormatsThrow) {
  // One argument is passed each time, so {1} is well formed but out of range, while the others
  // break the syntax.
  for (const char* fmt : {"{1}", "{", "}", "{0", "{}", "{x}", "{-1}", "{0 }", "a}b"}) {
    EXPECT_THROW(Format(fmt, "only"), std::invalid_argument) << fmt;
  }
}

TEST(FormatTest, ArgumentTexts) {
  EXPECT_EQ(ToText(true), "True");
  EXPECT_EQ(ToText(false), "False");
  EXPECT_EQ(ToText('c'), "c");
  EXPECT_EQ(ToText(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(ToText(std::optional<std::string>()), "");
  EXPECT_EQ(ToText(std::optional<std::string>("set")), "set");
  EXPECT_EQ(ToText(std::string_view("view")), "view");
  EXPECT_EQ(ToText(-42), "-42");
  EXPECT_EQ(ToText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(ToText(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  // uint8_t is a character type in C++, so without its own handling 200 would come out as a raw
  // byte.
  EXPECT_EQ(ToText(static_cast<std::uint8_t>(200)), "200");
}

TEST(FormatTest, FloatsUseTheShortestRoundTripText) {
  struct Case {
    float value;
    const char* text;
  };
  const Case floats[] = {
      {5.0f, "5"}, {0.2f, "0.2"},   {29.5f, "29.5"}, {-1.25f, "-1.25"},
      {0.0f, "0"}, {100.0f, "100"}, {0.1f, "0.1"},   {12.34f, "12.34"},
  };
  // The text must be made from the float itself: 0.1f widened to double would need many more
  // digits than "0.1".
  for (const Case& c : floats) EXPECT_EQ(ToText(c.value), c.text) << c.text;
  EXPECT_EQ(ToText(0.1), "0.1");
  EXPECT_EQ(ToText(2.5), "2.5");
  EXPECT_EQ(ToText(std::numeric_limits<float>::quiet_NaN()), "NaN");
  EXPECT_EQ(ToText(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(ToText(-std::numeric_limits<float>::infinity()), "-Infinity");
  // Every float text reads back to the same float.
  for (float f : {1.0f / 3.0f, 3.14159274f, 1e-7f, 123456.789f, 16777216.0f}) {
    EXPECT_EQ(std::stof(ToText(f)), f) << ToText(f);
  }
}

}  // namespace
