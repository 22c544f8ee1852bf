// Colour markup: what a player reads of a label's text.
#include <gtest/gtest.h>

#include <memory>

#include "player/Engine.h"
#include "ui/Label.h"

namespace {

// Checks which bracketed texts count as colour markup, and that a Label offers both its raw and
// its plain text. Exactly six hex digits of either case in brackets, or "[-]", make a tag; other
// brackets stay as text, and so do bytes outside ASCII.
TEST(LabelMarkup, StripsColourTagsAndKeepsOtherBrackets) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"[CC3A35]x[-]", "x"},
      {"plain text", "plain text"},
      {"", ""},
      {"[ff0000]a[-] and [00FF00]b[-]!", "a and b!"},
      {"[-]", ""},
      {"[aBcDeF]mixed case[-]", "mixed case"},
      {"[12345]five digits", "[12345]five digits"},
      {"[1234567]seven digits", "[1234567]seven digits"},
      {"[GGGGGG]not hex", "[GGGGGG]not hex"},
      {"[123456 unclosed", "[123456 unclosed"},
      {"[HT-001] query sso failed", "[HT-001] query sso failed"},
      {"a[b]c[--]", "a[b]c[--]"},
      {"[[112233]]", "[]"},
      {"[AABBCC]\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7[-]", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"},
  };
  // In "[[112233]]" the first bracket opens no tag, the inner "[112233]" is dropped, and the outer
  // pair remains as "[]".
  for (const Case& c : cases) EXPECT_EQ(ui::Label::StripMarkup(c.text), c.plain) << c.text;
}

TEST(LabelMarkup, LabelKeepsTextAsSetAndReadsPlain) {
  player::Engine engine{std::make_shared<player::ManualClock>()};
  auto object = engine.CreateObject("label");
  auto* label = object->AddComponent<ui::Label>();
  label->SetText("[33CC33]ok[-] then");
  EXPECT_EQ(label->Text(), "[33CC33]ok[-] then");
  EXPECT_EQ(label->PlainText(), "ok then");
}

}  // namespace
