#pragma once
// The patch list of the CDN: one line per old data version from which a patch leads to the latest
// version, "oldHashOut@-@oldLengthOut@-@patchMD5@-@patchLength", optionally followed by
// "@-@" and further fields that are ignored. Lines are split at line feeds and carriage returns in
// any mix; empty lines are ignored.
//
// The list is outside input. Its fields end up in a CDN URL (the old version) and in the checks of
// the download (MD5 and length), so only a line that names a well-formed patch is taken: the old
// version and the patch MD5 must be MD5 texts (32 upper-case hexadecimal digits), the length a
// 32-bit decimal integer of at least 1. Nothing here throws. Pure functions, safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OrvelHybrid {

// The patch that leads from the local data version to the latest one.
struct PatchChoice {
  std::string patchHashOut;       // MD5 text of the patch file as served
  std::int32_t patchLength = -1;  // length of the patch file as served, at least 1
};

class PatchList {
 public:
  static constexpr std::string_view FIELD_SEPARATOR = "@-@";

  // The non-empty lines of `content`, in order.
  static std::vector<std::string_view> Lines(std::string_view content);
  // The fields of `line` split at every separator, empty fields kept.
  static std::vector<std::string_view> Fields(std::string_view line);
  // The start a line for the data version (hashOut, lengthOut) has: "{hashOut}@-@{lengthOut}@-@".
  static std::string TargetPrefix(std::string_view hashOut, std::int32_t lengthOut);
  // The first line that starts with `prefix` (ordinal comparison), if any.
  static std::optional<std::string_view> FindLine(std::string_view content, std::string_view prefix);
  // A decimal 32-bit integer: optional white space around, an optional sign, digits only.
  static std::optional<std::int32_t> ParseInt32(std::string_view text);
  // 32 upper-case hexadecimal digits: the only form an MD5 text takes.
  static bool IsMD5Text(std::string_view text);

  // The patch for the data version (hashOut, lengthOut), taken from the first line that starts
  // with its target prefix. None when `hashOut` is no MD5 text, when no line starts with the
  // prefix, or when that first line has fewer than four fields, a third field that is no MD5
  // text, or a fourth field that is not an integer of at least 1.
  static std::optional<PatchChoice> Choose(std::string_view content, std::string_view hashOut,
                                           std::int32_t lengthOut);
};

}  // namespace OrvelHybrid
