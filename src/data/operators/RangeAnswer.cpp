/*
 * Checks a server's answer against what was asked for and what is already kept, before its body is
 * joined to those bytes. Judge settles the plain statuses first and then tests a 206 step by step;
 * the first mismatch decides the verdict and supplies the log text. Parse accepts only a complete,
 * consistent Content-Range, so Judge can compare its numbers directly.
 */
#include "data/operators/RangeAnswer.h"

#include "data/util/IntegerText.h"

#include <string_view>

namespace OrvelHybrid::RangeAnswer {

namespace {

// Both first and last are inclusive, as in the header, so a whole file of 1000 bytes is 0 to 999.
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t length = 0;
};

// "bytes FIRST-LAST/LENGTH" (RFC 9110, a satisfied range with a known length).
std::optional<ContentRange> Parse(std::string_view text) {
  constexpr std::string_view unit = "bytes ";
  if (!text.starts_with(unit)) return std::nullopt;
  text.remove_prefix(unit.size());
  const std::size_t dash = text.find('-');
  const std::size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = OrvelHot::ParseDigits<std::uint64_t>(text.substr(0, dash));
  const auto last = OrvelHot::ParseDigits<std::uint64_t>(text.substr(dash + 1, slash - dash - 1));
  const auto length = OrvelHot::ParseDigits<std::uint64_t>(text.substr(slash + 1));
  // Requiring last below length also means that last + 1 in Judge cannot overflow.
  if (!first || !last || !length || *last < *first || *last >= *length) return std::nullopt;
  return ContentRange{*first, *last, *length};
}

Judgement Refused(std::string why) {
  return {Verdict::Refuse, std::move(why)};
}

}  // namespace

Judgement Judge(long status, const std::optional<std::string>& contentRange,
                const std::optional<std::string>& etag, std::uint64_t offset, std::uint64_t expectedLength,
                const std::string& keptEtag) {
  if (status == 200) {
    if (offset == 0) return {Verdict::Append, ""};
    return {Verdict::StartOver, "the server answered the range request with the whole file (200)"};
  }
  if (status == 416)
    return Refused("the server cannot serve the range from " + std::to_string(offset) + " (416)");
  if (status != 206) return {Verdict::Ignore, ""};
  if (offset == 0) return Refused("the server answered a request for the whole file with a part (206)");
  const auto range = contentRange ? Parse(*contentRange) : std::nullopt;
  // A 206 without the header ends here too, since its position in the file would be unknown.
  if (!range)
    return Refused("the part's Content-Range \"" + contentRange.value_or("") +
                   "\" is not one range of bytes");
  if (range->first != offset)
    return Refused("the part starts at byte " + std::to_string(range->first) + ", not " +
                   std::to_string(offset));
  if (range->length != expectedLength)
    return Refused("the part is of a file of " + std::to_string(range->length) + " bytes, not " +
                   std::to_string(expectedLength));
  // The part must run to the end: for 1000 bytes from offset 400, "bytes 400-999/1000" passes,
  // while 400-899 gives 900 and is refused.
  if (range->last + 1 != expectedLength)
    return Refused("the part ends at byte " + std::to_string(range->last) + ", before the end of the file");
  // The ETags are compared only when both are known; a server that sends none can still resume.
  if (!keptEtag.empty() && etag && *etag != keptEtag)
    return Refused("the file changed on the server (ETag " + *etag + ", was " + keptEtag + ")");
  return {Verdict::Append, ""};
}

std::string RangeHeader(std::uint64_t offset) {
  return "bytes=" + std::to_string(offset) + "-";
}

}  // namespace OrvelHybrid::RangeAnswer
