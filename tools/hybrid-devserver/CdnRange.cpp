/*
 * Parses a Range header into the inclusive byte span to send, and formats the Content-Range and
 * ETag that go with it. A header that is absent, malformed or not to be honoured gives a default
 * CdnRange, whose kind is Whole, so callers need no error path.
 */
#include "CdnRange.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "data/util/IntegerText.h"

namespace hybrid_devserver {

CdnRange CdnRange::For(const std::string& range, const std::string& ifRange, const std::string& etag,
                       std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  std::string_view byteRange = range;
  if (!byteRange.starts_with(unit) || (!ifRange.empty() && ifRange != etag)) return {};
  byteRange.remove_prefix(unit.size());
  const std::size_t dash = byteRange.find('-');
  if (dash == std::string_view::npos || byteRange.find(',') != std::string_view::npos) return {};
  const std::string_view from = byteRange.substr(0, dash);
  const std::string_view to = byteRange.substr(dash + 1);
  CdnRange result;
  if (from.empty()) {  // the last SUFFIX bytes
    const auto suffix = OrvelHot::ParseDigits<std::uint64_t>(to);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {Kind::Unsatisfiable, 0, 0};
    // Of 1000 bytes, "-200" gives 800..999; "-5000" asks for more than there is and gives 0..999.
    result.first = *suffix >= size ? 0 : size - *suffix;
    result.last = size - 1;
  } else {
    const auto first = OrvelHot::ParseDigits<std::uint64_t>(from);
    // An open end becomes the largest number and is cut to the file below: "500-" of 1000 bytes
    // gives 500..999.
    const auto last =
        to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : OrvelHot::ParseDigits<std::uint64_t>(to);
    if (!first || !last || *last < *first) return {};
    // For an empty file each first position lands here, so size - 1 below cannot wrap around.
    if (*first >= size) return {Kind::Unsatisfiable, 0, 0};
    result.first = *first;
    result.last = *last >= size ? size - 1 : *last;
  }
  result.kind = Kind::Part;
  return result;
}

std::string CdnRange::ContentRange(std::uint64_t size) const {
  if (kind == Kind::Part)
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
  return "bytes */" + std::to_string(size);
}

std::string CdnETag(std::uint64_t size, std::int64_t modifiedNanoseconds) {
  char text[64];
  // The quotes are part of the value, since For compares If-Range with the ETag as plain text.
  std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(modifiedNanoseconds));
  return text;
}

}  // namespace hybrid_devserver
