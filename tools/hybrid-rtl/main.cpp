// hybrid-rtl: reads all of standard input as one UTF-8 text (line breaks included), converts it
// for right-to-left display and writes the result to standard output as UTF-8, adding nothing.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/RTL.h"
#include "rtl/Utf8.h"

namespace {

using RTLService::RTL;

constexpr const char* kUsage =
    "usage: hybrid-rtl [--numbers Arabic|Farsi|English|Context] [--ltr]\n"
    "\n"
    "Reads all of standard input as one UTF-8 text, converts it for display by a renderer that\n"
    "draws left to right (Arabic and Persian letters shaped, words in visual order) and writes\n"
    "the result to standard output as UTF-8.\n"
    "\n"
    "  --numbers FORMAT  script of the digits: Arabic, Farsi, English, or Context (default),\n"
    "                    which keeps digits as written\n"
    "  --ltr             the text sits in a left-to-right sentence (default: a right-to-left\n"
    "                    paragraph)\n"
    "  --help            show this help\n";

// The match is exact, capitals included: "farsi" gives nullopt, which main turns into a usage
// error.
std::optional<RTL::NumberFormat> ParseNumberFormat(std::string_view name) {
  if (name == "Arabic") return RTL::NumberFormat::Arabic;
  if (name == "Farsi") return RTL::NumberFormat::Farsi;
  if (name == "English") return RTL::NumberFormat::English;
  if (name == "Context") return RTL::NumberFormat::Context;
  return std::nullopt;
}

// Status 2 marks a bad command line, apart from the 1 that main returns for failed input, invalid
// text or failed output.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "hybrid-rtl: %s\n\n%s", message.c_str(), kUsage);
  return 2;
}

// Appends blocks of 65536 bytes until one comes back short, which means end of input or an error;
// ferror tells them apart. Input of exactly 65536 bytes takes a second read that returns 0. Zero
// bytes are kept, since the length is passed to append.
bool ReadAll(std::FILE* in, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
    text.append(buffer, n);
    if (n < sizeof buffer) return !std::ferror(in);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RTL::NumberFormat numberFormat = RTL::NumberFormat::Context;
  bool isLTRContext = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--ltr") {
      isLTRContext = true;
    } else if (arg == "--numbers" || arg.starts_with("--numbers=")) {
      // A view is enough here, because the argv strings outlive the loop.
      std::string_view value;
      if (arg == "--numbers") {
        if (i + 1 >= argc) return UsageError("--numbers needs a value");
        value = argv[++i];
      } else {
        // Drops the ten characters of the prefix: "--numbers=Farsi" leaves "Farsi". A bare
        // "--numbers=" leaves an empty value, which is refused as unknown.
        value = arg.substr(std::strlen("--numbers="));
      }
      const std::optional<RTL::NumberFormat> parsed = ParseNumberFormat(value);
      if (!parsed) return UsageError("unknown number format '" + std::string(value) + "'");
      // A repeated option overrides the earlier one.
      numberFormat = *parsed;
    } else {
      return UsageError("unknown argument '" + std::string(arg) + "'");
    }
  }

  // Input is read after all arguments have passed, so a bad option fails without waiting for text.
  std::string input;
  // The text is collected whole before decoding, as a UTF-8 sequence may straddle two blocks.
  if (!ReadAll(stdin, input)) {
    std::fprintf(stderr, "hybrid-rtl: cannot read standard input: %s\n", std::strerror(errno));
    return 1;
  }
  std::size_t badOffset = 0;
  const std::optional<std::u16string> text = RTLService::Utf8ToUtf16(input, &badOffset);
  if (!text) {
    std::fprintf(stderr, "hybrid-rtl: standard input is not valid UTF-8 (bad byte sequence at offset %zu)\n",
                 badOffset);
    return 1;
  }
  // The conversion works on UTF-16, so the text is decoded before it and encoded again after it.
  const std::string output =
      RTLService::Utf16ToUtf8(RTL::Convert(std::u16string_view(*text), numberFormat, isLTRContext));
  // fwrite may leave bytes in the stdio buffer; the flush brings out a late failure, such as a
  // full disk, while the status can still report it. Empty output passes, as 0 bytes written
  // equals size 0.
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "hybrid-rtl: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
