/*
 * Finds the patch for the local data by matching text. Choose builds a prefix from the old hash
 * and length, FindLine returns the first line that starts with it, and Fields cuts that line up
 * before its MD5 and length are checked. Lines, Fields and FindLine return views into the caller's
 * text, which must outlive them; Choose copies what it returns.
 */
#include "launcher/start/PatchList.h"

#include <charconv>

namespace OrvelHybrid {

std::vector<std::string_view> PatchList::Lines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= content.size()) {
    const std::size_t end = content.find_first_of("\r\n", start);
    const std::size_t stop = end == std::string_view::npos ? content.size() : end;
    // A CR LF pair ends two lines, the second one empty and dropped here: "a\r\nb" gives "a", then
    // nothing at index 2, then "b".
    if (stop > start) lines.push_back(content.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> PatchList::Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(FIELD_SEPARATOR, start);
    if (at == std::string_view::npos) {
      // The rest is pushed even when empty, so "a@-@" gives "a" and "", and a line without a
      // separator gives one field.
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, at - start));
    start = at + FIELD_SEPARATOR.size();
  }
}

std::string PatchList::TargetPrefix(std::string_view hashOut, std::int32_t lengthOut) {
  std::string prefix(hashOut);
  prefix += FIELD_SEPARATOR;
  prefix += std::to_string(lengthOut);
  // The closing separator makes the length match whole: a prefix for 12 ends in "12@-@" and cannot
  // match a line for 123.
  prefix += FIELD_SEPARATOR;
  return prefix;
}

std::optional<std::string_view> PatchList::FindLine(std::string_view content, std::string_view prefix) {
  for (std::string_view line : Lines(content)) {
    // substr stops at the end of the line, so a line shorter than the prefix compares unequal.
    if (line.substr(0, prefix.size()) == prefix) return line;
  }
  return std::nullopt;
}

std::optional<std::int32_t> PatchList::ParseInt32(std::string_view text) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read the magnitude in 64 bits so that the most negative value is accepted and overflow seen.
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The limit is 2147483648 with a minus sign and 2147483647 without, so "-2147483648" passes and
  // "2147483648" is refused.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) return std::nullopt;
  const auto value = static_cast<std::int64_t>(magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

bool PatchList::IsMD5Text(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::optional<PatchChoice> PatchList::Choose(std::string_view content, std::string_view hashOut,
                                             std::int32_t lengthOut) {
  // Without a local manifest the hash is empty, and its prefix "@-@0@-@" could match a malformed
  // line.
  if (!IsMD5Text(hashOut)) return std::nullopt;
  const std::optional<std::string_view> line = FindLine(content, TargetPrefix(hashOut, lengthOut));
  if (!line) return std::nullopt;
  const std::vector<std::string_view> fields = Fields(*line);
  // The prefix has already matched fields 0 and 1, leaving 2 and 3 to check.
  if (fields.size() < 4) return std::nullopt;
  const std::optional<std::int32_t> length = ParseInt32(fields[3]);
  if (!length || *length < 1 || !IsMD5Text(fields[2])) return std::nullopt;
  return PatchChoice{std::string(fields[2]), *length};
}

}  // namespace OrvelHybrid
