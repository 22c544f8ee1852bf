// Character classes of the right-to-left converter, by UTF-16 code unit.
#include "rtl/RTL.h"

namespace RTLService {
namespace {

constexpr bool In(char16_t c, char16_t first, char16_t last) {
  return c >= first && c <= last;
}

}  // namespace

bool RTL::IsRTL(char16_t c) {
  return In(c, 0x0590, 0x06FF) || In(c, 0x0750, 0x077F) || In(c, 0x08A0, 0x08FF) || In(c, 0xFB50, 0xFDFF) ||
         In(c, 0xFE70, 0xFEFF);
}

bool RTL::IsPunctuation(char16_t c) {
  if (c < 0x80) return In(c, 0x21, 0x2F) || In(c, 0x3A, 0x40) || In(c, 0x5B, 0x60) || In(c, 0x7B, 0x7E);
  switch (c) {
    case 0x00AB:  // left-pointing double angle quotation mark
    case 0x00BB:  // right-pointing double angle quotation mark
    case 0x00D7:  // multiplication sign
    case 0x00F7:  // division sign
    case 0x060C:  // Arabic comma
    case 0x060D:
    case 0x060E:
    case 0x060F:
    case 0x061B:  // Arabic semicolon
    case 0x061E:
    case 0x061F:  // Arabic question mark
    case 0x0640:  // tatweel
    case 0x066A:  // Arabic percent sign
    case 0x066B:
    case 0x066C:
    case 0x066D:
    case 0x06DD:
    case 0x06DE:
    case 0x06E9:
    case 0x200E:  // left-to-right mark
    case 0xFD3E:  // ornate parentheses
    case 0xFD3F:
    case 0xFDFA:
    case 0xFDFB:
      return true;
    default:
      return false;
  }
}

bool RTL::IsMark(char16_t c) {
  if (c < 0x0590) return false;
  if (c <= 0x06ED) {
    return In(c, 0x0590, 0x0595) || In(c, 0x0597, 0x059C) || In(c, 0x059E, 0x05C7) || In(c, 0x0610, 0x0615) ||
           In(c, 0x0617, 0x061A) || In(c, 0x064B, 0x0654) || In(c, 0x0656, 0x065F) || c == 0x0670 ||
           c == 0x0674 || In(c, 0x06D6, 0x06DC) || In(c, 0x06DF, 0x06E8) || In(c, 0x06EA, 0x06ED);
  }
  return In(c, 0xFE70, 0xFE74) || In(c, 0xFE76, 0xFE7F);
}

bool RTL::IsNonJoining(char16_t c) {
  // Left-to-right characters include the private-use letter U+EBA4, which never joins forward.
  if (IsLTR(c) || IsNumber(c) || IsPunctuation(c)) return true;
  switch (c) {
    case 0x0621:  // hamza
    case 0x0622:  // alef with madda above
    case 0x0623:  // alef with hamza above
    case 0x0624:  // waw with hamza above
    case 0x0625:  // alef with hamza below
    case 0x0627:  // alef
    case 0x062F:  // dal
    case 0x0630:  // thal
    case 0x0631:  // reh
    case 0x0632:  // zain
    case 0x0648:  // waw
    case 0x0653:  // combining madda
    case 0x0671:  // alef wasla
    case 0x0672:
    case 0x0673:
    case 0x0675:  // high hamza alef
    case 0x0676:
    case 0x0677:
    case 0x0688:  // ddal
    case 0x0691:  // rreh
    case 0x0698:  // jeh
    case 0x0773:
    case 0x0774:
    case 0xFB9E:  // noon ghunna, isolated
    case 0xFE81:  // alef with madda above, isolated
    case 0xFE83:  // alef with hamza above, isolated
    case 0xFE87:  // alef with hamza below, isolated
    case 0xFE8D:  // alef, isolated
      return true;
    default:
      return false;
  }
}

}  // namespace RTLService
